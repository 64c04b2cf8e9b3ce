#pragma once
// One access-log line per HTTP request, written to the host log at the info level.

#include <string>
#include <string_view>

// Control characters, backslashes and double quotes become \xNN, so a line stays one line.
std::string EscapeForLog(std::string_view text);

struct AccessRecord {
    std::string remoteAddress;
    std::string method;
    std::string target;
    int status = 0;
    std::size_t bytes = 0;
    double elapsedMs = -1;  // negative when unknown
};

std::string FormatAccessLine(const AccessRecord& record);
void WriteAccessLog(const AccessRecord& record);
