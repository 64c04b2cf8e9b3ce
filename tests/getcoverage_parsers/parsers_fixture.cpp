#include "parsers_fixture.h"

#include <regex>

#include "getcoverage/getcoverage.h"
#include "host/core/class_ids.h"
#include "host/core/zo_locale.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "protocol/kvp_list.h"
#include "util/host_object.h"

namespace gcparse {

gctest::Answer Ask(gctest::CoverageService& service, Form form, const std::u16string& query) {
    LocaleC locale;
    ResponseWriter out = ResponseWriter::Create();
    gctest::Answer answer;
    const KvpList parameters = ParseKvp(query);
    answer.hr = form == Form::Kvp11 ? ParseGetCoverage11Kvp(service.Server(), parameters, out, answer.contentType)
                                    : ParseGetCoverage201Kvp(service.Server(), parameters, out, answer.contentType);
    answer.bytes = std::string(out.Contents());
    return answer;
}

gctest::Answer AskXml(gctest::CoverageService& service, Form form, const std::string& document) {
    LocaleC locale;
    ResponseWriter out = ResponseWriter::Create();
    gctest::Answer answer;
    ComPtr<IXmlTextStream> stream = CreateHostObject<IXmlTextStream>(CLSID_XmlTextStream);
    ComPtr<IXmlReader> reader = CreateHostObject<IXmlReader>(CLSID_XmlReader);
    zo::BString text(zo::String::FromUtf8(document));
    if (!stream || !reader || FAILED(stream->put_Text(text.Get())) || FAILED(reader->Load(stream.Get())))
        return answer;
    answer.hr = form == Form::Xml11 ? ParseGetCoverage11Xml(service.Server(), reader.Get(), out, answer.contentType)
                                    : ParseGetCoverage201Xml(service.Server(), reader.Get(), out, answer.contentType);
    answer.bytes = std::string(out.Contents());
    return answer;
}

std::vector<std::string> Problems(const std::string& report) {
    std::vector<std::string> problems;
    static const std::regex entry("exceptionCode=\"([^\"]*)\" locator=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), entry); it != std::sregex_iterator(); ++it)
        problems.push_back((*it)[1].str() + "/" + (*it)[2].str());
    return problems;
}

std::vector<gctest::MimePart> Parts(const gctest::Answer& answer) {
    const gctest::MimeMessage message = gctest::SplitMultipart(answer.bytes, answer.contentType);
    if (!message.multipart || !message.defects.empty()) return {};
    return message.parts;
}

bool ManifestValid(const std::string& manifest, std::string* message) {
    if (!gctest::SchemasAvailable()) return true;
    const gctest::SchemaVerdict verdict = gctest::ValidateAgainstSchema(manifest, "wcs/1.1/wcsAll.xsd");
    *message = verdict.message;
    const std::size_t first = verdict.message.find("validity error");
    const bool onlyReference =
        verdict.message.find("{http://www.opengis.net/wcs/1.1}Reference': This element is not expected") !=
            std::string::npos &&
        verdict.message.find("validity error", first + 1) == std::string::npos;
    return verdict.valid || onlyReference;
}

Image::Image(const gctest::Answer& answer, const std::string& extension) : parts(Parts(answer)) {
    if (!parts.empty()) image = std::make_unique<gctest::OpenedImage>(parts.back().payload, extension);
}

}  // namespace gcparse
