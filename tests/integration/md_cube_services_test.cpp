// Multidimensional image services through wcsd over HTTP: the climatologies of the ferret data
// sets and a cube the test makes, described in every version (golden documents, checked against
// the OGC schemas) and sliced by time, depth and variable, the pixels compared with GDAL's own
// multidimensional read of the same slice.
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "getcoverage/multipart_reading.h"
#include "support/golden_file.h"
#include "support/md_cube.h"
#include "support/schema_validator.h"
#include "support/test_env.h"
#include "wcsd_process.h"

namespace wcstest {
namespace {

namespace fs = std::filesystem;

const fs::path kFerretData = "/usr/share/ferret-vis/data";

// One wcsd for the whole suite: the services coads, levitus and cube, each over its netCDF file
// with the cube's slices as its item catalog.
class MdCubeServices : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new fs::path(MakeTempDir("md-services"));
        MakeMdCube(*folder / "cube.nc");
        auto service = [](const char* name, const fs::path& file) {
            return nlohmann::json{{"name", name},
                                  {"kind", "image"},
                                  {"instances", 1},
                                  {"image",
                                   {{"multidimensional", file.string()},
                                    {"crs", "EPSG:4326"},
                                    {"catalog", {{"cube_slices", true}}}}}};
        };
        const nlohmann::json config = {
            {"listen", {{"address", "127.0.0.1"}, {"port", 0}}},
            {"public_base_url", "http://wcs.example.org"},
            {"output", {{"root", (*folder / "output").string()}}},
            {"registry", (*folder / "registry.json").string()},
            {"services",
             {service("coads", kFerretData / "coads_climatology.cdf"),
              service("levitus", kFerretData / "levitus_climatology.cdf"), service("cube", *folder / "cube.nc")}}};
        server = new WcsdProcess({"--config", WriteConfig(*folder, config).string()});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kFerretData / "coads_climatology.cdf")) << "scripts/install-deps.sh installs ferret-datasets";
        ASSERT_TRUE(server->Started()) << server->Stderr();
    }

    struct Answer {
        int status = 0;
        std::string contentType, body;
    };
    static Answer Get(const std::string& service, const std::string& query) {
        auto result = server->Client()->Get("/wcs/" + service + "?" + query);
        if (!result) return {};
        return {result->status, result->get_header_value("Content-Type"), result->body};
    }

    static fs::path* folder;
    static WcsdProcess* server;
};

fs::path* MdCubeServices::folder = nullptr;
WcsdProcess* MdCubeServices::server = nullptr;

struct DocumentCase {
    const char* suffix;
    const char* query;  // the coverage identifier follows
    const char* schema;
    const char* kind;
};

const DocumentCase kDocuments[] = {
    {"capabilities100", "request=GetCapabilities&version=1.0.0", "wcs/1.0.0/wcsCapabilities.xsd", "Capabilities10"},
    {"capabilities110", "request=GetCapabilities&acceptversions=1.1.0", "local/wcs-1.1.0-patched/wcsAll.xsd", "Capabilities110"},
    {"capabilities111", "request=GetCapabilities&acceptversions=1.1.1", "wcs/1.1/wcsGetCapabilities.xsd", "Capabilities11"},
    {"capabilities112", "request=GetCapabilities&acceptversions=1.1.2", "wcs/1.1/wcsGetCapabilities.xsd", "Capabilities11"},
    {"capabilities201", "request=GetCapabilities&version=2.0.1", "local/wcs20-all.xsd", "Capabilities201"},
    {"describe100", "request=DescribeCoverage&version=1.0.0&coverage=", "wcs/1.0.0/describeCoverage.xsd",
     "DescribeCoverage10"},
    {"describe110", "request=DescribeCoverage&version=1.1.0&identifiers=", "local/wcs-1.1.0-patched/wcsAll.xsd",
     "DescribeCoverage110"},
    {"describe111", "request=DescribeCoverage&version=1.1.1&identifiers=", "wcs/1.1/wcsDescribeCoverage.xsd",
     "DescribeCoverage11"},
    {"describe112", "request=DescribeCoverage&version=1.1.2&identifiers=", "wcs/1.1/wcsDescribeCoverage.xsd",
     "DescribeCoverage11"},
    {"describe201", "request=DescribeCoverage&version=2.0.1&coverageId=", "local/wcs20-all.xsd", "DescribeCoverage201"},
};

