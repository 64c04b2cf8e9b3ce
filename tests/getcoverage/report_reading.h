#pragma once
// Reads the problems of an exception report back as "Code/locator" texts.

#include <regex>
#include <string>
#include <vector>

namespace gctest {

// WCS 1.0.0 (OGC service exception report): the message line names the locator.
inline std::vector<std::string> Problems10(const std::string& report) {
    std::vector<std::string> problems;
    static const std::regex entry("<ServiceException code=\"([^\"]*)\">\\n\\s*([^\\n<]*)");
    static const std::regex parameter("parameter (.*) is (required|invalid)");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), entry); it != std::sregex_iterator(); ++it) {
        std::string message = (*it)[2].str();
        std::smatch named;
        if (std::regex_match(message, named, parameter)) message = named[1].str();
        problems.push_back((*it)[1].str() + "/" + message);
    }
    return problems;
}

}  // namespace gctest
