#include "server/request_reference.h"

#include <string>

#include "host/com/utf.h"
#include "host/xml/zo_xml.h"
#include "util/xml_writer.h"

namespace {

// Where the fragments stand in the lineage of the Earth-observation metadata.
constexpr int kQueryReferenceIndent = 10;
constexpr int kBodyReferenceIndent = 9;

bool LooksLikeXml(std::u16string_view text) {
    std::size_t start = text.find_first_not_of(u" \t\r\n");
    return start != std::u16string_view::npos && text[start] == u'<';
}

// The root element of an XML body, re-serialised by the host's safe reader (no declaration,
// no document type); false when the body does not parse.
bool SerializeRootElement(std::u16string_view body, std::string* markup) {
    ComPtr<IXmlDocument> document;
    if (FAILED(ZoCreateXML(document.Out())) || !document) return false;
    zo::BString text(body);
    zo::BString root;
    if (FAILED(document->LoadXml(text.Get())) || FAILED(document->get_RootXml(root.Out())) ||
        root.IsNull())
        return false;
    *markup = root.ToUtf8();
    return true;
}

// The request text as the content of the request message: an XML body as its root element,
// anything else as escaped text, so the fragment stays well formed whatever was sent.
std::string RequestMessageMarkup(std::u16string_view requestText) {
    std::string root;
    if (LooksLikeXml(requestText) && SerializeRootElement(requestText, &root)) return root;
    return XmlEscapeUtf8(requestText);
}

}  // namespace

zo::String BuildQueryReference(std::u16string_view requestUrl, std::u16string_view queryString) {
    std::u16string target(requestUrl);
    target += u'?';
    target += queryString;
    std::string fragment;
    StringSink sink(fragment);
    XmlWriter xml(sink, kQueryReferenceIndent);
    xml.EmptyElement("ows:Reference", {{"xlink:href", std::u16string_view(target)}});
    return zo::String(Utf8ToUtf16(fragment));
}

zo::String BuildBodyReference(std::u16string_view requestUrl, std::u16string_view requestText) {
    std::string fragment;
    {
        StringSink sink(fragment);
        XmlWriter xml(sink, kBodyReferenceIndent);
        XmlScope reference(xml, "ServicerReference", {{"xlink:href", requestUrl}});
        XmlScope message(xml, "ows:RequestMessage");
        // The request stands at the start of its line.
        xml.Raw(RequestMessageMarkup(requestText));
        xml.LineFeed();
    }
    return zo::String(Utf8ToUtf16(fragment));
}
