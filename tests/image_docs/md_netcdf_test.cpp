// NetCDF answers of a multidimensional image service over a cube the test makes (time with
// monthly bounds, depth with layer bounds, two variables): the answer is itself a cube, opened
// with GDAL's multidimensional API and compared with GDAL's own read of the same part of the
// source, and no file of the export stays behind.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/com/utf.h"
#include "host/core/host_settings.h"
#include "host/core/zo_string.h"
#include "image_fixture.h"
#include "support/md_cube.h"
#include "support/test_env.h"

namespace imagedocs {
namespace {

namespace fs = std::filesystem;

// The netCDF bytes of a multipart answer (the HDF5 signature up to the closing boundary), or the
// whole body when it is no multipart answer.
std::string NetcdfPart(const std::string& body) {
    const std::size_t start = body.find("\x89HDF\r\n\x1a\n");
    if (start == std::string::npos) return {};
    const std::size_t end = body.rfind("\n--wcs--");
    return body.substr(start,
                       end == std::string::npos || end < start ? std::string::npos : end - start);
}

// Files the export left in the output folder.
std::vector<std::string> ExportFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("_qmx_", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// Which part of the source an answer should hold: a variable's index window on every dimension
// (time, depth, lat, lon), first index and count.
struct Window {
    std::vector<GUInt64> start;
    std::vector<size_t> count;
};

std::vector<double> ReadArray(GDALMDArray& array, const Window& window) {
    size_t total = 1;
    for (size_t n : window.count) total *= n;
    std::vector<double> values(total);
    if (!array.Read(window.start.data(), window.count.data(), nullptr, nullptr,
                    GDALExtendedDataType::Create(GDT_Float64), values.data()))
        return {};
    return values;
}

std::vector<double> Coordinates(GDALMDArray& array, size_t dimension, const Window& window) {
    auto indexing = array.GetDimensions()[dimension]->GetIndexingVariable();
    if (!indexing) return {};
    Window one{{window.start[dimension]}, {window.count[dimension]}};
    return ReadArray(*indexing, one);
}

// The answer holds exactly the variables named, each with the values, dimension sizes and
// coordinates GDAL reads of the window of the source.
void ExpectSlice(const fs::path& source, const std::string& bytes, const fs::path& folder,
                 const std::vector<std::string>& variables, const Window& window) {
    ASSERT_FALSE(bytes.empty());
    const fs::path answerFile = folder / "answer.nc";
    std::ofstream(answerFile, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    GDALDatasetUniquePtr answer(GDALDataset::Open(answerFile.c_str(), GDAL_OF_MULTIDIM_RASTER));
    GDALDatasetUniquePtr own(GDALDataset::Open(source.c_str(), GDAL_OF_MULTIDIM_RASTER));
    ASSERT_TRUE(answer && own);
    auto answerRoot = answer->GetRootGroup();
    std::vector<std::string> found;
    for (const std::string& name : answerRoot->GetMDArrayNames())
        if (auto array = answerRoot->OpenMDArray(name); array && array->GetDimensionCount() == 4)
            found.push_back(name);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, variables);
    for (const std::string& name : variables) {
        SCOPED_TRACE(name);
        auto written = answerRoot->OpenMDArray(name);
        auto read = own->GetRootGroup()->OpenMDArray(name);
        ASSERT_TRUE(written && read);
        ASSERT_EQ(written->GetDimensionCount(), 4u);
        Window whole{std::vector<GUInt64>(4, 0), {}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(written->GetDimensions()[i]->GetName(), read->GetDimensions()[i]->GetName());
            EXPECT_EQ(written->GetDimensions()[i]->GetSize(), window.count[i]) << "dimension " << i;
            whole.count.push_back(static_cast<size_t>(written->GetDimensions()[i]->GetSize()));
        }
        if (::testing::Test::HasFailure()) return;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Coordinates(*written, i, whole), Coordinates(*read, i, window))
                << "dimension " << i;
        EXPECT_EQ(ReadArray(*written, whole), ReadArray(*read, window));
    }
}

// A service over the cube, its output folder the cube's folder.
class MdNetcdf : public ::testing::Test {
  protected:
    void SetUp() override {
        m_cube = m_service.DataDir() / "cube.nc";
        wcstest::MakeMdCube(m_cube);
        ImageServiceDefinition definition;
        definition.name = "cube";
        definition.multidimensional = m_cube;
        definition.crs = "EPSG:4326";
        // The 1.1.x RangeSubset selects only on a service with an item catalog.
        definition.catalog.cubeSlices = true;
        m_service.UseHostService(definition);
        Prepare(m_service.Server());
    }

