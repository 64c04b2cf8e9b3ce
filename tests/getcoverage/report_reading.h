#pragma once
// Reads the problems of an exception report back as "Code/locator" texts.

#include <string>
#include <string_view>
#include <vector>

namespace gctest {

// WCS 1.0.0 (OGC service exception report): the message line names the locator.
inline std::vector<std::string> Problems10(const std::string& report) {
    std::vector<std::string> problems;
    constexpr std::string_view kStart = "<ServiceException code=\"";
    std::size_t at = 0;
    while ((at = report.find(kStart, at)) != std::string::npos) {
        at += kStart.size();
        const std::size_t codeEnd = report.find('"', at);
        const std::string code = report.substr(at, codeEnd - at);
        std::size_t line = report.find('\n', codeEnd) + 1;
        while (line < report.size() && report[line] == ' ') ++line;
        std::string message = report.substr(line, report.find_first_of("\n<", line) - line);
        for (std::string_view suffix : {" is required", " is invalid"}) {
            if (message.starts_with("parameter ") && message.ends_with(suffix))
                message = message.substr(10, message.size() - 10 - suffix.size());
        }
        problems.push_back(code + "/" + message);
        at = codeEnd;
    }
    return problems;
}

}  // namespace gctest