// Each service's one coverage, named after the service, in every version: compared with
// tests/golden/image/wcsd_md_*, and valid but for the listed deviations.
TEST_F(MdCubeServices, DescribedInEveryVersionWithTheirAxesAndFields) {
    ASSERT_TRUE(SchemaFolder()) << "OGC schema folder " << WCS_SCHEMA_DIR << " is absent";
    for (const char* service : {"coads", "levitus", "cube"}) {
        for (const DocumentCase& document : kDocuments) {
            SCOPED_TRACE(std::string(service) + " " + document.suffix);
            std::string query = std::string("service=WCS&") + document.query;
            if (query.back() == '=') query += service;
            const Answer answer = Get(service, query);
            ASSERT_EQ(answer.status, 200) << answer.body;
            ASSERT_EQ(answer.contentType.rfind("text/xml", 0), 0u) << answer.contentType;
            ExpectGolden("image", std::string("wcsd_md_") + service + "_" + document.suffix + ".xml", answer.body);
            for (const SchemaError& error : UnlistedErrors(ValidityErrors(document.schema, answer.body), document.kind))
                ADD_FAILURE() << LineAndMessage(error);
        }
    }
}

// Each field states its own variable's fill value, once: temp has one, salt none (the raster behind
// the service is temp's, one band per slice).
TEST_F(MdCubeServices, EachFieldHasItsOwnVariablesFillValue) {
    for (const char* version : {"1.1.2", "2.0.1"}) {
        SCOPED_TRACE(version);
        const bool v2 = version[0] == '2';
        const Answer answer = Get("cube", std::string("service=WCS&request=DescribeCoverage&version=") + version +
                                              (v2 ? "&coverageId=cube" : "&identifiers=cube"));
        ASSERT_EQ(answer.status, 200) << answer.body;
        const std::string marker = v2 ? "<swe:field name=\"salt\">" : "<Identifier>salt</Identifier>";
        const std::size_t salt = answer.body.find(marker);
        ASSERT_NE(salt, std::string::npos);
        const std::string nil = v2 ? "<swe:nilValue " : "<NullValue>";
        auto count = [&](std::size_t from, std::size_t to) {
            std::size_t found = 0;
            for (std::size_t at = answer.body.find(nil, from); at < to; at = answer.body.find(nil, at + 1)) ++found;
            return found;
        };
        EXPECT_EQ(count(0, salt), 1u);
        EXPECT_EQ(count(salt, answer.body.size()), 0u);
    }
}

// The words of an attribute of the first element that has it.
std::vector<std::string> AttributeWords(const std::string& document, const std::string& attribute) {
    const std::size_t start = document.find(" " + attribute + "=\"");
    if (start == std::string::npos) return {};
    const std::size_t from = start + attribute.size() + 3;
    std::stringstream text(document.substr(from, document.find('"', from) - from));
    std::vector<std::string> words;
    for (std::string word; text >> word;) words.push_back(word);
    return words;
}

// The XML part of a multipart answer.
std::string XmlPart(const std::string& contentType, const std::string& body) {
    for (const gctest::MimePart& part : gctest::SplitMultipart(body, contentType).parts)
        if (part.headers.count("Content-Type") && part.headers.at("Content-Type") == "text/xml") return part.payload;
    return {};
}

// The first band of a GeoTIFF answer (the image itself, or the image part of a multipart one).
std::vector<double> FirstBand(const std::string& contentType, const std::string& body, int& bands) {
    std::string image = body;
    if (contentType.rfind("multipart/", 0) == 0) {
        image.clear();
        for (const gctest::MimePart& part : gctest::SplitMultipart(body, contentType).parts)
            if (part.headers.count("Content-Type") && part.headers.at("Content-Type") == "image/tiff") image = part.payload;
    }
    const std::string path = "/vsimem/md_answer_" + std::to_string(reinterpret_cast<std::uintptr_t>(&image)) + ".tif";
    VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), reinterpret_cast<GByte*>(image.data()), image.size(), FALSE));
    std::vector<double> values;
    {
        GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        bands = dataset ? dataset->GetRasterCount() : 0;
        if (bands > 0) {
            const int width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
            values.resize(static_cast<size_t>(width) * height);
            if (dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, width, height, values.data(), width, height,
                                                    GDT_Float64, 0, 0, nullptr) != CE_None)
                values.clear();
        }
    }
    VSIUnlink(path.c_str());
    return values;
}

