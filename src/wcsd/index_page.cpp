#include "wcsd/index_page.h"

std::string HtmlEscape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string IndexPage(const std::vector<std::string>& serviceNames) {
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>wcsd</title></head>\n<body>\n"
        "<h1>Web Coverage Services</h1>\n<ul>\n";
    for (const auto& name : serviceNames) {
        const std::string escaped = HtmlEscape(name);
        page += "<li>" + escaped + ": <a href=\"wcs/" + escaped +
                "?SERVICE=WCS&amp;REQUEST=GetCapabilities\">GetCapabilities</a></li>\n";
    }
    page += "</ul>\n</body>\n</html>\n";
    return page;
}
