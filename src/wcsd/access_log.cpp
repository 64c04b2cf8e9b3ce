#include "wcsd/access_log.h"

#include <cstdio>

#include "wcsd/wcsd_log.h"

std::string EscapeForLog(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '"') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string FormatAccessLine(const AccessRecord& record) {
    std::string line = EscapeForLog(record.remoteAddress) + " \"" + EscapeForLog(record.method) + " " +
                       EscapeForLog(record.target) + "\" " + std::to_string(record.status) + " " +
                       std::to_string(record.bytes);
    if (record.elapsedMs >= 0) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, " %.1fms", record.elapsedMs);
        line += elapsed;
    }
    return line;
}

void WriteAccessLog(const AccessRecord& record) {
    WcsdLog(kLogLevelInfo, FormatAccessLine(record), "http");
}
