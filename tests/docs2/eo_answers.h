#pragma once
// What a DescribeEOCoverageSet answer says: the identifiers it describes, its numberMatched, and
// the check of an exception report in its place.

#include <gtest/gtest.h>

#include <string>

#include "docs_fixture.h"

namespace docs2 {

// The identifiers a document describes: coverages, then series, each followed by a blank.
inline std::string Described(const std::string& body) {
    std::string ids;
    for (const std::string& id : ElementTexts(body, "wcs:CoverageId")) ids += id + " ";
    for (const std::string& id : ElementTexts(body, "wcseo:DatasetSeriesId")) ids += id + " ";
    return ids;
}

// The numberMatched value; "none" without one.
inline std::string Matched(const std::string& body) {
    const std::size_t at = body.find("numberMatched = \"");
    if (at == std::string::npos) return "none";
    const std::size_t start = at + 17;
    return body.substr(start, body.find('"', start) - start);
}

// A 2.0.1 exception report with code and locator, answered with 404 and no document.
inline void ExpectReport(const Answer& answer, const std::string& code, const std::string& locator) {
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_NE(answer.contentType, "text/xml");
    EXPECT_NE(answer.properties.find("404"), std::string::npos) << answer.properties;
    EXPECT_NE(answer.body.find("exceptionCode=\"" + code + "\""), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("locator=\"" + locator + "\""), std::string::npos) << answer.body;
    EXPECT_EQ(answer.body.find("EOCoverageSetDescription"), std::string::npos);
}

}  // namespace docs2
