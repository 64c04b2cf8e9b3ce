#include "docs_fixture.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/interfaces.h"
#include "host/core/zo_string.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "support/test_env.h"
#include "util/host_object.h"

namespace docs2 {

RasterSpec GeographicDem() {
    RasterSpec spec;
    spec.name = "dem";
    spec.type = GDT_Int16;
    spec.hasNoData = true;
    spec.noData = -9999;
    return spec;
}

RasterSpec ProjectedUtm() {
    RasterSpec spec;
    spec.name = "utm";
    spec.epsg = 26911;
    spec.width = 20;
    spec.height = 10;
    spec.type = GDT_Float32;
    spec.originX = 500000;
    spec.originY = 4000000;
    spec.cellX = 30;
    spec.cellY = 30;
    spec.hasStatistics = true;
    spec.minimum = 0;
    spec.maximum = 255;
    return spec;
}

RasterSpec MultiBand() {
    RasterSpec spec;
    spec.name = "rgb";
    spec.bands = 3;
    spec.width = 8;
    spec.height = 4;
    spec.originX = -10;
    spec.originY = 0.5;
    spec.cellX = 0.5;
    spec.cellY = 0.125;
    return spec;
}

RasterSpec Paletted() {
    RasterSpec spec;
    spec.name = "palette";
    spec.width = 10;
    spec.height = 10;
    spec.originX = 100;
    spec.originY = -20;
    spec.cellX = 0.5;
    spec.cellY = 0.5;
    spec.palette = true;
    return spec;
}

RasterSpec NoDataFloat() {
    RasterSpec spec;
    spec.name = "float";
    spec.type = GDT_Float32;
    spec.width = 4;
    spec.height = 2;
    spec.hasNoData = true;
    spec.noData = 0.5;
    return spec;
}

std::filesystem::path WriteRaster(const std::filesystem::path& folder, const RasterSpec& spec) {
    GDALAllRegister();
    const std::filesystem::path path = folder / (spec.name + ".tif");
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(
        driver->Create(path.c_str(), spec.width, spec.height, spec.bands, spec.type, nullptr));
    double transform[6] = {spec.originX, spec.cellX, 0, spec.originY, 0, -spec.cellY};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference reference;
    reference.importFromEPSG(spec.epsg);
    dataset->SetSpatialRef(&reference);
    std::vector<double> row(static_cast<std::size_t>(spec.width));
    for (int b = 1; b <= spec.bands; ++b) {
        GDALRasterBand* band = dataset->GetRasterBand(b);
        for (int r = 0; r < spec.height; ++r) {
            for (int c = 0; c < spec.width; ++c)
                row[static_cast<std::size_t>(c)] = (b * 11 + r * 7 + c * 3) % 200;
            if (band->RasterIO(GF_Write, 0, r, spec.width, 1, row.data(), spec.width, 1,
                               GDT_Float64, 0, 0, nullptr) != CE_None)
                return {};
        }
        if (spec.hasNoData) band->SetNoDataValue(spec.noData);
        if (spec.hasStatistics) band->SetStatistics(spec.minimum, spec.maximum, 100, 10);
        if (spec.palette) {
            GDALColorTable table;
            for (int i = 0; i < 256; ++i) {
                GDALColorEntry entry{static_cast<short>(i), static_cast<short>(255 - i), 0, 255};
                table.SetColorEntry(i, &entry);
            }
            band->SetColorTable(&table);
        }
    }
    return path;
}

Config FullConfig() {
    return {
        {u"Title", u"Rasters & <Terrain>"},
        {u"Abstraction", u"Elevation \"and\" imagery"},
        {u"Keywords", u"dem, imagery"},
        {u"ProviderName", u"Survey Office"},
        {u"ProviderWebsite", u"http://example.org/?a=1&b=2"},
        {u"ResponsiblePerson", u"A. Surveyor"},
        {u"City", u"Springfield"},
        {u"Email", u"maps@example.org"},
        {u"OnlineResource", u"http://example.org/wcs/svc?"},
    };
}

DocsService::DocsService(const std::vector<RasterSpec>& rasters, const Config& config, bool numeric,
                         bool rgbImagery) {
    const std::filesystem::path dataDir = wcstest::MakeTempDir("docs2_data");
    m_server = new WCSServer();
    m_owner = ComPtr<IUnknown>::Attach(m_server->NonDelegatingUnknown());
    ComPtr<IPropertySet> properties = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    for (const auto& [key, value] : config) {
        zo::BString name(key);
        zo::Variant text(value);
        properties->SetProperty(name.Get(), *text.Get());
    }
    m_server->Construct(properties.Get());
    m_server->m_rgbImagery = rgbImagery;
    ComPtr<IRasterOpener> opener = CreateHostObject<IRasterOpener>(CLSID_RasterOpener);
    for (const auto& spec : rasters) {
        const std::filesystem::path path = WriteRaster(dataDir, spec);
        zo::BString file(zo::String::FromUtf8(path.string()));
        ComPtr<IRasterDataset> dataset;
        ComPtr<IRaster> raster;
        if (opener && SUCCEEDED(opener->Open(file.Get(), dataset.Out())) && dataset &&
            SUCCEEDED(dataset->CreateDefaultRaster(raster.Out())))
            m_server->AddCoverage(zo::String::FromUtf8(spec.name),
                                  zo::String::FromUtf8(spec.name + " coverage"), raster.Get());
    }
    m_server->m_coverageCount = m_server->m_coverageSources.Count();
    m_server->m_numericCoverageIds = numeric ? VARIANT_TRUE : VARIANT_FALSE;
}

DocsService::~DocsService() = default;

Answer DocsService::Ask(const std::string& request) {
    return AskServer(*m_server, request);
}

Answer AskServer(WCSBaseServer& server, const std::string& request) {
    Answer answer;
    BSTR contentType = nullptr;
    SAFEARRAY* response = nullptr;
    BSTR properties = nullptr;
    std::u16string text = Utf8ToUtf16(request);
    answer.hr = server.GetDataWithProperties(text.c_str(), &contentType, &response, &properties);
    answer.contentType = Utf16ToUtf8(BstrView(contentType));
    answer.properties = Utf16ToUtf8(BstrView(properties));
    if (response != nullptr) {
        void* data = nullptr;
        SafeArrayAccessData(response, &data);
        answer.body.assign(static_cast<const char*>(data), SafeArrayCount(response));
        SafeArrayUnaccessData(response);
        SafeArrayDestroy(response);
    }
    SysFreeString(contentType);
    SysFreeString(properties);
    return answer;
}

std::vector<std::string> ElementTexts(const std::string& body, const std::string& name) {
    std::vector<std::string> texts;
    const std::string open = "<" + name;
    const std::string close = "</" + name + ">";
    for (std::size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + 1)) {
        const std::size_t after = at + open.size();
        if (after >= body.size() || (body[after] != '>' && body[after] != ' ')) continue;
        const std::size_t start = body.find('>', after);
        const std::size_t end = body.find(close, start);
        if (start == std::string::npos || end == std::string::npos) break;
        texts.push_back(body.substr(start + 1, end - start - 1));
    }
    return texts;
}

std::pair<double, double> NumberPair(const std::string& body, const std::string& name) {
    std::vector<std::string> texts = ElementTexts(body, name);
    std::pair<double, double> pair{NAN, NAN};
    if (texts.empty()) return pair;
    std::istringstream numbers(texts.front());
    numbers >> pair.first >> pair.second;
    return pair;
}

std::vector<std::string> AttributeValues(const std::string& body, const std::string& name) {
    std::vector<std::string> values;
    const std::string key = " " + name + "=\"";
    for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        const std::size_t end = body.find('"', start);
        if (end == std::string::npos) break;
        values.push_back(body.substr(start, end - start));
    }
    return values;
}

bool IsAsciiNcName(const std::string& text) {
    auto start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    if (text.empty() || !start(text.front())) return false;
    for (char c : text)
        if (!start(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    return true;
}

void ExpectGolden(const std::string& name, const std::string& text) {
    const std::filesystem::path path =
        std::filesystem::path(WCS_TEST_SOURCE_DIR) / "golden" / "v2" / name;
    const char* update = std::getenv("WCS_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << "missing golden file " << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(golden.str(), text) << "golden file " << path;
}

}  // namespace docs2
