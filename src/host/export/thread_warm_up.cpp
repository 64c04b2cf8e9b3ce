#include "host/export/thread_warm_up.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "host/export/format_writers.h"
#include "host/export/geotiff_writer.h"
#include "host/export/raster_copy.h"
#include "host/raster/gdal_support.h"
#include "host/raster/thread_config_option.h"

namespace {

// A 16 x 16 Byte raster in UTM, georeferenced like a coverage cut.
GDALDatasetUniquePtr SmallRaster(const OGRSpatialReference& reference) {
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    if (mem == nullptr) return nullptr;
    GDALDatasetUniquePtr dataset(mem->Create("", 16, 16, 1, GDT_Byte, nullptr));
    if (!dataset) return nullptr;
    double transform[6] = {500000, 10, 0, 4100000, 0, -10};
    dataset->SetGeoTransform(transform);
    dataset->SetSpatialRef(&reference);
    return dataset;
}

void RunWarmUp() {
    GdalErrorCapture capture;
    // The thread's PROJ context opens the database on its first lookup.
    OGRSpatialReference utm;
    utm.importFromEPSG(32631);
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    utm.IsSame(&geographic);
    const GDALDatasetUniquePtr source = SmallRaster(utm);
    if (!source) return;
    const std::string folder = "/vsimem/wcs_warm_up_" + std::to_string(reinterpret_cast<std::uintptr_t>(&capture));
    VSIMkdir(folder.c_str(), 0755);
    ThreadConfigOption noSideFiles("GDAL_PAM_ENABLED", "NO");
    // A view is a virtual dataset made by translation.
    CPLStringList arguments;
    for (const char* a : {"-of", "VRT", "-srcwin", "0", "0", "8", "8", "-outsize", "4", "4"})
        arguments.AddString(a);
    GDALDatasetUniquePtr view;
    if (GDALTranslateOptions* translate = GDALTranslateOptionsNew(arguments.List(), nullptr)) {
        view.reset(GDALDataset::FromHandle(
            GDALTranslate("", GDALDataset::ToHandle(source.get()), translate, nullptr)));
        GDALTranslateOptionsFree(translate);
    }
    for (const char* name : {"TIFF", "PNG", "JPEG"}) {
        const ExportFormat* format = FindExportFormat(name);
        GDALDriver* driver = format ? ExportDriver(*format) : nullptr;
        if (driver == nullptr) continue;
        CPLStringList options = CreationOptionsFor(*format, 0, 0);
        const std::string file = folder + "/warm_up." + format->extension;
        GDALDataset& from = view ? *view : *source;
        // The routes the exports take: GeoTIFF through Create, PNG from memory.
        if (std::string_view(format->driver) == "GTiff") {
            WriteGeoTiff(*driver, file, from, options, true);
            continue;
        }
        GDALDatasetUniquePtr inMemory = ReadIntoMemory(from, 1u << 20);
        options.SetNameValue("QUIET_DELETE_ON_CREATE_COPY", "NO");
        GDALDatasetUniquePtr(driver->CreateCopy(file.c_str(), inMemory ? inMemory.get() : &from, FALSE,
                                                options.List(), nullptr, nullptr));
    }
    VSIRmdirRecursive(folder.c_str());
}

}  // namespace

void WarmUpExportThread() {
    EnsureGdalRegistered();
    // Some drivers fill parts of their metadata (creation option lists) on first use without a
    // guard between threads, so the first warm-up of the process runs alone; later ones, with
    // that metadata in place, run side by side.
    static std::mutex firstLock;
    static bool firstDone = false;
    std::unique_lock lock(firstLock);
    if (firstDone) lock.unlock();
    RunWarmUp();
    if (lock.owns_lock()) firstDone = true;
}
