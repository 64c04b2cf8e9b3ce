/*
 * Opens layer rasters through the host's raster opener and builds mosaics as GDAL virtual datasets
 * in memory. Build keeps the readable members, writes the virtual file and then opens it by name
 * through OpenLayerRaster, like a file on disk. Failures are logged and come back as a null
 * raster, not as an error code.
 */
#include "host/services/raster_sources.h"

#include <gdal.h>
#include <gdal_utils.h>

#include <atomic>

#include "host/core/server_logger.h"
#include "host/core/zo_string.h"
#include "host/raster/class_ids.h"
#include "host/core/object_factory.h"
#include "host/services/service_log.h"

namespace {

// GDAL's in-memory files are shared by the whole process, so each mosaic needs a name of its own;
// the atomic counter keeps names distinct when services are built on several threads.
std::atomic<unsigned> g_mosaicCounter{0};

// True when GDAL can open the file as a raster (checked before a member enters a mosaic).
bool IsReadableRaster(const std::filesystem::path& path) {
    GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (dataset == nullptr) return false;
    GDALClose(dataset);
    return true;
}

}  // namespace

ComPtr<IRaster> OpenLayerRaster(const std::filesystem::path& path) {
    ComPtr<IRasterOpener> opener;
    if (FAILED(ZoCreateInstance(CLSID_RasterOpener, IRasterOpener::Iid, opener.OutVoid()))) {
        LogServiceProblem("the raster opener is not available; raster " + path.string() + " is left out");
        return {};
    }
    zo::BString name(zo::String::FromUtf8(path.string()).View());
    ComPtr<IRasterDataset> dataset;
    ComPtr<IRaster> raster;
    // The checks run in order, each step needing the previous one's object. A success code with a
    // null object counts as a failure too.
    if (FAILED(opener->Open(name.Get(), dataset.Out())) || !dataset ||
        FAILED(dataset->CreateDefaultRaster(raster.Out())) || !raster) {
        LogServiceProblem("raster " + path.string() + " cannot be opened and is left out");
        return {};
    }
    return raster;
}

MosaicSource::~MosaicSource() {
    // The name is empty when no virtual file was built, and then there is nothing to remove.
    if (!m_fileName.empty()) VSIUnlink(m_fileName.c_str());
}

ComPtr<IRaster> MosaicSource::Build(const std::string& layerName,
                                    const std::vector<std::filesystem::path>& members) {
    std::vector<std::string> usable;
    for (const auto& member : members) {
        if (IsReadableRaster(member))
            usable.push_back(member.string());
        else
            LogServiceProblem("raster " + member.string() + " of mosaic layer " + layerName +
                              " cannot be opened and is left out");
    }
    if (usable.empty()) {
        LogServiceProblem("mosaic layer " + layerName + " has no usable member and is left out");
        return {};
    }
    // These pointers refer to the strings in usable, which must stay unchanged until GDALBuildVRT
    // returns.
    std::vector<const char*> sources;
    for (const auto& file : usable) sources.push_back(file.c_str());

    std::string fileName = "/vsimem/wcshost-mosaic-" + std::to_string(g_mosaicCounter++) + ".vrt";
    int usageError = 0;
    GDALDatasetH mosaic = GDALBuildVRT(fileName.c_str(), static_cast<int>(sources.size()), nullptr,
                                       sources.data(), nullptr, &usageError);
    if (mosaic == nullptr) {
        LogServiceProblem("mosaic layer " + layerName + " cannot be built from its members and is left out");
        return {};
    }
    // Must come before the file is opened by name below.
    GDALClose(mosaic);  // writes the virtual dataset
    // Stored before opening, so the destructor removes the file even if the opening fails.
    m_fileName = fileName;
    return OpenLayerRaster(fileName);
}
