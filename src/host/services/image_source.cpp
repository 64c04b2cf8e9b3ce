/*
 * Opens the raster behind an image service and prepares its processing templates as virtual
 * datasets. ImageSource::Open may first wrap the source twice, as a mosaic of members and then
 * with an assigned reference system, each written as an in-memory file that the object owns. It
 * then records the raster's facts, and BuildTemplate relies on these and on the final dataset name
 * to write XML whose bands call pixel functions. No pixels are copied: each layer refers to the
 * one below by name, so the lower layers must exist as long as the upper ones.
 */
#include "host/services/image_source.h"

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_utils.h>

#include <atomic>
#include <cstdio>

#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "host/raster/gdal_support.h"
#include "host/services/image_pixel_functions.h"

namespace {

// Shared by all sources in the process; the atomic increment keeps names distinct when several are
// opened at once.
std::atomic<unsigned> g_sourceCounter{0};

// The first two calls, for a mosaic and then a reference system, give
// /vsimem/wcshost-image-0-mosaic.vrt and /vsimem/wcshost-image-1-crs.vrt.
std::string NewMemoryName(const char* kind) {
    return "/vsimem/wcshost-image-" + std::to_string(g_sourceCounter++) + "-" + kind + ".vrt";
}

std::string XmlText(const std::string& text) {
    // Length -1 takes the text up to its terminating null. The result belongs to CPL and must go
    // back through CPLFree, which accepts null.
    char* escaped = CPLEscapeString(text.c_str(), -1, CPLES_XML);
    std::string result = escaped ? escaped : "";
    CPLFree(escaped);
    return result;
}

std::string Number(double value) {
    char buffer[40];
    // Seventeen significant digits bring a double back exactly when the XML is parsed: 0.1 is
    // written as 0.10000000000000001. The longest result, with sign, point and exponent, is 24
    // characters and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Writes a virtual dataset over the members into name; false when a member cannot be read.
bool BuildMosaic(const std::string& name, const std::vector<std::filesystem::path>& members,
                 std::string& problem) {
    std::vector<std::string> files;
    for (const auto& member : members) {
        // Each member is opened once only to prove that it can be read, because GDALBuildVRT by
        // default skips an unreadable member with a warning and would leave a hole in the mosaic.
        // The handle closes at the end of each pass.
        GDALDatasetUniquePtr opened(GDALDataset::Open(member.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!opened) {
            problem = "mosaic member " + member.string() + " cannot be opened";
            return false;
        }
        files.push_back(member.string());
    }
    // Filled only after files is complete, since growing that vector could move the strings and
    // leave these pointers dangling.
    std::vector<const char*> pointers;
    for (const auto& file : files) pointers.push_back(file.c_str());
    // Members are placed as they are: an alpha or mask band of a member masks nothing, so every
    // band keeps its values.
    const char* arguments[] = {"-ignore_srcmaskband", nullptr};
    GDALBuildVRTOptions* options = GDALBuildVRTOptionsNew(const_cast<char**>(arguments), nullptr);
    if (options == nullptr) {
        problem = "the mosaic cannot be built from its members";
        return false;
    }
    int usageError = 0;
    GDALDatasetH mosaic = GDALBuildVRT(name.c_str(), static_cast<int>(pointers.size()), nullptr,
                                       pointers.data(), options, &usageError);
    GDALBuildVRTOptionsFree(options);
    if (mosaic == nullptr) {
        problem = "the mosaic cannot be built from its members";
        return false;
    }
    GDALClose(mosaic);  // writes the virtual dataset
    return true;
}

// Writes a virtual dataset over source with the reference system crs into name.
bool AssignReference(const std::string& name, const std::string& source, const std::string& crs,
                     std::string& problem) {
    GDALDatasetUniquePtr opened(GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!opened) {
        problem = "source " + source + " cannot be opened";
        return false;
    }
    // -a_srs replaces the reference system without reprojecting, so pixels and georeferencing
    // coordinates stay as they are. The VRT output only describes source, which must therefore
    // remain available under the same name.
    const char* arguments[] = {"-of", "VRT", "-a_srs", crs.c_str(), nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(arguments), nullptr);
    if (options == nullptr) {
        problem = "reference system " + crs + " cannot be used";
        return false;
    }
    int usageError = 0;
    GDALDatasetH assigned = GDALTranslate(name.c_str(), GDALDataset::ToHandle(opened.get()), options, &usageError);
    GDALTranslateOptionsFree(options);
    if (assigned == nullptr) {
        problem = "reference system " + crs + " cannot be used";
        return false;
    }
    // Closing flushes the virtual dataset to its name, so the caller can open it afterwards. The
    // source handle is still open here and closes on return.
    GDALClose(assigned);
    return true;
}

}  // namespace

ImageRasterFacts ReadRasterFacts(GDALDataset& dataset) {
    ImageRasterFacts facts;
    facts.width = dataset.GetRasterXSize();
    facts.height = dataset.GetRasterYSize();
    // Without a geotransform, coordinates are simply pixel positions: column 5, row 7 maps to x 5,
    // y 7.
    if (dataset.GetGeoTransform(facts.geoTransform.data()) != CE_None)
        facts.geoTransform = {0, 1, 0, 0, 0, 1};
    // The WKT stays empty when the dataset has no reference system or the export fails;
    // BuildTemplate then leaves out the SRS element.
    if (const OGRSpatialReference* reference = dataset.GetSpatialRef()) {
        char* wkt = nullptr;
        const char* options[] = {"FORMAT=WKT2_2019", nullptr};
        if (reference->exportToWkt(&wkt, options) == OGRERR_NONE && wkt != nullptr) facts.wkt = wkt;
        CPLFree(wkt);
    }
    // GDAL numbers bands from 1 while facts.bands starts at 0, so band 3 is stored at index 2. The
    // raster's type is taken from band 1 alone.
    for (int number = 1; number <= dataset.GetRasterCount(); ++number) {
        GDALRasterBand* band = dataset.GetRasterBand(number);
        ImageBandFacts bandFacts;
        int hasNoData = FALSE;
        const double noData = band->GetNoDataValue(&hasNoData);
        if (hasNoData) bandFacts.noData = noData;
        bandFacts.description = band->GetDescription();
        facts.bands.push_back(std::move(bandFacts));
        if (number == 1) facts.type = band->GetRasterDataType();
    }
    return facts;
}

ImageSource::~ImageSource() {
    // Order matters: templates read from the source dataset, and that may read from the in-memory
    // files, so the readers close before the files are removed.
    m_templates.clear();
    m_dataset.reset();
    for (const auto& file : m_ownedFiles) VSIUnlink(file.c_str());
}

HRESULT ImageSource::Open(const ImageServiceDefinition& definition, std::unique_ptr<ImageSource>& source,
                          std::string& problem) {
    // Template bands name these pixel functions, so this comes before any template is built.
    EnsureImagePixelFunctions();
    GdalErrorCapture errors;
    auto made = std::make_unique<ImageSource>();
    std::string name = definition.path.string();
    if (!definition.mosaic.empty()) {
        name = NewMemoryName("mosaic");
        // Recorded before the file is written, so when a later step fails the destructor of made
        // still removes whatever exists. VSIUnlink on a name that was never created does no harm.
        made->m_ownedFiles.push_back(name);
        if (!BuildMosaic(name, definition.mosaic, problem)) return E_INVALIDARG;
    }
    // Applied on top of the mosaic if there is one: name then moves from the mosaic file to the
    // one with the reference system, and both stay owned because the second reads the first.
    if (!definition.crs.empty()) {
        const std::string assigned = NewMemoryName("crs");
        made->m_ownedFiles.push_back(assigned);
        if (!AssignReference(assigned, name, definition.crs, problem)) return E_INVALIDARG;
        name = assigned;
    }
    made->m_datasetName = name;
    made->m_dataset.reset(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!made->m_dataset || made->m_dataset->GetRasterCount() == 0) {
        problem = "source " + (definition.mosaic.empty() ? name : std::string("mosaic")) + " cannot be opened";
        return E_INVALIDARG;
    }
    made->m_facts = ReadRasterFacts(*made->m_dataset);
    for (const auto& processingTemplate : definition.templates) {
        // A "None" entry without bands stands for the unprocessed source and gets no raster, so
        // FindTemplate returns null for it. A "None" with bands is built like any other.
        if (EqualsIgnoreAsciiCase("None", processingTemplate.name) && processingTemplate.bands.empty()) continue;
        const HRESULT hr = made->BuildTemplate(processingTemplate, problem);
        if (FAILED(hr)) return hr;
    }
    // The caller's pointer changes only here, so a failed open leaves it as it was.
    source = std::move(made);
    return S_OK;
}

// Needs m_facts and m_datasetName, which Open sets first. The template gets the same size,
// georeferencing and reference system as the source, so both share one pixel grid. Everything is
// checked while the XML is assembled, and m_templates grows only once the dataset has opened.
HRESULT ImageSource::BuildTemplate(const ProcessingTemplateDefinition& definition, std::string& problem) {
    const std::string where = "processing template " + definition.name;
    if (definition.bands.empty()) {
        problem = where + " has no output band";
        return E_INVALIDARG;
    }
    const auto& gt = m_facts.geoTransform;
    std::string xml = "<VRTDataset rasterXSize=\"" + std::to_string(m_facts.width) + "\" rasterYSize=\"" +
                      std::to_string(m_facts.height) + "\">\n";
    if (!m_facts.wkt.empty()) xml += "  <SRS>" + XmlText(m_facts.wkt) + "</SRS>\n";
    xml += "  <GeoTransform>" + Number(gt[0]) + ", " + Number(gt[1]) + ", " + Number(gt[2]) + ", " +
           Number(gt[3]) + ", " + Number(gt[4]) + ", " + Number(gt[5]) + "</GeoTransform>\n";
    int number = 0;
    for (const auto& band : definition.bands) {
        ++number;
        const std::string function = GdalPixelFunctionName(band.function);
        if (function.empty()) {
            problem = where + ": unknown function \"" + band.function + "\"";
            return E_INVALIDARG;
        }
        // The function name is known to be valid by now, so the count compared here belongs to a
        // real function.
        if (static_cast<int>(band.sources.size()) != PixelFunctionSourceCount(band.function)) {
            problem = where + ": function " + band.function + " takes " +
                      std::to_string(PixelFunctionSourceCount(band.function)) + " source bands";
            return E_INVALIDARG;
        }
        const GDALDataType type = GDALGetDataTypeByName(band.type.c_str());
        if (type == GDT_Unknown || GDALDataTypeIsComplex(type)) {
            problem = where + ": unknown output type \"" + band.type + "\"";
            return E_INVALIDARG;
        }
        // One pixel type describes a template's output, so its bands share it.
        if (band.type != definition.bands.front().type) {
            problem = where + ": its output bands have different types";
            return E_INVALIDARG;
        }
        std::optional<double> sourceNoData;
        for (int sourceBand : band.sources) {
            // Checked before the number is used as an index: with three source bands, 1 to 3 pass,
            // and 3 reads facts index 2.
            if (sourceBand < 1 || sourceBand > static_cast<int>(m_facts.bands.size())) {
                problem = where + ": source band " + std::to_string(sourceBand) + " is not a band of the source";
                return E_INVALIDARG;
            }
            if (m_facts.bands[static_cast<size_t>(sourceBand - 1)].noData)
                sourceNoData = m_facts.bands[static_cast<size_t>(sourceBand - 1)].noData;
        }
        xml += "  <VRTRasterBand dataType=\"" + std::string(GDALGetDataTypeName(type)) + "\" band=\"" +
               std::to_string(number) + "\" subClass=\"VRTDerivedRasterBand\">\n";
        // A single band carries the template's name alone; two bands of a template named Veg
        // become Veg_1 and Veg_2.
        xml += "    <Description>" + XmlText(definition.bands.size() == 1 ? definition.name
                                                                        : definition.name + "_" + std::to_string(number)) +
               "</Description>\n";
        xml += "    <NoDataValue>" + Number(band.noData) + "</NoDataValue>\n";
        xml += "    <PixelFunctionType>" + function + "</PixelFunctionType>\n";
        // Left out when no source band has a no-data value, so the function receives no such
        // argument.
        if (sourceNoData) xml += "    <PixelFunctionArguments source_nodata=\"" + Number(*sourceNoData) + "\"/>\n";
        // Sources reach the pixel function as doubles, whatever their stored type; the result is
        // converted to the band's own type afterwards.
        xml += "    <SourceTransferType>Float64</SourceTransferType>\n";
        for (int sourceBand : band.sources) {
            // The name is used as it stands, because XML opened from a string has no folder of its
            // own to be relative to.
            xml += "    <SimpleSource>\n      <SourceFilename relativeToVRT=\"0\">" + XmlText(m_datasetName) +
                   "</SourceFilename>\n      <SourceBand>" + std::to_string(sourceBand) + "</SourceBand>\n";
            xml += "    </SimpleSource>\n";
        }
        xml += "  </VRTRasterBand>\n";
    }
    xml += "</VRTDataset>\n";
    TemplateRaster raster;
    raster.name = definition.name;
    // The VRT driver accepts the XML itself in place of a file name, so a template needs no
    // in-memory file and adds nothing to m_ownedFiles.
    raster.dataset.reset(GDALDataset::Open(xml.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!raster.dataset) {
        problem = where + " cannot be made of the source";
        return E_INVALIDARG;
    }
    raster.facts = ReadRasterFacts(*raster.dataset);
    m_templates.push_back(std::move(raster));
    return S_OK;
}

// Matches without regard to ASCII case, and the first of two equal names wins. The pointer refers
// into m_templates, so it is valid only while that vector is unchanged and this object lives.
const TemplateRaster* ImageSource::FindTemplate(std::u16string_view name) const {
    for (const auto& raster : m_templates)
        if (EqualsIgnoreAsciiCase(name, Utf8ToUtf16(raster.name))) return &raster;
    return nullptr;
}