// GDAL's multidimensional read of one slice, rows from the north; a file whose latitudes rise
// (the climatologies) is turned over.
std::vector<double> GdalSlice(const fs::path& file, const std::string& variable, int first, int second, int columns,
                              bool southUp) {
    std::vector<double> values = ReadCubeSlice(file, variable, first, second);
    if (!southUp) return values;
    std::vector<double> turned;
    for (size_t row = values.size() / columns; row-- > 0;)
        turned.insert(turned.end(), values.begin() + static_cast<long>(row * columns),
                      values.begin() + static_cast<long>((row + 1) * columns));
    return turned;
}

struct SliceCase {
    const char* name;
    const char* service;
    std::string query;  // after service=WCS&request=GetCoverage&
    const char* variable;
    int first, second;  // indexes of the leading dimensions of the variable's slice
};

// 1.0.0 TIME, 1.1.x RangeSubset and 2.0.1 SUBSET and RANGESUBSET: the answer's first band is
// the slice GDAL reads (a trim answers the first slice it holds).
TEST_F(MdCubeServices, SlicesAndTrimsHoldThePixelsGdalReads) {
    GDALAllRegister();
    const std::string cube10 = "version=1.0.0&coverage=cube&crs=EPSG:4326&bbox=5,45,10,49&width=5&height=4&format=GeoTIFF";
    const std::string cube11 = "version=1.1.2&identifier=cube&format=image/tiff&boundingbox=45.5,5.5,48.5,9.5,urn:ogc:def:crs:EPSG::4326";
    const std::string cube201 = "version=2.0.1&coverageId=cube&format=image/tiff";
    const std::string coads11 =
        "version=1.1.1&identifier=coads&format=image/tiff&boundingbox=-89,21,89,379,urn:ogc:def:crs:EPSG::4326";
    const std::string coads201 = "version=2.0.1&coverageId=coads&format=image/tiff";
    const std::string levitus11 =
        "version=1.1.0&identifier=levitus&format=image/tiff&boundingbox=-89.5,20.5,89.5,379.5,urn:ogc:def:crs:EPSG::4326";
    const std::vector<SliceCase> cases = {
        {"1.0.0 TIME at a month's start", "cube", cube10 + "&time=2000-02-01T00:00:00Z", "temp", 1, 0},
        {"1.0.0 TIME inside the last month", "cube", cube10 + "&time=2000-03-20T00:00:00Z", "temp", 2, 0},
        {"1.1.2 field, time and depth", "cube", cube11 + "&rangesubset=salt[StdTime[2000-03-01T00:00:00Z],depth[10]]", "salt", 2, 1},
        {"1.1.2 time of the first field", "cube", cube11 + "&rangesubset=temp[StdTime[2000-01-15T00:00:00Z],depth[0]]", "temp", 0, 0},
        {"2.0.1 time and depth slices of a variable", "cube",
         cube201 + "&subset=StdTime(%222000-02-01T00:00:00Z%22)&subset=depth(10)&rangesubset=salt", "salt", 1, 1},
        {"2.0.1 a slice inside the layer", "cube",
         cube201 + "&subset=StdTime(%222000-01-31T00:00:00Z%22)&subset=depth(19.5)&rangesubset=temp", "temp", 0, 1},
        {"2.0.1 time trim over two months", "cube",
         cube201 + "&subset=StdTime(%222000-02-05T00:00:00Z%22,%222000-03-20T00:00:00Z%22)&subset=depth(0)&rangesubset=temp",
         "temp", 1, 0},
        {"1.1.1 a month of the climatology", "coads", coads11 + "&rangesubset=SST[TIME[1096.4850000000001]]", "SST", 1, 0},
        {"2.0.1 another month and field", "coads", coads201 + "&subset=TIME(4748.91)&rangesubset=AIRT", "AIRT", 6, 0},
        {"2.0.1 the last month of another field", "coads", coads201 + "&subset=TIME(8401.335)&rangesubset=SLP", "SLP", 11, 0},
        {"1.1.0 a depth level", "levitus", levitus11 + "&rangesubset=SALT[ZAXLEVITR[400]]", "SALT", 10, 0},
        {"2.0.1 a depth trim", "levitus",
         "version=2.0.1&coverageId=levitus&format=image/tiff&subset=ZAXLEVITR(900,1300)&rangesubset=TEMP", "TEMP", 13, 0},
    };
    for (const SliceCase& row : cases) {
        SCOPED_TRACE(row.name);
        const Answer answer = Get(row.service, "service=WCS&request=GetCoverage&" + row.query);
        ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 2000);
        if (row.query.rfind("version=2.0.1", 0) == 0) {
            // One unit label per axis, also for a unit of several words.
            const std::string gml = XmlPart(answer.contentType, answer.body);
            EXPECT_EQ(AttributeWords(gml, "uomLabels").size(), AttributeWords(gml, "axisLabels").size()) << gml;
        }
        int bands = 0;
        const std::vector<double> pixels = FirstBand(answer.contentType, answer.body, bands);
        EXPECT_EQ(bands, 1);
        const bool cube = std::string(row.service) == "cube";
        const fs::path file = cube ? *folder / "cube.nc"
                              : kFerretData / (std::string(row.service) + "_climatology.cdf");
        const std::vector<double> expected =
            GdalSlice(file, row.variable, row.first, row.second, cube ? kCubeColumns : (row.service[0] == 'c' ? 180 : 360), !cube);
        ASSERT_EQ(pixels.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            differing += static_cast<float>(pixels[i]) != static_cast<float>(expected[i]) &&
                         !(std::isnan(pixels[i]) && std::isnan(expected[i]));
        EXPECT_EQ(differing, 0u);
    }
}

