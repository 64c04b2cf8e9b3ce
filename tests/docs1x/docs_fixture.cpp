#include "docs_fixture.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <fstream>
#include <sstream>

#include "capabilities/capabilities.h"
#include "describe/describe.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/interfaces.h"
#include "host/core/zo_locale.h"
#include "host/core/zo_string.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "protocol/describe_coverage_list.h"
#include "server/response_writer.h"
#include "support/test_env.h"
#include "util/host_object.h"

namespace docs1x {
namespace {

std::filesystem::path MakeRaster(const std::filesystem::path& folder, const RasterSpec& spec) {
    GDALAllRegister();
    const std::filesystem::path path = folder / (spec.name + ".tif");
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(
        driver->Create(path.c_str(), spec.width, spec.height, spec.bands, spec.type, nullptr));
    if (!dataset) return {};
    double transform[6] = {spec.originX, spec.cellX, 0, spec.originY, 0, -spec.cellY};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference reference;
    reference.importFromEPSG(spec.epsg);
    dataset->SetSpatialRef(&reference);
    std::vector<double> values(static_cast<std::size_t>(spec.width) * spec.height);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 7);
    for (int b = 1; b <= spec.bands; ++b) {
        GDALRasterBand* band = dataset->GetRasterBand(b);
        if (band->RasterIO(GF_Write, 0, 0, spec.width, spec.height, values.data(), spec.width,
                           spec.height, GDT_Float64, 0, 0) != CE_None)
            return {};
        if (spec.hasNoData) band->SetNoDataValue(spec.noData);
        if (spec.hasStatistics) band->SetStatistics(spec.minimum, spec.maximum, 1, 1);
    }
    if (spec.palette) {
        GDALColorTable table;
        for (int i = 0; i < 8; ++i) {
            GDALColorEntry entry{static_cast<short>(i * 30), static_cast<short>(255 - i * 30), 100,
                                 255};
            table.SetColorEntry(i, &entry);
        }
        dataset->GetRasterBand(1)->SetColorTable(&table);
    }
    return path;
}

ComPtr<IXmlReader> LoadRequest(const std::string& document) {
    ComPtr<IXmlTextStream> stream = CreateHostObject<IXmlTextStream>(CLSID_XmlTextStream);
    ComPtr<IXmlReader> reader = CreateHostObject<IXmlReader>(CLSID_XmlReader);
    zo::BString text(zo::String::FromUtf8(document));
    if (!stream || !reader || FAILED(stream->put_Text(text.Get())) ||
        FAILED(reader->Load(stream.Get())))
        return {};
    return reader;
}

template <class Operation>
Answer Run(Operation operation) {
    LocaleC locale;
    ResponseWriter out = ResponseWriter::Create();
    Answer answer;
    answer.hr = operation(out);
    answer.bytes = std::string(out.Contents());
    return answer;
}

}  // namespace

std::vector<RasterSpec> FiveCoverages() {
    RasterSpec dem{.name = "dem", .description = "Heights & depths"};
    RasterSpec utm{.name = "utm",
                   .description = "",
                   .epsg = 32611,
                   .type = GDT_Int16,
                   .originX = 500000,
                   .originY = 4000000,
                   .cellX = 30,
                   .cellY = 30,
                   .hasNoData = true,
                   .noData = -9999};
    RasterSpec rgb{.name = "rgb",
                   .description = "Three bands",
                   .width = 8,
                   .height = 4,
                   .bands = 3,
                   .type = GDT_UInt16,
                   .originX = -117.5,
                   .originY = 34,
                   .cellX = 0.25,
                   .cellY = 0.25};
    RasterSpec palette{.name = "palette",
                       .description = "Classes",
                       .width = 4,
                       .height = 2,
                       .originX = 0,
                       .originY = 1,
                       .palette = true};
    RasterSpec nodata{.name = "nodata",
                      .description = "Float values",
                      .width = 5,
                      .height = 4,
                      .type = GDT_Float32,
                      .originX = -10,
                      .originY = 0.1,
                      .cellX = 0.1,
                      .cellY = 0.025,
                      .hasNoData = true,
                      .noData = -3.5,
                      .hasStatistics = true,
                      .minimum = 0,
                      .maximum = 255};
    return {dem, utm, rgb, palette, nodata};
}

Config FullConfig() {
    return {
        {u"Name", u"WCS"},
        {u"Title", u"Rivers & Lakes <WCS>"},
        {u"Abstraction", u"Water \"bodies\" of the region"},
        {u"Keywords", u"water, rivers, lakes"},
        {u"ProviderName", u"Survey & Co"},
        {u"ProviderWebsite", u"http://example.org/about?a=1&b=2"},
        {u"ResponsiblePerson", u"Ann Smith"},
        {u"ResponsiblePosition", u"Chief <data> officer"},
        {u"Phone", u"+1 555 0100"},
        {u"Fax", u"+1 555 0101"},
        {u"Email", u"ann@example.org"},
        {u"Address", u"1 Main St"},
        {u"City", u"Springfield"},
        {u"Province", u"Oregon"},
        {u"Zipcode", u"97477"},
        {u"Country", u"USA"},
        {u"OnlineResource", u"http://example.org/wcs?map=a&svc=b"},
        {u"ServiceHour", u"9-17"},
        {u"ContactInstructions", u"Mail first"},
        {u"Role", u"pointOfContact"},
    };
}

