#pragma once
// A WCSImageServer over a fake image service, its catalog laid out as the catalog build lays it
// out for each way of publishing, asked through GetData as the host would.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/services/service_definitions.h"
#include "image_fakes.h"
#include "support/image_service_fakes.h"
#include "sources/wcs_image_server.h"
#include "support/docs_service.h"
#include "support/golden_file.h"

namespace imagedocs {

using wcstest::Config;
using wcstest::RasterSpec;
using wcstest::Response;

// The grid of a service published as the one coverage it renders itself.
struct ServiceGrid {
    std::u16string name = u"landsat scene";
    std::u16string description = u"Landsat 7 & friends";
    int epsg = 31985;
    double xmin = 288776.3, ymin = 9110728.8, xmax = 290771.9, ymax = 9112730.3;
    double cell = 28.5;
    double cellY = 0;  // 0: the same as cell
    LONG bands = 6;
    LONG pixelType = 3;
    std::u16string formats = u"GeoTIFF;HDF;JPEG;JPEG2000;PNG";
    // The view the catalog is built for.
    std::u16string viewId = u"natural";
};

// Six Byte bands in UTM 25S, as the sample scene.
RasterSpec LandsatRaster();

// Title, abstract and OnlineResource of the documents.
Config ImageConfig();

class ImageDocsService {
  public:
    // Over the fake service, until UseHostService.
    explicit ImageDocsService(const Config& config = ImageConfig());
    ~ImageDocsService();
    ImageDocsService(const ImageDocsService&) = delete;
    ImageDocsService& operator=(const ImageDocsService&) = delete;

    WCSImageServer& Server() { return *m_server; }
    fakes::ImageService& Service() { return *m_service; }

    // The one coverage of the service itself over the grid, snapped as the build snaps it.
    void PublishServiceGrid(const ServiceGrid& grid);
    // The raster as the service's dataset, followed by one coverage per template (the service
    // names them; "None" publishes none).
    void PublishDataset(const RasterSpec& raster, const std::vector<std::u16string>& templates = {});

    // As the catalog build publishes the host service: with a view, the one coverage the
    // service renders (its grid, band count and pixel type from the service information, an
    // elevation service's fixed-point integers as floats); without, its raster dataset and one
    // coverage per published template.
    void PublishHostService(std::u16string_view viewId);
    // The host's image service of definition in place of the fake one, its relative paths in
    // DataDir(), where the caller has written its rasters.
    void UseHostService(const ImageServiceDefinition& definition);

    // The folder the caller writes the service's rasters into.
    const std::filesystem::path& DataDir() const { return m_dataDir; }

    Response Ask(std::string_view request) { return wcstest::AskServer(*m_server, request); }

  private:
    void Construct(const Config& config);
    void UseServerObject(ComPtr<IServerObject> serverObject);
    void AppendTemplateCoverages(const std::vector<std::u16string>& templates);
    void PublishDatasetCoverages();
    void FinishBuild();

    WCSImageServer* m_server = nullptr;
    ComPtr<IUnknown> m_owner;
    fakes::ImageService* m_service = nullptr;
    ComPtr<IServerObject> m_serviceOwner;
    std::filesystem::path m_dataDir;
};

// Compares text with tests/golden/image/<name>; WCS_UPDATE_GOLDEN=1 rewrites it.
inline void ExpectGolden(const std::string& name, const std::string& text) {
    wcstest::ExpectGolden("image", name, text);
}

}  // namespace imagedocs
