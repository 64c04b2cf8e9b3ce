/*
 * Runs a GetCoverage request straight through its parser and takes the answer apart with plain
 * string searches. Ask and AskXml build a fresh request context over the service, let the form
 * pick the parser, and return its result code, content type and output bytes. The remaining
 * helpers work on those bytes: the multipart split feeds Image, and the others search XML text
 * without an XML parser.
 */
#include "parsers_fixture.h"


#include "getcoverage/getcoverage.h"
#include "host/core/class_ids.h"
#include "host/core/zo_locale.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "protocol/kvp_list.h"
#include "server/request_context.h"
#include "util/host_object.h"

namespace gcparse {

gctest::Answer Ask(gctest::CoverageService& service, Form form, const std::u16string& query) {
    LocaleC locale;
    RequestContext context(service.Server());
    gctest::Answer answer;
    const KvpList parameters = ParseKvp(query);
    // Only Kvp11 selects the 1.1 parser; every other form value goes to the 2.0.1 one.
    answer.hr = form == Form::Kvp11
                    ? ParseGetCoverage11Kvp(context, parameters, answer.contentType)
                    : ParseGetCoverage201Kvp(context, parameters, answer.contentType);
    // The output is copied into the answer because the context ends with this call.
    answer.bytes = std::string(context.Output().Contents());
    return answer;
}

gctest::Answer AskXml(gctest::CoverageService& service, Form form, const std::string& document) {
    LocaleC locale;
    RequestContext context(service.Server());
    gctest::Answer answer;
    ComPtr<IXmlTextStream> stream = CreateHostObject<IXmlTextStream>(CLSID_XmlTextStream);
    ComPtr<IXmlReader> reader = CreateHostObject<IXmlReader>(CLSID_XmlReader);
    zo::BString text(zo::String::FromUtf8(document));
    // On a failed step no parser runs and the answer goes back without a result code or bytes from
    // one.
    if (!stream || !reader || FAILED(stream->put_Text(text.Get())) || FAILED(reader->Load(stream.Get())))
        return answer;
    answer.hr = form == Form::Xml11
                    ? ParseGetCoverage11Xml(context, reader.Get(), answer.contentType)
                    : ParseGetCoverage201Xml(context, reader.Get(), answer.contentType);
    answer.bytes = std::string(context.Output().Contents());
    return answer;
}

std::string AttributeAfter(const std::string& text, std::size_t from, const std::string& name) {
    const std::string start = name + "=\"";
    const std::size_t at = text.find(start, from);
    if (at == std::string::npos) return {};
    const std::size_t begin = at + start.size();
    // For locator="service" the value begins at 9 and the quote at 16 ends it, giving 7
    // characters. Without a closing quote the count is huge and substr stops at the end of the
    // text.
    return text.substr(begin, text.find('"', begin) - begin);
}

std::vector<std::string> Problems(const std::string& report) {
    std::vector<std::string> problems;
    for (std::size_t at = report.find("exceptionCode=\""); at != std::string::npos;
         at = report.find("exceptionCode=\"", at + 1))
        problems.push_back(AttributeAfter(report, at, "exceptionCode") + "/" + AttributeAfter(report, at, "locator"));
    return problems;
}

std::vector<std::string> ElementTexts(const std::string& document, const std::string& name) {
    std::vector<std::string> texts;
    const std::string open = "<" + name, close = "</" + name + ">";
    for (std::size_t at = document.find(open); at != std::string::npos; at = document.find(open, at + 1)) {
        const char next = document[at + open.size()];
        // The search also hits longer names that start alike, so "<ows:Title" must be followed by
        // '>' or a space to count.
        if (next != '>' && next != ' ') continue;
        const std::size_t begin = document.find('>', at) + 1;
        texts.push_back(document.substr(begin, document.find(close, begin) - begin));
    }
    return texts;
}

std::vector<gctest::MimePart> Parts(const gctest::Answer& answer) {
    const gctest::MimeMessage message = gctest::SplitMultipart(answer.bytes, answer.contentType);
    // A split with defects counts as no parts at all, so callers never see half-read ones.
    if (!message.multipart || !message.defects.empty()) return {};
    return message.parts;
}

bool ManifestValid(const std::string& manifest, std::string* message) {
    if (!gctest::SchemasAvailable()) {
        *message = "OGC schema folder " WCS_SCHEMA_DIR " is absent";
        return false;
    }
    const gctest::SchemaVerdict verdict = gctest::ValidateAgainstSchema(manifest, "wcs/1.1/wcsAll.xsd");
    *message = verdict.message;
    const std::size_t first = verdict.message.find("validity error");
    const bool onlyReference =
        verdict.message.find("{http://www.opengis.net/wcs/1.1}Reference': This element is not expected") !=
            std::string::npos &&
        verdict.message.find("validity error", first + 1) == std::string::npos;
    // The second search starts just past the first "validity error", so a Reference complaint is
    // tolerated only when it stands alone.
    return verdict.valid || onlyReference;
}

Image::Image(const gctest::Answer& answer, const std::string& extension) : parts(Parts(answer)) {
    // With no parts the image stays null, and so does Get().
    if (!parts.empty()) image = std::make_unique<gctest::OpenedImage>(parts.back().payload, extension);
}

}  // namespace gcparse
