#include "raster_fixtures.h"

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include "host/core/object_factory.h"
#include "host/export/class_ids.h"
#include "host/raster/class_ids.h"

namespace rastertest {

double PatternValue(int band, int x, int y) {
    return (band * 37 + x * 3 + y * 7) % 200 + 1;
}

void WriteGeoTiff(const std::filesystem::path& path, const RasterSpec& spec) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    CPLStringList options;
    for (const std::string& option : spec.creationOptions) options.AddString(option.c_str());
    GDALDatasetUniquePtr dataset(driver->Create(path.string().c_str(), spec.width, spec.height,
                                                spec.bands, spec.type, options.List()));
    ASSERT_TRUE(dataset) << path;
    double gt[6] = {spec.originX, spec.cellX, 0, spec.originY, 0, -spec.cellY};
    dataset->SetGeoTransform(gt);
    if (spec.epsg != 0) {
        OGRSpatialReference reference;
        reference.importFromEPSG(spec.epsg);
        dataset->SetSpatialRef(&reference);
    }
    for (int b = 0; b < spec.bands; ++b) {
        GDALRasterBand* band = dataset->GetRasterBand(b + 1);
        std::vector<double> values(static_cast<size_t>(spec.width) * spec.height);
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                values[static_cast<size_t>(y) * spec.width + x] = PatternValue(b, x, y);
        if (spec.colormap)
            for (double& v : values) v = static_cast<int>(v) % 4;
        ASSERT_EQ(band->RasterIO(GF_Write, 0, 0, spec.width, spec.height, values.data(), spec.width,
                                 spec.height, GDT_Float64, 0, 0, nullptr),
                  CE_None);
        if (spec.noData) band->SetNoDataValue(*spec.noData);
        if (b < static_cast<int>(spec.descriptions.size()))
            band->SetDescription(spec.descriptions[b].c_str());
    }
    if (spec.colormap) {
        GDALColorTable table;
        const GDALColorEntry colours[4] = {
            {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        for (int i = 0; i < 4; ++i) table.SetColorEntry(i, &colours[i]);
        dataset->GetRasterBand(1)->SetColorTable(&table);
    }
    if (spec.statistics)
        dataset->GetRasterBand(1)->SetStatistics(spec.statistics->first, spec.statistics->second,
                                                 50, 5);
}

BSTR Text(const char* text) {
    return SysAllocStringView(Utf8ToUtf16(text));
}

ComPtr<IRasterDataset2> OpenDataset(const std::filesystem::path& path) {
    ComPtr<IRasterOpener> opener;
    EXPECT_EQ(ZoCreateInstance(CLSID_RasterOpener, IidOf<IRasterOpener>(), opener.OutVoid()), S_OK);
    BSTR name = Text(path.string().c_str());
    ComPtr<IRasterDataset> dataset;
    HRESULT hr = opener->Open(name, dataset.Out());
    SysFreeString(name);
    EXPECT_EQ(hr, S_OK) << path;
    return Query<IRasterDataset2>(dataset);
}

ComPtr<IRaster> FullRaster(const std::filesystem::path& path) {
    ComPtr<IRasterDataset2> dataset = OpenDataset(path);
    ComPtr<IRaster> raster;
    if (dataset) {
        EXPECT_EQ(dataset->CreateFullRaster(raster.Out()), S_OK);
    }
    return raster;
}

ComPtr<ISpatialReference> Reference(LONG code) {
    ComPtr<ISpatialReference> reference;
    EXPECT_EQ(CreateSpatialReferenceByCode(code, reference.Out()), S_OK) << code;
    return reference;
}

ComPtr<IEnvelope> Envelope(double xmin, double ymin, double xmax, double ymax,
                           ISpatialReference* reference) {
    ComPtr<IEnvelope> envelope;
    EXPECT_EQ(CreateEnvelope(xmin, ymin, xmax, ymax, reference, envelope.Out()), S_OK);
    return envelope;
}

std::vector<unsigned char> ExportToMemory(IRaster* raster, const char* format, HRESULT* result) {
    ComPtr<IRasterExporter> exporter;
    ZoCreateInstance(CLSID_RasterExporter, IidOf<IRasterExporter>(), exporter.OutVoid());
    ComPtr<IRasterFormatWriter> writer;
    BSTR name = Text(format);
    HRESULT hr = exporter->GetFormatWriter(name, writer.Out());
    SysFreeString(name);
    std::vector<unsigned char> bytes;
    ComPtr<IExportResult> exported;
    if (SUCCEEDED(hr)) hr = writer->Export(nullptr, raster, nullptr, nullptr, exported.Out());
    SAFEARRAY* array = nullptr;
    if (SUCCEEDED(hr)) hr = exported->get_Bytes(&array);
    if (SUCCEEDED(hr)) {
        const auto* data = static_cast<const unsigned char*>(array->pvData);
        bytes.assign(data, data + SafeArrayCount(array));
        SafeArrayDestroy(array);
    }
    if (result) *result = hr;
    return bytes;
}

MemoryFileDataset::~MemoryFileDataset() {
    dataset.reset();
    VSIUnlink(name.c_str());
    VSIUnlink((name + ".aux.xml").c_str());
}

std::unique_ptr<MemoryFileDataset> OpenBytes(const std::vector<unsigned char>& bytes,
                                             const char* extension) {
    static int counter = 0;
    auto file = std::make_unique<MemoryFileDataset>();
    file->bytes = bytes;
    file->name = "/vsimem/readback_" + std::to_string(++counter) + "." + extension;
    VSILFILE* handle =
        VSIFileFromMemBuffer(file->name.c_str(), file->bytes.data(), file->bytes.size(), FALSE);
    VSIFCloseL(handle);
    file->dataset.reset(GDALDataset::Open(file->name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    return file;
}

std::vector<double> ReadAll(GDALDataset& dataset) {
    const int w = dataset.GetRasterXSize(), h = dataset.GetRasterYSize();
    std::vector<double> all;
    for (int b = 1; b <= dataset.GetRasterCount(); ++b) {
        std::vector<double> values(static_cast<size_t>(w) * h);
        EXPECT_EQ(dataset.GetRasterBand(b)->RasterIO(GF_Read, 0, 0, w, h, values.data(), w, h,
                                                     GDT_Float64, 0, 0, nullptr),
                  CE_None);
        all.insert(all.end(), values.begin(), values.end());
    }
    return all;
}

namespace {
void ListMemory(const std::string& folder, std::vector<std::string>& names) {
    char** entries = VSIReadDir(folder.c_str());
    for (int i = 0; entries && entries[i]; ++i) {
        std::string path = folder + "/" + entries[i];
        names.push_back(path);
        VSIStatBufL stat;
        if (VSIStatL(path.c_str(), &stat) == 0 && VSI_ISDIR(stat.st_mode)) ListMemory(path, names);
    }
    CSLDestroy(entries);
}
}  // namespace

std::vector<std::string> MemoryFiles() {
    std::vector<std::string> names;
    ListMemory("/vsimem", names);
    return names;
}

}  // namespace rastertest
