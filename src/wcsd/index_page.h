#pragma once
// The small HTML index at "/": every service with its GetCapabilities link.

#include <string>
#include <vector>

std::string HtmlEscape(const std::string& text);
std::string IndexPage(const std::vector<std::string>& serviceNames);
