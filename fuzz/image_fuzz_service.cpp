#include "image_fuzz_service.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <cpl_error.h>

#include "fuzz_service.h"
#include "host/core/zo_string.h"
#include "host/services/service_definitions.h"
#include "host/services/service_objects.h"
#include "support/docs_service.h"
#include "support/md_cube.h"
#include "support/raster_files.h"
#include "support/test_env.h"

namespace wcsfuzz {

namespace {

// An extension and the service object it answers for; the owner holds the extension.
struct ImageService {
    ComPtr<IUnknown> owner;
    ComPtr<IServerObject> serverObject;
    WCSImageServer* server = nullptr;
};

DerivedBandDefinition Derived(const char* function, int a, int b) {
    DerivedBandDefinition band;
    band.function = function;
    band.sources = {a, b};
    return band;
}

// Ends the process when the fixture cannot be made: a run over a broken fixture finds nothing.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "image fuzz service: %s\n", what.c_str());
    std::abort();
}

std::unique_ptr<ImageService> MakeService(const char16_t* name, const ImageServiceDefinition& definition) {
    CPLSetErrorHandler(CPLQuietErrorHandler);
    auto made = std::make_unique<ImageService>();
    const wcstest::Config config{
        {u"Name", name},
        {u"Title", u"Fuzzed image service"},
        {u"MaxImageWidth", u"256"},
        {u"MaxImageHeight", u"256"},
        {u"MaxInMemoryImageSize", u"1000000"},
    };
    made->server = wcstest::MakeServer<WCSImageServer>(config, &made->owner);
    const std::u16string physical = zo::String::FromUtf8(OutputDir().string());
    const std::u16string virtualDir = std::u16string(u"http://localhost/output/") + name + u"/";
    if (FAILED(CreateImageServerObject(name, definition, {physical, virtualDir}, made->serverObject.Out())))
        Fail("the service object cannot be made");
    made->server->m_serverObject = made->serverObject;
    made->server->m_imageServer = made->serverObject.As<IImageServer>();
    made->server->m_physicalOutputDir = physical;
    made->server->m_virtualOutputDir = virtualDir;
    if (FAILED(made->server->BuildCatalog()) || made->server->m_coverageCount < 1) Fail("no catalog");
    return made;
}

}  // namespace

WCSImageServer& SceneService() {
    static const std::unique_ptr<ImageService> service = [] {
        const std::filesystem::path data = wcstest::MakeTempDir("fuzz_scene");
        wcstest::RasterSpec scene;
        scene.name = "scene";
        scene.description = "Scene";
        scene.epsg = 31985;
        scene.width = 12;
        scene.height = 10;
        scene.bands = 6;
        scene.originX = 288776.3;
        scene.originY = 9112730.3;
        scene.cellX = scene.cellY = 28.5;
        ImageServiceDefinition image;
        image.name = "scene";
        image.description = "A scene with NDVI, a band ratio and a month of days";
        image.path = wcstest::WriteRaster(data, scene);
        image.templateCoverages = true;
        image.templates = {{"None", {}},
                           {"NDVI", {Derived("normalized_difference", 4, 3)}},
                           {"SWIR_ratio", {Derived("band_ratio", 5, 6)}}};
        image.views = {{"ndvi", {}, {}, "NDVI"}, {"natural", {}, {3, 2, 1}, ""}};
        image.hasTime = true;
        image.time = {36557.0, 36585.0, 1, 5, ""};  // 2000-02-01 to 2000-02-29, daily
        return MakeService(u"scene", image);
    }();
    return *service->server;
}

WCSImageServer& CubeService() {
    static const std::unique_ptr<ImageService> service = [] {
        const std::filesystem::path cube = wcstest::MakeTempDir("fuzz_cube") / "cube.nc";
        wcstest::MakeMdCube(cube);
        ImageServiceDefinition image;
        image.name = "cube";
        image.description = "Temperature and salinity by month and depth";
        image.multidimensional = cube;
        image.crs = "EPSG:4326";
        image.catalog.cubeSlices = true;
        return MakeService(u"cube", image);
    }();
    return *service->server;
}

}  // namespace wcsfuzz
