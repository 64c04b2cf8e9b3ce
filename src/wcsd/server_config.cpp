#include "wcsd/server_config.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>
#include <thread>

std::filesystem::path DefaultOutputRoot() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/')
        return std::filesystem::path(cache) / "wcsd" / "output";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return std::filesystem::path(home) / ".cache" / "wcsd" / "output";
    return std::filesystem::temp_directory_path() / "wcsd-output";
}

int DefaultInstanceCount() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
}

bool IsValidServiceName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

bool ParseLogLevel(const std::string& name, int* level) {
    struct Named {
        const char* name;
        int level;
    };
    static constexpr Named kLevels[] = {
        {"error", 1}, {"warning", 2}, {"info", kLogLevelInfo}, {"debug", kLogLevelDebug}, {"trace", kLogLevelTrace}};
    for (const auto& named : kLevels) {
        if (name == named.name) {
            *level = named.level;
            return true;
        }
    }
    return false;
}