DocsService::DocsService(const std::vector<RasterSpec>& rasters, const Config& config) {
    const std::filesystem::path dataDir = wcstest::MakeTempDir("docs1x_data");
    m_server = new WCSServer();
    m_owner = ComPtr<IUnknown>::Attach(m_server->NonDelegatingUnknown());
    ComPtr<IPropertySet> properties = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    for (const auto& [key, value] : config) {
        zo::BString name(key);
        zo::Variant text(value);
        properties->SetProperty(name.Get(), *text.Get());
    }
    m_server->Construct(properties.Get());
    ComPtr<IRasterOpener> opener = CreateHostObject<IRasterOpener>(CLSID_RasterOpener);
    for (const RasterSpec& spec : rasters) {
        const std::filesystem::path path = MakeRaster(dataDir, spec);
        zo::BString name(zo::String::FromUtf8(path.string()));
        ComPtr<IRasterDataset> dataset;
        ComPtr<IRaster> raster;
        if (opener && SUCCEEDED(opener->Open(name.Get(), dataset.Out())) && dataset &&
            SUCCEEDED(dataset->CreateDefaultRaster(raster.Out())))
            m_server->AddCoverage(Utf8ToUtf16(spec.name), Utf8ToUtf16(spec.description),
                                  raster.Get());
    }
    m_server->m_coverageCount = m_server->m_coverageSources.Count();
    // No service is attached: the base fills in the "Name" and "Title" defaults.
    m_server->WCSBaseServer::BuildCatalog();
}

DocsService::~DocsService() = default;

Answer DocsService::Capabilities10(const std::u16string& sections) {
    m_server->m_requestVersion.Assign(u"1.0.0");
    return Run([&](ResponseWriter& out) { return WriteCapabilities10(*m_server, sections, out); });
}

Answer DocsService::Capabilities11(const std::u16string& version, const std::u16string& sections) {
    m_server->m_requestVersion.Assign(version);
    return Run([&](ResponseWriter& out) { return WriteCapabilities11(*m_server, sections, out); });
}

Answer DocsService::Capabilities11Xml(const std::u16string& version, const std::string& document) {
    m_server->m_requestVersion.Assign(version);
    ComPtr<IXmlReader> reader = LoadRequest(document);
    return Run(
        [&](ResponseWriter& out) { return GetCapabilities11Xml(*m_server, reader.Get(), out); });
}

Answer DocsService::Describe10(const std::u16string& coverage) {
    m_server->m_requestVersion.Assign(u"1.0.0");
    return Run(
        [&](ResponseWriter& out) { return DescribeCoverage10Kvp(*m_server, coverage, out); });
}

Answer DocsService::Describe10Xml(const std::string& document) {
    m_server->m_requestVersion.Assign(u"1.0.0");
    ComPtr<IXmlReader> reader = LoadRequest(document);
    return Run(
        [&](ResponseWriter& out) { return DescribeCoverage10Xml(*m_server, reader.Get(), out); });
}

Answer DocsService::Describe11(const std::u16string& version, const std::u16string& identifiers) {
    m_server->m_requestVersion.Assign(version);
    return Run(
        [&](ResponseWriter& out) { return DescribeCoverage11Kvp(*m_server, identifiers, out); });
}

Answer DocsService::Describe11Xml(const std::u16string& version, const std::string& document) {
    m_server->m_requestVersion.Assign(version);
    ComPtr<IXmlReader> reader = LoadRequest(document);
    return Run(
        [&](ResponseWriter& out) { return DescribeCoverage11Xml(*m_server, reader.Get(), out); });
}

DocsService::Response DocsService::Request(const std::u16string& query) {
    Response response;
    BSTR contentType = nullptr;
    SAFEARRAY* bytes = nullptr;
    BSTR properties = nullptr;
    response.hr = m_server->GetDataWithProperties(query.c_str(), &contentType, &bytes, &properties);
    if (contentType != nullptr) response.contentType = Utf16ToUtf8(BstrView(contentType));
    if (properties != nullptr) response.properties = Utf16ToUtf8(BstrView(properties));
    if (bytes != nullptr) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
            response.bytes.assign(static_cast<const char*>(data), SafeArrayCount(bytes));
            SafeArrayUnaccessData(bytes);
        }
        SafeArrayDestroy(bytes);
    }
    SysFreeString(contentType);
    SysFreeString(properties);
    return response;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace docs1x
