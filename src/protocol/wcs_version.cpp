#include "protocol/wcs_version.h"

#include "host/core/delimited_list.h"
#include "host/core/wide_compare.h"

bool IsVersion11(std::u16string_view version) {
    return EqualsIgnoreAsciiCase(version, kVersion110) || EqualsIgnoreAsciiCase(version, kVersion111) ||
           EqualsIgnoreAsciiCase(version, kVersion112);
}

bool IsServedVersion(std::u16string_view version) {
    return EqualsIgnoreAsciiCase(version, kVersion100) || IsVersion11(version) ||
           EqualsIgnoreAsciiCase(version, kVersion201);
}

ReportGeneration ReportGenerationOf(std::u16string_view version) {
    if (EqualsIgnoreAsciiCase(version, kVersion100)) return ReportGeneration::Wcs100;
    if (IsVersion11(version)) return ReportGeneration::Wcs11;
    return ReportGeneration::Wcs201;
}

namespace {
bool BeginsWithInteger(std::u16string_view part) {
    std::size_t i = 0;
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) ++i;
    return i < part.size() && part[i] >= u'0' && part[i] <= u'9';
}
}  // namespace

bool IsNumericVersion(std::u16string_view version) {
    if (version.empty()) return true;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = version.find(u'.', start);
        std::size_t end = dot == std::u16string_view::npos ? version.size() : dot;
        if (!BeginsWithInteger(version.substr(start, end - start))) return false;
        if (dot == std::u16string_view::npos) return true;
        start = dot + 1;
    }
}

void NegotiateVersion(std::u16string_view request, std::u16string& version,
                      std::u16string_view acceptVersions, std::u16string_view defaultVersion) {
    if (!EqualsIgnoreAsciiCase(request, u"GetCapabilities")) return;
    std::u16string_view sent = version;
    if (!sent.empty() && !sent.starts_with(u"1.1")) {
        version = std::u16string(sent < kVersion110 ? kVersion100 : kVersion201);
        return;
    }
    zo::DelimitedList accepted(acceptVersions, u',', true, true);
    if (accepted.Count() == 0) {
        version = defaultVersion.empty() ? std::u16string(kVersion112) : std::u16string(defaultVersion);
        return;
    }
    std::u16string choice = u"0.0.0";
    for (const zo::String& entry : accepted) {
        bool family = entry.starts_with(u"1.0") || entry.starts_with(u"1.1") || entry.starts_with(u"2.0");
        if (family && entry > choice) choice = entry;
    }
    version = choice;
}
