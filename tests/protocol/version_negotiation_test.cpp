// Version negotiation and the checks of SERVICE, REQUEST, VERSION and FORMAT.

#include <gtest/gtest.h>

#include "host/com/utf.h"
#include "protocol/parameter_checks.h"
#include "protocol/wcs_version.h"
#include "recorded_problems.h"

namespace {

struct NegotiationCase {
    std::u16string request;
    std::u16string version;
    std::u16string acceptVersions;
    std::u16string defaultVersion;
    std::u16string expected;
};

TEST(NegotiateVersionTest, Table) {
    const NegotiationCase cases[] = {
        {u"GetCapabilities", u"", u"", u"", u"1.1.2"},
        {u"GetCapabilities", u"", u"", u"1.0.0", u"1.0.0"},
        {u"GetCapabilities", u"1.0.0", u"", u"2.0.1", u"1.0.0"},
        {u"GetCapabilities", u"1.5", u"", u"", u"2.0.1"},
        {u"GetCapabilities", u"0.9", u"", u"", u"1.0.0"},
        {u"GetCapabilities", u"3", u"", u"", u"2.0.1"},
        {u"getcapabilities", u"2.0.0", u"", u"", u"2.0.1"},
        // A 1.1 version leaves the choice to AcceptVersions or the default.
        {u"GetCapabilities", u"1.1.1", u"", u"2.0.1", u"2.0.1"},
        {u"GetCapabilities", u"1.1.1", u"1.0.0", u"", u"1.0.0"},
        {u"GetCapabilities", u"", u"1.0.0,2.0.1,1.1.1", u"", u"2.0.1"},
        {u"GetCapabilities", u"", u" 1.1.0 , 1.0.0 ", u"", u"1.1.0"},
        {u"GetCapabilities", u"", u"3.0.0", u"", u"0.0.0"},
        {u"GetCapabilities", u"", u"2.0.0", u"", u"2.0.0"},
        {u"GetCapabilities", u"", u",,", u"1.0.0", u"1.0.0"},
        // Other requests keep the version as sent.
        {u"GetCoverage", u"1.5", u"2.0.1", u"", u"1.5"},
        {u"DescribeCoverage", u"", u"2.0.1", u"1.0.0", u""},
    };
    for (const NegotiationCase& c : cases) {
        std::u16string version = c.version;
        NegotiateVersion(c.request, version, c.acceptVersions, c.defaultVersion);
        EXPECT_EQ(version, c.expected) << Utf16ToUtf8(c.request) << " " << Utf16ToUtf8(c.version) << " / "
                                       << Utf16ToUtf8(c.acceptVersions);
    }
}

TEST(IsNumericVersionTest, Table) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"", true},       {u"1.0.0", true},  {u"2", true},      {u"-1.+2", true}, {u"1x.2y", true},
        {u"abc", false},   {u"1..0", false},  {u"1.0.", false},  {u".1", false},   {u"1.a", false},
        {u"+.1", false},   {u" 1", false},
    };
    for (const auto& [text, numeric] : cases) EXPECT_EQ(IsNumericVersion(text), numeric) << Utf16ToUtf8(text);
}

using Entries = RecordedProblems::Entries;

TEST(ParameterChecksTest, Table) {
    struct Case {
        std::u16string service;
        std::u16string request;
        std::u16string version;
        Entries expected;
    };
    const Case cases[] = {
        {u"WCS", u"GetCapabilities", u"1.0.0", {}},
        {u"wcs", u"describecoverage", u"2.0.1", {}},
        {u"WCS", u"DescribeEOCoverageSet", u"1.1.2", {}},
        {u"WCS", u"GetCoverage", u"1.1.0", {}},
        {u"", u"Bogus", u"1.0.0",
         {{u"MissingParameterValue", u"SERVICE"}, {u"InvalidParameterValue", u"REQUEST"}}},
        {u"WMS", u"", u"", {{u"InvalidParameterValue", u"SERVICE"}, {u"MissingParameterValue", u"REQUEST"},
                            {u"MissingParameterValue", u"VERSION"}}},
        {u"WCS", u"GetCoverage", u"abc", {{u"InvalidParameterValue", u"VERSION"}}},
        {u"WCS", u"GetCoverage", u"0.0.0", {{u"InvalidParameterValue", u"VERSION"}}},
        {u"WCS", u"GetCoverage", u"2.0.0", {{u"InvalidParameterValue", u"VERSION"}}},
        {u"WCS", u"GetCoverage", u"1.1.3", {{u"InvalidParameterValue", u"VERSION"}}},
    };
    for (const Case& c : cases) {
        RecordedProblems problems;
        CheckService(c.service, problems);
        CheckRequest(c.request, problems);
        CheckVersion(c.version, problems);
        EXPECT_EQ(problems.Read(), c.expected) << Utf16ToUtf8(c.service + u"|" + c.request + u"|" + c.version);
    }
}

TEST(ValidateFormatTest, Table) {
    struct Case {
        std::u16string format;
        LONG pixelType;
        std::u16string exportFormat;
        bool refused;
    };
    const Case cases[] = {
        {u"GeoTIFF", 3, u"TIFF", false},   {u"geotiff", 9, u"TIFF", false},  {u"HDF", 3, u"HDF4", false},
        {u"JPEG2000", 3, u"JP2KAK", false}, {u"JPEG2000", 9, u"JP2KAK", true}, {u"jpeg2000", 10, u"JP2KAK", true},
        {u"png", 9, u"png", false},        {u"NetCDF", 6, u"NetCDF", false}, {u"JP2KAK", 9, u"JP2KAK", false},
        {u"GIF", 3, u"", true},            {u"", 3, u"", true},
    };
    for (const Case& c : cases) {
        RecordedProblems problems;
        std::u16string exportFormat = u"stale";
        ValidateFormat(c.format, c.pixelType, problems, exportFormat);
        EXPECT_EQ(exportFormat, c.exportFormat) << Utf16ToUtf8(c.format);
        Entries expected;
        if (c.refused) expected.emplace_back(u"InvalidParameterValue", u"FORMAT");
        EXPECT_EQ(problems.Read(), expected) << Utf16ToUtf8(c.format);
    }
}

TEST(ReportGenerationTest, ChoosesByVersion) {
    EXPECT_EQ(ReportGenerationOf(u"1.0.0"), ReportGeneration::Wcs100);
    EXPECT_EQ(ReportGenerationOf(u"1.1.0"), ReportGeneration::Wcs11);
    EXPECT_EQ(ReportGenerationOf(u"1.1.2"), ReportGeneration::Wcs11);
    EXPECT_EQ(ReportGenerationOf(u"2.0.1"), ReportGeneration::Wcs201);
    EXPECT_EQ(ReportGenerationOf(u""), ReportGeneration::Wcs201);
    EXPECT_EQ(ReportGenerationOf(u"9.9"), ReportGeneration::Wcs201);
}

}  // namespace
