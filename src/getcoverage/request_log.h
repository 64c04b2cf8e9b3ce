#pragma once
// Log records of the GetCoverage operations: source "GetCoverage", codes m_logCodeBase plus a
// fixed offset.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/com/types.h"

class TimerSpan;
class WCSBaseServer;

constexpr int kGetCoverageProgressLevel = 5;
constexpr int kGetCoverageTraceLevel = 100;

// Offsets added to m_logCodeBase.
constexpr LONG kLogParameterSummary = 16;
constexpr LONG kLogParsedKvp10 = 30;
constexpr LONG kLogParsedXml10 = 31;
constexpr LONG kLogWrittenResponse = 34;

// code: an offset or a message identifier, added to m_logCodeBase.
void LogGetCoverage(WCSBaseServer& server, int level, LONG code, std::u16string_view message,
                    double elapsedMs = -1);

// The "parsed" record of a request: the message and the time since parsing began.
void LogParsed(WCSBaseServer& server, const TimerSpan& parsing, LONG codeOffset,
               std::uint32_t messageId);

// A message text with its "%s" replaced by argument.
std::u16string FillMessage(std::uint32_t messageId, std::u16string_view argument);
