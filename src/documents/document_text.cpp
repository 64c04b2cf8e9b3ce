#include "documents/document_text.h"

#include "host/com/utf.h"
#include "host/core/delimited_list.h"
#include "server/wcs_base_server.h"
#include "util/text_escape.h"

namespace {

std::u16string TextAt(const BaseArray<BSTR>& list, long coverage) {
    if (coverage < 1 || coverage > list.Count()) return {};
    return std::u16string(BstrView(list[static_cast<LONG>(coverage - 1)]));
}

}  // namespace

std::string EscapedText(std::u16string_view text) {
    return Utf16ToUtf8(XmlEscape(text));
}

std::string EscapedConfig(WCSBaseServer& server, std::u16string_view key) {
    return EscapedText(server.GetConfigText(key));
}

std::u16string CoverageDescription(const WCSBaseServer& server, long coverage) {
    return TextAt(server.m_coverageDescriptions, coverage);
}

std::u16string CoverageFormats(const WCSBaseServer& server, long coverage) {
    return TextAt(server.m_coverageFormats, server.m_sharedSourceCount >= 2 ? 1 : coverage);
}

std::vector<std::string> ImageFormatTypes(std::u16string_view formats) {
    std::vector<std::string> types;
    for (const zo::String& name : zo::DelimitedList(formats, u';', false, true))
        types.push_back("image/" + EscapedText(name));
    return types;
}

std::string_view CoverageSubtype201(const WCSBaseServer& server) {
    return server.m_supportEOProfile ? "RectifiedDataset" : "RectifiedGridCoverage";
}
