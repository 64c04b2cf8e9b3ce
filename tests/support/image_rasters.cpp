#include "support/image_rasters.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace wcstest {
namespace {

std::string EpsgWkt(int code) {
    OGRSpatialReference reference;
    reference.importFromEPSG(code);
    char* wkt = nullptr;
    reference.exportToWkt(&wkt);
    std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    return text;
}

void Write(GDALRasterBand* band, void* values, int width, int height, GDALDataType type) {
    if (band->RasterIO(GF_Write, 0, 0, width, height, values, width, height, type, 0, 0, nullptr) != CE_None)
        throw std::runtime_error("a fixture raster cannot be written");
}

}  // namespace

GByte SceneValue(int band, int x, int y) { return static_cast<GByte>((band * 37 + x * 3 + y * 5) % 251 + 1); }

void MakeScene(const std::filesystem::path& file) {
    GDALAllRegister();
    GDALDataset* dataset = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        file.c_str(), kSceneWidth, kSceneHeight, 4, GDT_Byte, nullptr);
    if (dataset == nullptr) throw std::runtime_error("cannot create " + file.string());
    double transform[6] = {kSceneX0, kSceneCell, 0, kSceneY0, 0, -kSceneCell};
    dataset->SetGeoTransform(transform);
    dataset->SetProjection(EpsgWkt(32633).c_str());
    for (int band = 1; band <= 4; ++band) {
        std::vector<GByte> values(kSceneWidth * kSceneHeight);
        for (int y = 0; y < kSceneHeight; ++y)
            for (int x = 0; x < kSceneWidth; ++x) {
                GByte value = SceneValue(band, x, y);
                if (band == 4 && x == 0) value = SceneValue(3, x, y);
                if ((band == 3 || band == 4) && x == 1) value = 0;
                values[y * kSceneWidth + x] = value;
            }
        Write(dataset->GetRasterBand(band), values.data(), kSceneWidth, kSceneHeight, GDT_Byte);
        dataset->GetRasterBand(band)->SetDescription(("B" + std::to_string(band)).c_str());
    }
    GDALClose(dataset);
}

void MakeSceneTile(const std::filesystem::path& scene, const std::filesystem::path& tile, int x0, int y0) {
    GDALDatasetUniquePtr source(GDALDataset::Open(scene.c_str(), GDAL_OF_RASTER));
    if (!source) throw std::runtime_error("cannot open " + scene.string());
    const std::string window[] = {std::to_string(x0), std::to_string(y0), std::to_string(kSceneWidth / 2),
                                  std::to_string(kSceneHeight / 2)};
    const char* arguments[] = {"-srcwin", window[0].c_str(), window[1].c_str(), window[2].c_str(), window[3].c_str(),
                               nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(arguments), nullptr);
    GDALDatasetH made = GDALTranslate(tile.c_str(), GDALDataset::ToHandle(source.get()), options, nullptr);
    GDALTranslateOptionsFree(options);
    if (made == nullptr) throw std::runtime_error("cannot create " + tile.string());
    GDALClose(made);
}

void MakeElevationRaster(const std::filesystem::path& file) {
    GDALAllRegister();
    GDALDataset* dataset =
        GetGDALDriverManager()->GetDriverByName("GTiff")->Create(file.c_str(), 8, 6, 1, GDT_Int16, nullptr);
    if (dataset == nullptr) throw std::runtime_error("cannot create " + file.string());
    double transform[6] = {6.0, 0.01, 0, 50.0, 0, -0.01};
    dataset->SetGeoTransform(transform);
    dataset->SetProjection(EpsgWkt(4326).c_str());
    std::vector<std::int16_t> values(48);
    for (int i = 0; i < 48; ++i) values[i] = static_cast<std::int16_t>(200 + i * 7 - (i % 3 == 0 ? 300 : 0));
    values[0] = -32768;
    dataset->GetRasterBand(1)->SetNoDataValue(-32768);
    Write(dataset->GetRasterBand(1), values.data(), 8, 6, GDT_Int16);
    GDALClose(dataset);
}

}  // namespace wcstest
