#pragma once
// A WCSImageServer attached to a fake image service over a small GeoTIFF.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/com/utf.h"
#include "host/geometry/interfaces.h"
#include "map_service_fakes.h"
#include "support/image_service_fakes.h"
#include "raster_fixtures.h"
#include "sources/wcs_image_server.h"
#include "support/test_env.h"
#include "util/text_escape.h"

class ImageServerTest : public testing::Test {
protected:
    // A three-band byte scene in UTM 33N, 11 x 6 cells of 10 m from (500000, 4000052) down.
    fakes::ImageServiceSpec SceneSpec() {
        RasterSpec raster;
        raster.bands = 3;
        raster.width = 11;
        raster.height = 6;
        raster.epsg = 32633;
        raster.originX = 500000;
        raster.originY = 4000052;
        raster.cellSize = 10;
        return SpecOver(raster);
    }
    fakes::ImageServiceSpec SpecOver(const RasterSpec& raster) {
        fakes::ImageServiceSpec spec;
        ComPtr<IRasterDataset> dataset = OpenDataset(WriteRaster(m_dir / ("scene" + std::to_string(++m_files) + ".tif"), raster));
        dataset->get_SpatialReference(spec.reference.Out());
        spec.dataSource = dataset.As<IUnknown>();
        spec.bands = raster.bands;
        return spec;
    }
    static ComPtr<ISpatialReference> Epsg(LONG code) {
        ComPtr<ISpatialReference> reference;
        CreateSpatialReferenceByCode(code, reference.Out());
        return reference;
    }

    void Attach(fakes::ImageServiceSpec spec) {
        spec.physicalOutputDir = Utf8ToUtf16(m_outputDir.string());
        service = MakeComObject<fakes::ImageService>(std::move(spec));
        ComPtr<IServerObject> serverObject = fakes::AsServerObject(service);
        ASSERT_EQ(server->Attach(MakeComObject<fakes::ServerObjectHelper>(serverObject).As<IServerObjectHelper>().Get()),
                  S_OK);
        server->Activate();
    }
    HRESULT Build(std::u16string_view viewId = {}) {
        server->m_viewId.Assign(viewId);
        return server->BuildCatalog();
    }
    std::u16string Text(const BaseArray<BSTR>& list, LONG index) { return std::u16string(BstrView(list[index])); }

    std::filesystem::path m_dir = wcstest::MakeTempDir("image-server");
    std::filesystem::path m_outputDir = wcstest::MakeTempDir("image-output");
    int m_files = 0;
    ComPtr<fakes::ImageService> service;
    ComPtr<WCSImageServer> server = MakeComObject<WCSImageServer>();
};