// The texts of every element named tag (with or without attributes).
std::vector<std::string> ElementTexts(const std::string& document, const std::string& tag) {
    std::vector<std::string> texts;
    for (std::size_t at = document.find("<" + tag); at != std::string::npos; at = document.find("<" + tag, at + 1)) {
        const char next = document[at + tag.size() + 1];
        if (next != '>' && next != ' ') continue;
        const std::size_t start = document.find('>', at) + 1;
        texts.push_back(document.substr(start, document.find("</" + tag + ">", start) - start));
    }
    return texts;
}

std::vector<std::string> Words(const std::string& text) {
    std::stringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// In a grid of N axes every offset vector has N components: the x and y vectors are padded
// with zeros, the vectors of the other axes are zero in x and y.
void ExpectFullOffsetVectors(const std::string& document) {
    const std::vector<std::string> labels = ElementTexts(document, "gml:axisLabels");
    ASSERT_EQ(labels.size(), 1u) << document;
    const std::size_t axes = Words(labels.front()).size();
    const std::vector<std::string> vectors = ElementTexts(document, "gml:offsetVector");
    ASSERT_EQ(vectors.size(), axes) << document;
    for (std::size_t i = 0; i < axes; ++i) {
        const std::vector<std::string> components = Words(vectors[i]);
        ASSERT_EQ(components.size(), axes) << vectors[i];
        for (std::size_t k = 0; k < axes; ++k)
            if ((i < 2) != (k < 2)) {
                EXPECT_EQ(components[k], "0") << vectors[i];
            }
    }
}

// The cube's 2.0.1 description, and the GML of an answer over every axis.
TEST_F(MdCubeServices, OffsetVectorsHaveAComponentForEveryAxis) {
    const Answer described = Get("cube", "service=WCS&request=DescribeCoverage&version=2.0.1&coverageId=cube");
    ASSERT_EQ(described.status, 200) << described.body;
    ExpectFullOffsetVectors(described.body);
    const Answer answer = Get("cube",
                              "service=WCS&request=GetCoverage&version=2.0.1&coverageId=cube&format=image/tiff"
                              "&subset=StdTime(%222000-01-01T00:00:00Z%22,%222000-03-20T00:00:00Z%22)&subset=depth(0,20)");
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 2000);
    ExpectFullOffsetVectors(XmlPart(answer.contentType, answer.body));
}

// The extent runs to the end of the last cell: March to April 1, the second layer to 20 m; the
// grid keeps its steps from the values.
TEST_F(MdCubeServices, DescribedExtentCoversTheLastCell) {
    const Answer answer = Get("cube", "service=WCS&request=DescribeCoverage&version=2.0.1&coverageId=cube");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(Words(ElementTexts(answer.body, "gml:upperCorner").at(0)),
              (std::vector<std::string>{"49", "10", "36617", "20"}));
    EXPECT_EQ(ElementTexts(answer.body, "gml:endPosition"), std::vector<std::string>{"2000-04-01T00:00:00Z"});
    EXPECT_EQ(Words(ElementTexts(answer.body, "gml:high").at(0)), (std::vector<std::string>{"4", "3", "2", "1"}));
}

