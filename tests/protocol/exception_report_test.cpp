// The three exception reports, compared whole.
#include "protocol/exception_report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server/problems.h"
#include "server/response_writer.h"

namespace {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

struct Report {
    bool written = false;
    std::string bytes;
};

template <class Writer>
Report Write(Writer writer, const Entries& entries) {
    Problems lists;
    for (const auto& [code, locator] : entries) lists.Add(code, locator);
    ResponseWriter out = ResponseWriter::Create();
    Report report;
    report.written = writer(lists, out);
    report.bytes = std::string(out.Contents());
    return report;
}

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

TEST(ExceptionReport, Version100NamesTheParameterInItsMessage) {
    Report report =
        Write(WriteExceptionReport10,
              {{u"MissingParameterValue", u"SERVICE"},
               {u"invalidparametervalue", u"REQUEST"},
               {u"UnSupportedCombination", u"Request image size exceeds allowed limit."}});
    EXPECT_TRUE(report.written);
    EXPECT_EQ(report.bytes,
              std::string(kDeclaration) +
                  "<ServiceExceptionReport version=\"1.2.0\" xmlns=\"http://www.opengis.net/ogc\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xsi:schemaLocation=\"http://www.opengis.net/ogc "
                  "http://schemas.opengeospatial.net/wms/1.1.1/OGC-exception.xsd\">\n"
                  "  <ServiceException code=\"MissingParameterValue\">\n"
                  "parameter SERVICE is required\n"
                  "  </ServiceException>\n"
                  "  <ServiceException code=\"invalidparametervalue\">\n"
                  "parameter REQUEST is invalid\n"
                  "  </ServiceException>\n"
                  "  <ServiceException code=\"UnSupportedCombination\">\n"
                  "Request image size exceeds allowed limit.\n"
                  "  </ServiceException>\n"
                  "</ServiceExceptionReport>\n");
}

TEST(ExceptionReport, Version11HasNoPrefix) {
    Report report =
        Write(WriteExceptionReport11, {{u"InvalidFormat", u"Can't parse XML request."}});
    EXPECT_TRUE(report.written);
    EXPECT_EQ(
        report.bytes,
        std::string(kDeclaration) +
            "<ExceptionReport version=\"1.0.0\" xmlns=\"http://www.opengis.net/ows/1.1\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://www.opengis.net/ows/1.1 owsExceptionReport.xsd\">\n"
            "  <Exception exceptionCode=\"InvalidFormat\" locator=\"Can't parse XML request.\"/>\n"
            "</ExceptionReport>\n");
}

TEST(ExceptionReport, Version201DeclaresOwsAsPrefixAndDefault) {
    Report report = Write(WriteExceptionReport201,
                          {{u"NoSuchCoverage", u"COVERAGEID"}, {u"InvalidMediaType", u"x"}});
    EXPECT_TRUE(report.written);
    EXPECT_EQ(
        report.bytes,
        std::string(kDeclaration) +
            "<ows:ExceptionReport version=\"2.0.0\" xmlns:ows=\"http://www.opengis.net/ows/2.0\" "
            "xmlns=\"http://www.opengis.net/ows/2.0\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://www.opengis.net/ows/2.0 "
            "http://schemas.opengis.net/ows/2.0/owsExceptionReport.xsd\">\n"
            "  <ows:Exception exceptionCode=\"NoSuchCoverage\" locator=\"COVERAGEID\"/>\n"
            "  <ows:Exception exceptionCode=\"InvalidMediaType\" locator=\"x\"/>\n"
            "</ows:ExceptionReport>\n");
}

TEST(ExceptionReport, RequestTextInLocatorsIsEscaped) {
    const std::u16string hostile = u"a\"b<c>&d'e\u00E9";
    Report v10 = Write(WriteExceptionReport10,
                       {{u"NoSuchCoverage", hostile}, {u"InvalidParameterValue", hostile}});
    EXPECT_NE(v10.bytes.find("\na&quot;b&lt;c&gt;&amp;d'e\xC3\xA9\n"), std::string::npos);
    EXPECT_NE(v10.bytes.find("\nparameter a&quot;b&lt;c&gt;&amp;d'e\xC3\xA9 is invalid\n"),
              std::string::npos);
    Report v11 = Write(WriteExceptionReport11, {{u"x\"y", hostile}});
    EXPECT_NE(v11.bytes.find("  <Exception exceptionCode=\"x&quot;y\" "
                             "locator=\"a&quot;b&lt;c&gt;&amp;d'e\xC3\xA9\"/>\n"),
              std::string::npos);
    Report v201 = Write(WriteExceptionReport201, {{u"NoSuchCoverage", hostile}});
    EXPECT_NE(v201.bytes.find("locator=\"a&quot;b&lt;c&gt;&amp;d'e\xC3\xA9\"/>\n"),
              std::string::npos);
}

TEST(ExceptionReport, EmptyListsWriteNothing) {
    for (auto writer : {WriteExceptionReport10, WriteExceptionReport11, WriteExceptionReport201}) {
        Report report = Write(writer, {});
        EXPECT_FALSE(report.written);
        EXPECT_TRUE(report.bytes.empty());
        ResponseWriter out = ResponseWriter::Create();
        EXPECT_FALSE(writer(Problems(nullptr, nullptr), out));
    }
}

}  // namespace
