#pragma once
// The rasters behind an image service: its source (a dataset, or a mosaic of files built as a
// virtual dataset, with the configured reference system), and one virtual raster of derived
// bands per processing template. Each image service object has its own, so its GDAL handles
// are used by one thread at a time.

#include <gdal_priv.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/types.h"
#include "host/services/service_definitions.h"

struct ImageBandFacts {
    std::optional<double> noData;
    std::string description;
};

// What a raster of the service is: its grid, reference system, sample type and bands.
struct ImageRasterFacts {
    int width = 0;
    int height = 0;
    std::array<double, 6> geoTransform{};
    std::string wkt;  // empty when the raster has no reference system
    GDALDataType type = GDT_Unknown;
    std::vector<ImageBandFacts> bands;
};

struct TemplateRaster {
    std::string name;  // as configured
    GDALDatasetUniquePtr dataset;
    ImageRasterFacts facts;
};

class ImageSource {
  public:
    ImageSource() = default;
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;
    ~ImageSource();

    // Opens the source and builds the templates; E_INVALIDARG with problem set when the source
    // cannot be opened or a template cannot be made of it.
    static HRESULT Open(const ImageServiceDefinition& definition, std::unique_ptr<ImageSource>& source,
                        std::string& problem);

    // The GDAL dataset name of the source (the file, or the virtual dataset in memory).
    const std::string& DatasetName() const { return m_datasetName; }
    bool IsFileBased() const { return m_ownedFiles.empty(); }
    GDALDataset& Dataset() const { return *m_dataset; }
    const ImageRasterFacts& Facts() const { return m_facts; }
    // The template of that name (compared without regard to case); null for any other name.
    const TemplateRaster* FindTemplate(std::u16string_view name) const;

  private:
    HRESULT BuildTemplate(const ProcessingTemplateDefinition& definition, std::string& problem);

    std::vector<std::string> m_ownedFiles;  // virtual datasets in memory, removed at the end
    std::string m_datasetName;
    GDALDatasetUniquePtr m_dataset;
    ImageRasterFacts m_facts;
    std::vector<TemplateRaster> m_templates;
};

// The facts of an open dataset.
ImageRasterFacts ReadRasterFacts(GDALDataset& dataset);
