#include "server/request_reference.h"

#include <string>

#include "host/com/utf.h"
#include "util/xml_writer.h"

namespace {

// The request text as the content of the request message, escaped as text so the fragment
// stays well formed whatever was sent.
std::string RequestMessageMarkup(std::u16string_view requestText) { return XmlEscapeUtf8(requestText); }

}  // namespace

zo::String BuildQueryReference(std::u16string_view requestUrl, std::u16string_view queryString) {
    std::u16string target(requestUrl);
    target += u'?';
    target += queryString;
    std::string fragment = "          <ows:Reference xlink:href=\"" + XmlEscapeUtf8(target) + "\"/>\n";
    return zo::String(Utf8ToUtf16(fragment));
}

zo::String BuildBodyReference(std::u16string_view requestUrl, std::u16string_view requestText) {
    std::string fragment = "         <ServicerReference xlink:href=\"" + XmlEscapeUtf8(requestUrl) + "\">\n";
    fragment += "           <ows:RequestMessage>\n";
    fragment += RequestMessageMarkup(requestText);
    fragment += "\n";
    fragment += "           </ows:RequestMessage>\n";
    fragment += "         </ServicerReference>\n";
    return zo::String(Utf8ToUtf16(fragment));
}
