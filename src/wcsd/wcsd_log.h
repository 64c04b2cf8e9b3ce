#pragma once
// wcsd's own entries in the host log.

#include <string_view>

#include "host/core/server_logger.h"

inline constexpr int kLogLevelError = 1;
inline constexpr int kLogLevelWarning = 2;

inline void WcsdLog(int level, std::string_view message, std::string_view source = "wcsd") {
    ServerLogger().LogMessage(level, LogText(source), 0, LogText(message));
}