    // Builds the catalog and sends the exports to the data folder.
    void Prepare(WCSImageServer& server) {
        const Response capabilities =
            wcstest::AskServer(server, "service=WCS&request=GetCapabilities&version=2.0.1");
        ASSERT_EQ(server.m_coverageCount, 1) << capabilities.body;
        ASSERT_TRUE(server.m_mdInfo);
        server.m_physicalOutputDir = zo::String(Utf8ToUtf16(m_service.DataDir().string()));
    }

    Response Ask(WCSImageServer& server, const std::string& request) {
        const Response answer =
            wcstest::AskServer(server, "service=WCS&request=GetCoverage&" + request);
        EXPECT_TRUE(ExportFiles(m_service.DataDir()).empty()) << request;
        return answer;
    }

    ImageDocsService m_service;
    fs::path m_cube;
};

const char* const kWhole = "coverage=cube&crs=EPSG:4326&bbox=5,45,10,49&width=5&height=4";

struct SliceCase {
    const char* name;
    std::string request;
    std::vector<std::string> variables;
    Window window;  // time, depth, lat, lon
};

// Time is sliced at an instant within a month's bounds, depth trimmed by a range that meets only
// the second layer, the variables chosen by name (and every variable when none is named); a
// slice keeps its dimension, of length 1.
TEST_F(MdNetcdf, AnswersHoldTheSelectedPartOfTheCube) {
    const std::vector<SliceCase> cases = {
        {"2.0.1 time slice of one variable",
         "version=2.0.1&coverageId=cube&format=image/"
         "netcdf&rangeSubset=salt&subset=StdTime(\"2000-02-15T00:00:00Z\")",
         {"salt"},
         {{1, 0, 0, 0}, {1, 2, 4, 5}}},
        {"2.0.1 depth and area trims of every variable",
         "version=2.0.1&coverageId=cube&format=image/"
         "netcdf&subset=depth(12,20)&subset=x(6,8)&subset=y(46,48)",
         {"salt", "temp"},
         {{0, 1, 1, 1}, {3, 1, 2, 2}}},
        {"2.0.1 one variable without subsets",
         "version=2.0.1&coverageId=cube&format=image/netcdf&rangeSubset=salt",
         {"salt"},
         {{0, 0, 0, 0}, {3, 2, 4, 5}}},
        {"2.0.1 without subsets: the whole cube",
         "version=2.0.1&coverageId=cube&format=image/netcdf",
         {"salt", "temp"},
         {{0, 0, 0, 0}, {3, 2, 4, 5}}},
        {"1.1.2 time key, every depth",
         "version=1.1.2&identifier=cube&format=application/"
         "x-netcdf&boundingbox=45,5,49,10,urn:ogc:def:crs:EPSG::4326"
         "&rangeSubset=temp[StdTime[2000-03-10T00:00:00Z]]",
         {"temp"},
         {{2, 0, 0, 0}, {1, 2, 4, 5}}},
        {"1.1.2 depth key",
         "version=1.1.2&identifier=cube&format=application/"
         "x-netcdf&boundingbox=45,5,49,10,urn:ogc:def:crs:EPSG::4326"
         "&rangeSubset=salt[depth[10]]",
         {"salt"},
         {{0, 1, 0, 0}, {3, 1, 4, 5}}},
        {"1.0.0 time",
         std::string("version=1.0.0&format=NetCDF&time=2000-01-20&") + kWhole,
         {"salt", "temp"},
         {{0, 0, 0, 0}, {1, 2, 4, 5}}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Response answer = Ask(m_service.Server(), c.request);
        ASSERT_EQ(answer.hr, S_OK);
        const std::string bytes = NetcdfPart(answer.body);
        ASSERT_FALSE(bytes.empty()) << answer.contentType << "\n" << answer.body.substr(0, 2000);
        ExpectSlice(m_cube, bytes, m_service.DataDir(), c.variables, c.window);
    }
}

// A stored 1.1.x answer is the same cube, kept in the output folder under the name the
// manifest gives, and nothing else stays there.
TEST_F(MdNetcdf, AStoredAnswerIsTheSelectedCube) {
    const Response answer =
        wcstest::AskServer(m_service.Server(),
                           "service=WCS&request=GetCoverage&version=1.1.2&identifier=cube&format="
                           "application/x-netcdf&store=true"
                           "&boundingbox=45,5,49,10,urn:ogc:def:crs:EPSG::4326&rangeSubset=temp["
                           "StdTime[2000-02-01T00:00:00Z]]");
    ASSERT_EQ(answer.hr, S_OK);
    const std::vector<std::string> kept = ExportFiles(m_service.DataDir());
    ASSERT_EQ(kept.size(), 1u) << answer.body;
    EXPECT_NE(answer.body.find(kept.front()), std::string::npos) << answer.body;
    std::ifstream file(m_service.DataDir() / kept.front(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // The instant where January's bounds end and February's begin is February.
    ExpectSlice(m_cube, bytes, m_service.DataDir(), {"temp"}, {{1, 0, 0, 0}, {1, 2, 4, 5}});
}

// Selections the cube cannot answer as asked are refused, and the export leaves no file behind.
TEST_F(MdNetcdf, RefusedExportsLeaveNoFile) {
    struct Refused {
        const char* name;
        std::string request;
        std::uint64_t sizeLimit;
    };
    const std::vector<Refused> cases = {
        {"two months apart (not one run)",
         "version=1.1.2&identifier=cube&format=application/"
         "x-netcdf&boundingbox=45,5,49,10,urn:ogc:def:crs:EPSG::4326"
         "&rangeSubset=temp[StdTime[2000-01-15T00:00:00Z,2000-03-15T00:00:00Z]]",
         0},
        {"another reference system",
         "version=2.0.1&coverageId=cube&format=image/netcdf&outputCrs=http://www.opengis.net/def/"
         "crs/EPSG/0/3857",
         0},
        {"beyond the export size limit", "version=2.0.1&coverageId=cube&format=image/netcdf", 1000},
    };
    const std::uint64_t limit = GetExportSizeLimit();
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sizeLimit > 0) {
            ASSERT_TRUE(SetExportSizeLimit(c.sizeLimit));
        }
        const Response answer = Ask(m_service.Server(), c.request);
        SetExportSizeLimit(limit);
        EXPECT_EQ(answer.contentType.find("xml") != std::string::npos, true) << answer.contentType;
        EXPECT_NE(answer.body.find("ExceptionReport"), std::string::npos)
            << answer.body.substr(0, 2000);
        EXPECT_TRUE(NetcdfPart(answer.body).empty());
    }
}

// Two instances of the service share its server object and its dataset; each request gets its
// own selection while the other instance exports another.
TEST_F(MdNetcdf, ConcurrentInstancesAnswerTheirOwnSlices) {
    ComPtr<IUnknown> secondOwner;
    WCSImageServer* second = wcstest::MakeServer<WCSImageServer>(ImageConfig(), &secondOwner);
    second->m_serverObject = m_service.Server().m_serverObject;
    second->m_imageServer = m_service.Server().m_imageServer;
    Prepare(*second);
    const std::string first =
        "version=2.0.1&coverageId=cube&format=image/netcdf&rangeSubset=salt"
        "&subset=StdTime(\"2000-02-15T00:00:00Z\")";
    const std::string other =
        "version=2.0.1&coverageId=cube&format=image/netcdf&rangeSubset=temp"
        "&subset=StdTime(\"2000-03-02T00:00:00Z\")&subset=depth(10)";
    constexpr int kRounds = 8;
    std::vector<std::string> firstAnswers(kRounds), otherAnswers(kRounds);
    auto run = [&](WCSImageServer* server, const std::string& request,
                   std::vector<std::string>& answers) {
        for (std::string& answer : answers)
            answer = NetcdfPart(
                wcstest::AskServer(*server, "service=WCS&request=GetCoverage&" + request).body);
    };
    std::thread one(run, &m_service.Server(), first, std::ref(firstAnswers));
    std::thread two(run, second, other, std::ref(otherAnswers));
    one.join();
    two.join();
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE(i);
        ExpectSlice(m_cube, firstAnswers[i], m_service.DataDir(), {"salt"},
                    {{1, 0, 0, 0}, {1, 2, 4, 5}});
        ExpectSlice(m_cube, otherAnswers[i], m_service.DataDir(), {"temp"},
                    {{2, 1, 0, 0}, {1, 1, 4, 5}});
    }
    EXPECT_TRUE(ExportFiles(m_service.DataDir()).empty());
}

}  // namespace
}  // namespace imagedocs
