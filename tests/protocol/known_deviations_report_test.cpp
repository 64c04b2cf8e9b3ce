// The report rows of the table of known deviations hold for what the system writes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/com/utf.h"
#include "protocol/exception_report.h"
#include "server/problems.h"
#include "server/request_reference.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"

namespace {

struct Deviation {
    std::string document, location, kept, reason;
};

std::map<std::string, Deviation> ReadDeviations() {
    std::ifstream file(WCS_TEST_SOURCE_DIR "/known_deviations.tsv");
    std::map<std::string, Deviation> rows;
    std::string line;
    bool header = true;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (header) {
            EXPECT_EQ(fields,
                      (std::vector<std::string>{"id", "document", "location", "kept", "reason"}));
            header = false;
            continue;
        }
        EXPECT_EQ(fields.size(), 5u) << line;
        if (fields.size() == 5) rows[fields[0]] = {fields[1], fields[2], fields[3], fields[4]};
    }
    return rows;
}

std::string Report(bool (*writer)(const Problems&, ResponseWriter&)) {
    Problems lists;
    lists.Add(u"InvalidParameterValue", u"VERSION");
    ResponseWriter out = ResponseWriter::Create();
    writer(lists, out);
    return std::string(out.Contents());
}

// A service object with the base catalog only.
class BaseOnlyServer : public WCSBaseServer {};

TEST(KnownDeviations, ReportRowsHold) {
    auto rows = ReadDeviations();
    for (const char* id :
         {"report-declaration-blank", "report10-schema-location", "report11-schema-location",
          "report201-schema-location", "servicer-reference", "report-http-404"})
        ASSERT_TRUE(rows.count(id)) << id;

    const std::map<std::string, std::string> reports = {
        {"ExceptionReport10", Report(WriteExceptionReport10)},
        {"ExceptionReport11", Report(WriteExceptionReport11)},
        {"ExceptionReport201", Report(WriteExceptionReport201)}};
    for (const auto& [kind, bytes] : reports) {
        EXPECT_EQ(bytes.rfind(rows["report-declaration-blank"].kept + "\n", 0), 0u) << kind;
        EXPECT_NE(rows["report-declaration-blank"].document.find(kind), std::string::npos);
    }
    for (const char* id :
         {"report10-schema-location", "report11-schema-location", "report201-schema-location"}) {
        const Deviation& row = rows[id];
        EXPECT_NE(reports.at(row.document).find("xsi:schemaLocation=\"" + row.kept + "\""),
                  std::string::npos)
            << id;
    }
    EXPECT_NE(Utf16ToUtf8(BuildBodyReference(u"http://host/wcs", u"a=1"))
                  .find("<" + rows["servicer-reference"].kept + " "),
              std::string::npos);

    auto server = ComPtr<BaseOnlyServer>::Attach(new BaseOnlyServer());
    BSTR contentType = nullptr;
    SAFEARRAY* response = nullptr;
    BSTR properties = nullptr;
    ASSERT_EQ(server->GetDataWithProperties(u"service=XYZ&request=GetCapabilities&version=1.0.0",
                                            &contentType, &response, &properties),
              S_OK);
    EXPECT_EQ(BstrView(properties),
              u"{\"httpResponseCode\":" + Utf8ToUtf16(rows["report-http-404"].kept) + u"}");
    EXPECT_NE(response, nullptr);
    SysFreeString(contentType);
    SysFreeString(properties);
    SafeArrayDestroy(response);
}

}  // namespace