// A GeoTIFF answer is one image of the first slice its selection takes: the GML grid has one
// step on each other axis, and its extent is that slice's month and layer.
TEST_F(MdCubeServices, ImageAnswersDescribeTheSliceTheyHold) {
    GDALAllRegister();
    struct Case {
        const char* name;
        const char* subsets;
        std::vector<std::string> lower, upper;  // after x and y
        const char* begin;
        const char* end;
        int time, depth;
    };
    const Case cases[] = {
        {"a time trim over two months", "&subset=StdTime(%222000-02-05T00:00:00Z%22,%222000-03-20T00:00:00Z%22)&subset=depth(0)",
         {"36557", "0"}, {"36586", "0"}, "2000-02-01T00:00:00Z", "2000-03-01T00:00:00Z", 1, 0},
        {"a time and a depth trim", "&subset=StdTime(%222000-01-10T00:00:00Z%22,%222000-03-20T00:00:00Z%22)&subset=depth(12,20)",
         {"36526", "10"}, {"36557", "20"}, "2000-01-01T00:00:00Z", "2000-02-01T00:00:00Z", 0, 1},
        {"x and y alone", "&subset=x(5,10)&subset=y(45,49)", {"36526", "0"}, {"36557", "10"}, "2000-01-01T00:00:00Z",
         "2000-02-01T00:00:00Z", 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Answer answer = Get("cube", std::string("service=WCS&request=GetCoverage&version=2.0.1&coverageId=cube"
                                                      "&format=image/tiff&rangesubset=temp") + row.subsets);
        ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 2000);
        const std::string gml = XmlPart(answer.contentType, answer.body);
        const std::vector<std::string> high = Words(ElementTexts(gml, "gml:high").at(0));
        ASSERT_EQ(high.size(), 4u) << gml;
        EXPECT_EQ(high[2], "0");
        EXPECT_EQ(high[3], "0");
        const std::vector<std::string> lower = Words(ElementTexts(gml, "gml:lowerCorner").at(0));
        const std::vector<std::string> upper = Words(ElementTexts(gml, "gml:upperCorner").at(0));
        ASSERT_EQ(lower.size(), 4u);
        ASSERT_EQ(upper.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(lower.begin() + 2, lower.end()), row.lower);
        EXPECT_EQ(std::vector<std::string>(upper.begin() + 2, upper.end()), row.upper);
        EXPECT_EQ(ElementTexts(gml, "gml:beginPosition"), std::vector<std::string>{row.begin});
        EXPECT_EQ(ElementTexts(gml, "gml:endPosition"), std::vector<std::string>{row.end});
        int bands = 0;
        const std::vector<double> pixels = FirstBand(answer.contentType, answer.body, bands);
        EXPECT_EQ(bands, 1);
        const std::vector<double> expected = ReadCubeSlice(*folder / "cube.nc", "temp", row.time, row.depth);
        ASSERT_EQ(pixels.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(static_cast<float>(pixels[i]), static_cast<float>(expected[i])) << i;
    }
}

// The names of the range fields of a GML document, in order.
std::vector<std::string> FieldNames(const std::string& gml) {
    std::vector<std::string> names;
    const std::string marker = "<swe:field name=\"";
    for (std::size_t at = gml.find(marker); at != std::string::npos; at = gml.find(marker, at + 1)) {
        const std::size_t from = at + marker.size();
        names.push_back(gml.substr(from, gml.find('"', from) - from));
    }
    return names;
}

// The numbers of the tuple list of a GML coverage, in order.
std::vector<double> TupleValues(const std::string& gml) {
    const std::vector<std::string> lists = ElementTexts(gml, "gml:tupleList");
    std::vector<double> values;
    if (lists.size() != 1) return values;
    std::string text = lists.front();
    std::replace(text.begin(), text.end(), ',', ' ');
    for (const std::string& word : Words(text)) values.push_back(std::strtod(word.c_str(), nullptr));
    return values;
}

// An image answer holds one variable's slice, the first the request names (temp when it names
// none), and its description has that one field: GeoTIFF in a multipart answer and the GML
// coverage alike, the pixels those GDAL reads.
TEST_F(MdCubeServices, ImageAnswersHoldTheFirstVariableTheyDescribe) {
    GDALAllRegister();
    struct Case {
        const char* name;
        const char* parameters;  // after the coverage and the format
        const char* variable;
        int time, depth;
    };
    const Case cases[] = {
        {"no selection at all", "", "temp", 0, 0},
        {"a depth slice of every variable", "&subset=depth(0)", "temp", 0, 0},
        {"two variables named", "&rangesubset=temp,salt", "temp", 0, 0},
        {"two variables named, the second first", "&rangesubset=salt,temp&subset=depth(10)", "salt", 0, 1},
    };
    for (const Case& row : cases) {
        for (const char* format : {"image/tiff", "application/gml%2Bxml"}) {
            SCOPED_TRACE(std::string(row.name) + " as " + format);
            const Answer answer =
                Get("cube", std::string("service=WCS&request=GetCoverage&version=2.0.1&coverageId=cube&format=") +
                                format + row.parameters);
            ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 2000);
            const bool tiff = std::string(format) == "image/tiff";
            const std::string gml = tiff ? XmlPart(answer.contentType, answer.body) : answer.body;
            EXPECT_EQ(FieldNames(gml), std::vector<std::string>{row.variable}) << gml.substr(0, 4000);
            std::vector<double> pixels;
            if (tiff) {
                int bands = 0;
                pixels = FirstBand(answer.contentType, answer.body, bands);
                EXPECT_EQ(bands, 1);
            } else {
                pixels = TupleValues(gml);
            }
            const std::vector<double> expected = ReadCubeSlice(*folder / "cube.nc", row.variable, row.time, row.depth);
            ASSERT_EQ(pixels.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(static_cast<float>(pixels[i]), static_cast<float>(expected[i])) << i;
        }
    }
}

// GDAL's WCS client in 2.0.1 counts a band per field only when every axis beside x and y is
// sliced by its "Subset" option, and it sends those slices as numbered keys (SUBSET0, SUBSET1)
// with every value quoted, which the server does not read as subsets: the client so reads the
// default slice (the first time step and depth), here of the variable its RangeSubset names.
TEST_F(MdCubeServices, GdalsWcsClientReadsAVariableAtTheDefaultSlice) {
    GDALAllRegister();
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const std::string cache = "CACHE=" + (*folder / "gdal-wcs-cache").string();
    const char* options[] = {cache.c_str(), "Subset=StdTime(2000-01-01T00:00:00Z);depth(0)", nullptr};
    for (const char* variable : {"salt", "temp"}) {
        SCOPED_TRACE(variable);
        const std::string url = "WCS:http://127.0.0.1:" + std::to_string(server->Port()) +
                                "/wcs/cube?version=2.0.1&coverage=cube&RangeSubset=" + variable;
        GDALDatasetUniquePtr dataset(GDALDataset::Open(url.c_str(), GDAL_OF_RASTER, nullptr, options));
        ASSERT_TRUE(dataset) << CPLGetLastErrorMsg();
        ASSERT_EQ(dataset->GetRasterCount(), 1);
        ASSERT_EQ(dataset->GetRasterXSize(), kCubeColumns);
        ASSERT_EQ(dataset->GetRasterYSize(), kCubeRows);
        double geoTransform[6] = {};
        ASSERT_EQ(dataset->GetGeoTransform(geoTransform), CE_None);
        EXPECT_DOUBLE_EQ(geoTransform[0], 5);
        EXPECT_DOUBLE_EQ(geoTransform[3], 49);
        std::vector<double> pixels(kCubeColumns * kCubeRows);
        ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kCubeColumns, kCubeRows, pixels.data(), kCubeColumns,
                                                      kCubeRows, GDT_Float64, 0, 0, nullptr),
                  CE_None)
            << CPLGetLastErrorMsg();
        // The service renders 32-bit floats.
        const std::vector<double> expected = ReadCubeSlice(*folder / "cube.nc", variable, 0, 0);
        ASSERT_EQ(pixels.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(static_cast<float>(pixels[i]), static_cast<float>(expected[i])) << i;
    }
}

}  // namespace
}  // namespace wcstest
