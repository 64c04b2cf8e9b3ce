#include "getcoverage/request_log.h"

#include "util/message_texts.h"
#include "server/timer_span.h"
#include "server/wcs_base_server.h"

void LogGetCoverage(WCSBaseServer& server, int level, LONG code, std::u16string_view message,
                    double elapsedMs) {
    server.m_logger.LogMessage(level, "GetCoverage", server.m_logCodeBase + code, message,
                               elapsedMs);
}

void LogParsed(WCSBaseServer& server, const TimerSpan& parsing, LONG codeOffset,
               std::uint32_t messageId) {
    LogGetCoverage(server, kGetCoverageProgressLevel, codeOffset, MessageText(messageId),
                   parsing.ElapsedMs());
}

std::u16string FillMessage(std::uint32_t messageId, std::u16string_view argument) {
    const char16_t* text = MessageText(messageId);
    std::u16string message = text ? text : u"";
    const std::size_t at = message.find(u"%s");
    if (at != std::u16string::npos) message.replace(at, 2, argument);
    return message;
}
