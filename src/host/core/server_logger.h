#pragma once
// ServerLogger: the extension's log. Entries go to the host log (log_sink.h), which keeps those
// whose level is enabled.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/com/safearray.h"
#include "host/com/types.h"
#include "host/core/log_sink.h"

// A text argument of a log call: wide (a null pointer reads as empty) or narrow UTF-8.
class LogText {
  public:
    LogText(const char16_t* text) : m_wide(text ? text : u"") {}
    LogText(std::u16string_view text) : m_wide(text) {}
    LogText(const std::u16string& text) : m_wide(text) {}
    LogText(const char* text) : m_narrow(text ? text : ""), m_isNarrow(true) {}
    LogText(std::string_view text) : m_narrow(text), m_isNarrow(true) {}
    std::string ToUtf8() const;

  private:
    std::u16string_view m_wide;
    std::string_view m_narrow;
    bool m_isNarrow = false;
};

class ServerLogger {
  public:
    // Request entries are written at kLogLevelTrace, response entries at kLogLevelDebug.
    static constexpr int kRequestLevel = kLogLevelTrace;
    static constexpr int kResponseLevel = kLogLevelDebug;

    // elapsedMs: negative when no elapsed time belongs to the message.
    void LogMessage(int level, LogText source, LONG code, LogText message,
                    double elapsedMs = -1) const;
    void LogRequest(LogText requestName, LogText requestText) const;
    // Records the size of the response, not its bytes (a null array has size 0).
    void LogResponse(LogText requestName, const SAFEARRAY* response, double elapsedMs) const;
    void LogResponse(LogText requestName, std::uint64_t responseBytes, double elapsedMs) const;
};
