// The capabilities entries and coverage descriptions of image services in every version,
// compared byte for byte with tests/golden/image and validated against the OGC schemas.
// After a deliberate change of the documents, regenerate them with
//     WCS_UPDATE_GOLDEN=1 build/tests/test_image_docs --gtest_filter='ImageGolden*'
// and review the difference before committing it.
#include <gtest/gtest.h>

#include <functional>

#include "support/schema_validator.h"
#include "image_fixture.h"

namespace imagedocs {
namespace {

using namespace std::string_literals;

constexpr const char* kSchema10Capabilities = "wcs/1.0.0/wcsCapabilities.xsd";
constexpr const char* kSchema10Describe = "wcs/1.0.0/describeCoverage.xsd";
constexpr const char* kSchema11Capabilities = "wcs/1.1/wcsGetCapabilities.xsd";
constexpr const char* kSchema11Describe = "wcs/1.1/wcsDescribeCoverage.xsd";
constexpr const char* kSchema201 = "local/wcs20-all.xsd";

// The templates of the dataset service and what each puts out.
void GiveTemplates(FakeImageService& service) {
    service.results[u"NDVI"] = {1, 9, -2.0};
    service.results[u"Band Ratio"] = {1, 9, std::nullopt};
}

FakeVariable Temperature() {
    FakeVariable variable;
    variable.name = u"sea temp";
    variable.properties = std::map<std::u16string, zo::Variant>{};
    (*variable.properties)[RasterDB::c_name_MdInfo_Variable_Description] =
        zo::Variant(u"Sea <surface> temperature");
    (*variable.properties)[RasterDB::c_name_MdInfo_Variable_Unit] = zo::Variant(u"degC");
    variable.statistics = {-1.5, 30.25, 0, 28};
    FakeDimension time{u"StdTime", {}, {100, 105, 110}, {}};
    time.properties[RasterDB::c_name_MdInfo_Dimension_Minimum] = zo::Variant(100.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_Maximum] = zo::Variant(110.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_Interval] = zo::Variant(1.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_IntervalUnit] = zo::Variant(u"Days");
    time.properties[RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals] = zo::Variant::FromBool(true);
    time.properties[RasterDB::c_name_MdInfo_Dimension_HasRanges] = zo::Variant::FromBool(false);
    FakeDimension depth{u"depth", {}, {0, 10, 50}, {5, 20, 60}};
    depth.properties[RasterDB::c_name_MdInfo_Dimension_Minimum] = zo::Variant(0.0);
    depth.properties[RasterDB::c_name_MdInfo_Dimension_Maximum] = zo::Variant(50.0);
    depth.properties[RasterDB::c_name_MdInfo_Dimension_Unit] = zo::Variant(u"m");
    variable.dimensions = {time, depth};
    return variable;
}

// A variable the service knows nothing more of than its name and its one dimension.
FakeVariable Salinity() {
    FakeVariable variable;
    variable.name = u"salinity";
    FakeDimension time{u"StdTime", {}, {100, 110}, {}};
    variable.dimensions = {time};
    return variable;
}

struct DocumentCase {
    const char* golden;
    const char* request;
    const char* schema;
    const char* kind;  // the document kind of the table of known deviations
};

enum class Publishing { ProjectedGrid, GeographicGridWithTime, DatasetWithTemplates, Multidimensional };

void Publish(ImageDocsService& service, Publishing publishing) {
    switch (publishing) {
        case Publishing::ProjectedGrid:
            service.PublishServiceGrid(ServiceGrid{});
            break;
        case Publishing::GeographicGridWithTime: {
            ServiceGrid grid;
            grid.name = u"dem";
            grid.description = u"Elevation";
            grid.epsg = 4326;
            grid.xmin = 5.7;
            grid.ymin = 49.4;
            grid.xmax = 6.55;
            grid.ymax = 50.2;
            grid.cell = 0.05;
            grid.bands = 1;
            grid.pixelType = 9;
            service.PublishServiceGrid(grid);
            service.Service().time = docs2::TimeDescription{};
            break;
        }
        case Publishing::DatasetWithTemplates:
            GiveTemplates(service.Service());
            service.PublishDataset(LandsatRaster(), {u"None", u"NDVI", u"Band Ratio"});
            break;
        case Publishing::Multidimensional:
            service.PublishDataset(LandsatRaster());
            service.Server().m_mdInfo =
                MakeComInterface<IUnknown, FakeMdInfo>(std::vector<FakeVariable>{Temperature(), Salinity()});
            break;
    }
}

struct PublishedCases {
    const char* name;
    Publishing publishing;
    std::vector<DocumentCase> documents;
};

std::vector<PublishedCases> AllCases() {
    return {
        {"projected service grid",
         Publishing::ProjectedGrid,
         {
             {"service_capabilities100.xml", "request=GetCapabilities&version=1.0.0", kSchema10Capabilities, "Capabilities10"},
             {"service_capabilities112.xml", "request=GetCapabilities&version=1.1.2", kSchema11Capabilities, "Capabilities11"},
             {"service_capabilities201.xml", "request=GetCapabilities&version=2.0.1", kSchema201, "Capabilities201"},
             {"service_describe100.xml", "request=DescribeCoverage&version=1.0.0&coverage=landsat_scene", kSchema10Describe, "DescribeCoverage10"},
             {"service_describe112.xml", "request=DescribeCoverage&version=1.1.2&identifiers=landsat_scene", kSchema11Describe, "DescribeCoverage11"},
             {"service_describe201.xml", "request=DescribeCoverage&version=2.0.1&coverageId=landsat_scene", kSchema201, "DescribeCoverage201"},
         }},
        {"geographic service grid with time",
         Publishing::GeographicGridWithTime,
         {
             {"time_capabilities100.xml", "request=GetCapabilities&version=1.0.0", kSchema10Capabilities, "Capabilities10"},
             {"time_capabilities201.xml", "request=GetCapabilities&version=2.0.1", kSchema201, "Capabilities201"},
             {"time_describe100.xml", "request=DescribeCoverage&version=1.0.0&coverage=dem", kSchema10Describe, "DescribeCoverage10"},
             {"time_describe111.xml", "request=DescribeCoverage&version=1.1.1&identifiers=dem", kSchema11Describe, "DescribeCoverage11"},
             {"time_describe201.xml", "request=DescribeCoverage&version=2.0.1&coverageId=dem", kSchema201, "DescribeCoverage201"},
         }},
        {"dataset with two templates",
         Publishing::DatasetWithTemplates,
         {
             {"templates_capabilities112.xml", "request=GetCapabilities&version=1.1.2", kSchema11Capabilities, "Capabilities11"},
             {"templates_describe100.xml", "request=DescribeCoverage&version=1.0.0&coverage=landsat,landsat_NDVI,landsat_Band_Ratio", kSchema10Describe, "DescribeCoverage10"},
             {"templates_describe112.xml", "request=DescribeCoverage&version=1.1.2&identifiers=landsat,landsat_NDVI,landsat_Band_Ratio", kSchema11Describe, "DescribeCoverage11"},
             {"templates_describe201.xml", "request=DescribeCoverage&version=2.0.1&coverageId=landsat,landsat_NDVI,landsat_Band_Ratio", kSchema201, "DescribeCoverage201"},
         }},
        {"multidimensional dataset",
         Publishing::Multidimensional,
         {
             {"md_describe112.xml", "request=DescribeCoverage&version=1.1.2&identifiers=landsat", kSchema11Describe, "DescribeCoverage11"},
             {"md_describe201.xml", "request=DescribeCoverage&version=2.0.1&coverageId=landsat", kSchema201, "DescribeCoverage201"},
         }},
    };
}

TEST(ImageGoldenDocuments, EveryWayOfPublishingInEveryVersion) {
    for (const PublishedCases& published : AllCases()) {
        ImageDocsService service;
        Publish(service, published.publishing);
        for (const DocumentCase& c : published.documents) {
            SCOPED_TRACE(std::string(published.name) + ": " + c.golden);
            const Response answer = service.Ask("service=WCS&"s + c.request);
            EXPECT_EQ(answer.contentType, "text/xml");
            ExpectGolden(c.golden, answer.body);
        }
    }
}

std::string Describe(const std::vector<wcstest::SchemaError>& errors) {
    std::string text;
    for (const wcstest::SchemaError& error : errors) text += wcstest::LineAndMessage(error) + "\n";
    return text;
}

TEST(ImageDocumentsSchemas, ValidExceptKnownDeviations) {
    ASSERT_TRUE(wcstest::SchemaFolder()) << "OGC schema folder " << WCS_SCHEMA_DIR << " is absent";
    for (const PublishedCases& published : AllCases()) {
        ImageDocsService service;
        Publish(service, published.publishing);
        for (const DocumentCase& c : published.documents) {
            SCOPED_TRACE(std::string(published.name) + ": " + c.golden);
            const Response answer = service.Ask("service=WCS&"s + c.request);
            const auto errors = wcstest::ValidityErrors(c.schema, answer.body);
            EXPECT_TRUE(wcstest::UnlistedErrors(errors, c.kind).empty()) << Describe(errors);
        }
    }
}

}  // namespace
}  // namespace imagedocs
