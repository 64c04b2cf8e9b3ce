// The capabilities entries and coverage descriptions of image services in every version,
// compared byte for byte with tests/golden/image and validated against the OGC schemas.
// After a deliberate change of the documents, regenerate them with
//     WCS_UPDATE_GOLDEN=1 build/tests/test_image_docs --gtest_filter='ImageGolden*'
// and review the difference before committing it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/schema_validator.h"
#include "image_fixture.h"

namespace imagedocs {
namespace {

constexpr const char* kSchema10Capabilities = "wcs/1.0.0/wcsCapabilities.xsd";
constexpr const char* kSchema10Describe = "wcs/1.0.0/describeCoverage.xsd";
// Versions 1.1.1 and 1.1.2 are both checked against the 1.1 schemas, because VersionFamily turns
// both into "11".
constexpr const char* kSchema11Capabilities = "wcs/1.1/wcsGetCapabilities.xsd";
constexpr const char* kSchema11Describe = "wcs/1.1/wcsDescribeCoverage.xsd";
// One schema covers the capabilities as well as the descriptions of 2.0.1.
constexpr const char* kSchema201 = "local/wcs20-all.xsd";

// The templates of the dataset service and what each puts out.
void GiveTemplates(fakes::ImageService& service) {
    // The keys must match the template names that Publish hands to PublishDataset. One result has
    // a third value and the other has none, so the documents cover both.
    service.spec.templateResults[u"NDVI"] = {1, 9, -2.0};
    service.spec.templateResults[u"Band Ratio"] = {1, 9, std::nullopt};
}

// A variable with everything filled in: properties, statistics and two dimensions. The space in
// its name and the angle brackets in its description put characters into the documents that
// identifiers and XML text have to deal with.
FakeVariable Temperature() {
    FakeVariable variable;
    variable.name = u"sea temp";
    variable.properties = std::map<std::u16string, zo::Variant>{};
    (*variable.properties)[RasterDB::c_name_MdInfo_Variable_Description] =
        zo::Variant(u"Sea <surface> temperature");
    (*variable.properties)[RasterDB::c_name_MdInfo_Variable_Unit] = zo::Variant(u"degC");
    // Two entries of minimum and maximum: -1.5 to 30.25 and 0 to 28.
    variable.statistics = {-1.5, 30.25, 0, 28};
    // The last member, the range ends, stays empty, so FakeMdInfo gives the values 100, 105 and
    // 110 as range ends too.
    FakeDimension time{u"StdTime", {}, {100, 105, 110}, {}};
    time.properties[RasterDB::c_name_MdInfo_Dimension_Minimum] = zo::Variant(100.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_Maximum] = zo::Variant(110.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_Interval] = zo::Variant(1.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_IntervalUnit] = zo::Variant(u"Days");
    time.properties[RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals] = zo::Variant::FromBool(true);
    time.properties[RasterDB::c_name_MdInfo_Dimension_HasRanges] = zo::Variant::FromBool(false);
    // Every value has its own range end here: 0 to 5, 10 to 20 and 50 to 60. Both lists must have
    // the same length, as they are matched by position.
    FakeDimension depth{u"depth", {}, {0, 10, 50}, {5, 20, 60}};
    depth.properties[RasterDB::c_name_MdInfo_Dimension_Minimum] = zo::Variant(0.0);
    // The maximum is the last value, 50, and not the last range end, 60.
    depth.properties[RasterDB::c_name_MdInfo_Dimension_Maximum] = zo::Variant(50.0);
    depth.properties[RasterDB::c_name_MdInfo_Dimension_Unit] = zo::Variant(u"m");
    // The list copies both dimensions, so their properties have to be complete before this line.
    variable.dimensions = {time, depth};
    return variable;
}

// A variable the service knows nothing more of than its name and its one dimension.
FakeVariable Salinity() {
    FakeVariable variable;
    variable.name = u"salinity";
    // Neither property map is filled, yet the answers differ: the variable's is unset and gives
    // S_FALSE, while the dimension's is empty and gives S_OK with an empty set.
    FakeDimension time{u"StdTime", {}, {100, 110}, {}};
    variable.dimensions = {time};
    return variable;
}

// One request with its expected document. The request leaves out "service=WCS&", which the tests
// put in front, and golden is a file name without a folder.
struct DocumentCase {
    std::string golden;
    std::string request;
    const char* schema;
    std::string kind;  // the document kind of the table of known deviations
};

// "100", "112", "201": how the golden files name a version.
std::string VersionDigits(const std::string& version) {
    std::string digits;
    for (char c : version)
        if (c != '.') digits += c;
    return digits;
}

// "10", "11" or "201": the version family of the schemas and of the table of known deviations.
std::string VersionFamily(const std::string& version) {
    // 2.0.1 is picked out first because its family keeps all three digits. Otherwise the
    // characters at positions 0 and 2 are joined, so 1.1.2 gives "11"; this relies on one-digit
    // version parts.
    return version == "2.0.1" ? "201" : version.substr(0, 1) + version.substr(2, 1);
}

// The capabilities of a version, golden as <prefix>_capabilities<digits>.xml.
DocumentCase Capabilities(const std::string& prefix, const std::string& version) {
    const std::string family = VersionFamily(version);
    // A family that is neither "10" nor "11" falls through to the 2.0.1 schema.
    const char* schema = family == "10" ? kSchema10Capabilities : family == "11" ? kSchema11Capabilities : kSchema201;
    return {prefix + "_capabilities" + VersionDigits(version) + ".xml",
            "request=GetCapabilities&version=" + version, schema, "Capabilities" + family};
}

// The description of the listed coverages in a version, golden as <prefix>_describe<digits>.xml.
DocumentCase Description(const std::string& prefix, const std::string& version, const std::string& coverages) {
    const std::string family = VersionFamily(version);
    // The parameter that lists the coverages has a different name in each family.
    const char* key = family == "10" ? "coverage" : family == "11" ? "identifiers" : "coverageId";
    const char* schema = family == "10" ? kSchema10Describe : family == "11" ? kSchema11Describe : kSchema201;
    // With the prefix "templates" and version 1.1.2 this gives templates_describe112.xml, a
    // request with identifiers= and the kind DescribeCoverage11.
    return {prefix + "_describe" + VersionDigits(version) + ".xml",
            "request=DescribeCoverage&version=" + version + "&" + key + "=" + coverages, schema,
            "DescribeCoverage" + family};
}

enum class Publishing { ProjectedGrid, GeographicGridWithTime, DatasetWithTemplates, Multidimensional };

// Expects a newly made service: the cases add to its catalog and do not clear what an earlier call
// left there.
void Publish(ImageDocsService& service, Publishing publishing) {
    switch (publishing) {
        case Publishing::ProjectedGrid:
            service.PublishServiceGrid(ServiceGrid{});
            break;
        case Publishing::GeographicGridWithTime: {
            // A grid in degrees with one band. Its width of 0.85 at a cell size of 0.05 makes 17
            // columns. As its code is 4326, PublishServiceGrid adds no native CRS code for it.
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
            // The time description belongs to the fake service and not to the grid, so
            // PublishServiceGrid does not set it.
            service.Service().spec.time = wcstest::TimeDescription{};
            break;
        }
        case Publishing::DatasetWithTemplates:
            GiveTemplates(service.Service());
            // "None" is listed to show that it adds no coverage: the catalog ends up with landsat,
            // landsat_NDVI and landsat_Band_Ratio.
            service.PublishDataset(LandsatRaster(), {u"None", u"NDVI", u"Band Ratio"});
            break;
        case Publishing::Multidimensional:
            service.PublishDataset(LandsatRaster());
            // One variable with full information and one with almost none, so that a single
            // document shows both.
            service.Server().m_mdInfo =
                MakeComInterface<IUnknown, FakeMdInfo>(std::vector<FakeVariable>{Temperature(), Salinity()});
            break;
    }
}

// The documents of one entry are asked of the same service, in the order listed.
struct PublishedCases {
    const char* name;
    Publishing publishing;
    std::vector<DocumentCase> documents;
};

// Both tests below run over this table, so a new entry is compared with its golden file and
// validated against its schema as well. File names are built from prefix, request kind and
// version; entries that shared all three would be compared with the same file.
std::vector<PublishedCases> AllCases() {
    // All the coverages of the template catalog, in catalog order.
    const std::string templates = "landsat,landsat_NDVI,landsat_Band_Ratio";
    return {
        {"projected service grid",
         Publishing::ProjectedGrid,
         {Capabilities("service", "1.0.0"), Capabilities("service", "1.1.2"), Capabilities("service", "2.0.1"),
          Description("service", "1.0.0", "landsat_scene"), Description("service", "1.1.2", "landsat_scene"),
          Description("service", "2.0.1", "landsat_scene")}},
        {"geographic service grid with time",
         Publishing::GeographicGridWithTime,
         {Capabilities("time", "1.0.0"), Capabilities("time", "2.0.1"), Description("time", "1.0.0", "dem"),
          Description("time", "1.1.1", "dem"), Description("time", "2.0.1", "dem")}},
        {"dataset with two templates",
         Publishing::DatasetWithTemplates,
         {Capabilities("templates", "1.1.2"), Description("templates", "1.0.0", templates),
          Description("templates", "1.1.2", templates), Description("templates", "2.0.1", templates)}},
        {"multidimensional dataset",
         Publishing::Multidimensional,
         {Description("md", "1.1.2", "landsat"), Description("md", "2.0.1", "landsat")}},
    };
}

TEST(ImageGoldenDocuments, EveryWayOfPublishingInEveryVersion) {
    for (const PublishedCases& published : AllCases()) {
        // Made anew for each way of publishing, so no catalog carries over. Within one entry the
        // later documents come from a service that has already answered the earlier ones.
        ImageDocsService service;
        Publish(service, published.publishing);
        for (const DocumentCase& c : published.documents) {
            SCOPED_TRACE(std::string(published.name) + ": " + c.golden);
            const Response answer = service.Ask("service=WCS&" + c.request);
            EXPECT_EQ(answer.contentType, "text/xml");
            ExpectGolden(c.golden, answer.body);
        }
    }
}

// Puts one error on each line for a failure message; without errors the text is empty.
std::string Describe(const std::vector<wcstest::SchemaError>& errors) {
    std::string text;
    for (const wcstest::SchemaError& error : errors) text += wcstest::LineAndMessage(error) + "\n";
    return text;
}

TEST(ImageDocumentsSchemas, ValidExceptKnownDeviations) {
    // Validation needs the schema files, so a missing folder ends the test here with one message
    // instead of a failure for each document.
    ASSERT_TRUE(wcstest::SchemaFolder()) << "OGC schema folder " << WCS_SCHEMA_DIR << " is absent";
    for (const PublishedCases& published : AllCases()) {
        ImageDocsService service;
        Publish(service, published.publishing);
        for (const DocumentCase& c : published.documents) {
            SCOPED_TRACE(std::string(published.name) + ": " + c.golden);
            const Response answer = service.Ask("service=WCS&" + c.request);
            const auto errors = wcstest::ValidityErrors(c.schema, answer.body);
            // The check counts the errors that are not listed for this kind, but the message
            // prints them all, so known deviations appear in it beside the new ones.
            EXPECT_TRUE(wcstest::UnlistedErrors(errors, c.kind).empty()) << Describe(errors);
        }
    }
}

}  // namespace
}  // namespace imagedocs
