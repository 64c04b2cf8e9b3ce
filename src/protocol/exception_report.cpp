#include "protocol/exception_report.h"

#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "server/response_writer.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

struct Problem {
    std::u16string code;
    std::u16string locator;
};

std::u16string ElementAt(IStringList* list, LONG index) {
    zo::BString text;
    if (list == nullptr || FAILED(list->get_Element(index, text.Out()))) return {};
    return std::u16string(text.View());
}

// The entries in list order; the locator list decides how many there are.
std::vector<Problem> ReadProblems(const Problems& problems) {
    std::vector<Problem> entries;
    const LONG count = problems.Count();
    for (LONG i = 0; i < count; ++i)
        entries.push_back({ElementAt(problems.Codes(), i), ElementAt(problems.Locators(), i)});
    return entries;
}

// The 1.0.0 message line: the required and invalid parameter codes name the locator, every other
// code shows the locator alone.
std::u16string MessageLine10(const Problem& problem) {
    if (EqualsIgnoreAsciiCase(problem.code, u"MissingParameterValue"))
        return u"parameter " + problem.locator + u" is required";
    if (EqualsIgnoreAsciiCase(problem.code, u"InvalidParameterValue"))
        return u"parameter " + problem.locator + u" is invalid";
    return problem.locator;
}

// Writes the OWS form shared by 1.1.x and 2.0.1: one empty exception element per problem.
void WriteOwsExceptions(XmlWriter& xml, const std::vector<Problem>& problems,
                        std::string_view element) {
    for (const Problem& problem : problems)
        xml.EmptyElement(element, {{"exceptionCode", problem.code}, {"locator", problem.locator}});
}

}  // namespace

bool WriteExceptionReport10(const Problems& problems, ResponseWriter& out) {
    const std::vector<Problem> entries = ReadProblems(problems);
    if (entries.empty()) return false;
    XmlWriter xml(out);
    xml.Raw(kReportXmlDeclaration);
    XmlScope report(xml, "ServiceExceptionReport",
                    {{"version", "1.2.0"},
                     {"xmlns", "http://www.opengis.net/ogc"},
                     {"xmlns:xsi", document_names::xsi::kUri},
                     {document_names::xsi::kSchemaLocation,
                      "http://www.opengis.net/ogc "
                      "http://schemas.opengeospatial.net/wms/1.1.1/OGC-exception.xsd"}});
    for (const Problem& problem : entries) {
        XmlScope exception(xml, "ServiceException", {{"code", problem.code}});
        // The message line stands at the start of its line.
        xml.Text(MessageLine10(problem));
        xml.LineFeed();
    }
    return true;
}

bool WriteExceptionReport11(const Problems& problems, ResponseWriter& out) {
    const std::vector<Problem> entries = ReadProblems(problems);
    if (entries.empty()) return false;
    XmlWriter xml(out);
    xml.Raw(kReportXmlDeclaration);
    XmlScope report(
        xml, "ExceptionReport",
        {{"version", "1.0.0"},
         {"xmlns", document_names::ows::kUri11},
         {"xmlns:xsi", document_names::xsi::kUri},
         {document_names::xsi::kSchemaLocation, "http://www.opengis.net/ows/1.1 owsExceptionReport.xsd"}});
    WriteOwsExceptions(xml, entries, "Exception");
    return true;
}

bool WriteExceptionReport201(const Problems& problems, ResponseWriter& out) {
    const std::vector<Problem> entries = ReadProblems(problems);
    if (entries.empty()) return false;
    XmlWriter xml(out);
    xml.Raw(kReportXmlDeclaration);
    XmlScope report(xml, "ows:ExceptionReport",
                    {{"version", "2.0.0"},
                     {"xmlns:ows", document_names::ows::kUri20},
                     {"xmlns", document_names::ows::kUri20},
                     {"xmlns:xsi", document_names::xsi::kUri},
                     {document_names::xsi::kSchemaLocation,
                      "http://www.opengis.net/ows/2.0 "
                      "http://schemas.opengis.net/ows/2.0/owsExceptionReport.xsd"}});
    WriteOwsExceptions(xml, entries, "ows:Exception");
    return true;
}
