/*
 * Sets up the service that GetCoverage tests query and the tools to judge its answers. The
 * constructor writes each raster with a known pixel pattern, opens it through the host's raster
 * opener and adds it to the server's catalog. Kvp10 and Xml10 then run a 1.0.0 parser in a request
 * context of their own and return what it wrote. OpenedImage turns those bytes into a GDAL dataset
 * and ReadAll flattens it to doubles. Translate and Warp make the expected image in memory from
 * the same source file, and MaxDifference or MeanDifference compares the two.
 */
#include "coverage_fixture.h"

#include <cmath>
#include <limits>

#include <cpl_vsi.h>
#include <gdal_utils.h>

#include "getcoverage/getcoverage.h"
#include "host/core/class_ids.h"
#include "host/core/interfaces.h"
#include "host/core/zo_locale.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "protocol/kvp_list.h"
#include "support/raster_files.h"
#include "support/test_env.h"
#include "server/request_context.h"
#include "util/host_object.h"

namespace gctest {

// The remainder keeps values within 0 to 250, so they fit a Byte raster unchanged. Neighbouring
// columns, rows and bands get different values, which makes an image shifted by one cell visible.
// Band 2, row 10, column 4 gives 100 + 70 + 12 = 182; band 3, row 19, column 19 gives 340 % 251 =
// 89.
double PatternValue(int band, int row, int col) { return (band * 50 + row * 7 + col * 3) % 251; }

std::filesystem::path MakeRaster(const std::filesystem::path& folder, const RasterSpec& spec) {
    return wcstest::WriteRaster(folder, {.name = spec.name,
                                         .epsg = spec.epsg,
                                         .width = spec.width,
                                         .height = spec.height,
                                         .bands = spec.bands,
                                         .type = spec.type,
                                         .originX = spec.originX,
                                         .originY = spec.originY,
                                         .cellX = spec.cellX,
                                         .cellY = spec.cellY,
                                         .wkt = spec.wkt,
                                         .rotationX = spec.rotationX,
                                         .rotationY = spec.rotationY,
                                         .pixel = PatternValue});
}

CoverageService::CoverageService(const std::vector<RasterSpec>& rasters, WCSServer* server)
    : m_outputDir(wcstest::MakeTempDir("gc_output")) {
    const std::filesystem::path dataDir = wcstest::MakeTempDir("gc_data");
    m_server = server != nullptr ? server : new WCSServer();
    // The fixture takes over the server's first reference through its non-delegating unknown, also
    // for a server passed in by the caller. m_server stays a plain pointer that is valid as long
    // as m_owner holds on.
    m_owner = ComPtr<IUnknown>::Attach(m_server->NonDelegatingUnknown());
    ComPtr<IPropertySet> properties = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    // The property set is empty, so the folders, the coverage count and the numbering mode are set
    // on the members afterwards.
    m_server->Construct(properties.Get());
    m_server->m_physicalOutputDir = zo::String::FromUtf8(m_outputDir.string());
    m_server->m_virtualOutputDir = u"http://example.org/output/svc/";

    ComPtr<IRasterOpener> opener = CreateHostObject<IRasterOpener>(CLSID_RasterOpener);
    for (const auto& spec : rasters) {
        const std::filesystem::path path = MakeRaster(dataDir, spec);
        // The path is kept so that a test can make its expected image from the very file the
        // service reads.
        m_rasterPaths.push_back(path);
        zo::BString name(zo::String::FromUtf8(path.string()));
        ComPtr<IRasterDataset> dataset;
        ComPtr<IRaster> raster;
        // A raster enters the catalog only when each step succeeds; a failure raises no error
        // here. RasterPath(i) therefore belongs to coverage i + 1 only as long as every raster
        // opens.
        if (opener && SUCCEEDED(opener->Open(name.Get(), dataset.Out())) && dataset &&
            SUCCEEDED(dataset->CreateDefaultRaster(raster.Out())))
            m_server->AddCoverage(zo::String::FromUtf8(spec.name), u"", raster.Get());
    }
    // Taken after the loop, so it counts the coverages really added rather than the specs given.
    m_server->m_coverageCount = m_server->m_coverageSources.Count();
    m_server->m_numericCoverageIds = VARIANT_TRUE;
}

// The server is given up by releasing m_owner; m_server is not deleted separately.
CoverageService::~CoverageService() = default;

Answer CoverageService::Kvp10(const std::u16string& query) {
    LocaleC locale;
    RequestContext context(*m_server);
    Answer answer;
    answer.hr = ParseGetCoverage10Kvp(context, ParseKvp(query), answer.contentType);
    // Copied into a string of its own, because the context that holds the output ends with this
    // call.
    answer.bytes = std::string(context.Output().Contents());
    return answer;
}

Answer CoverageService::Xml10(const std::string& document) {
    LocaleC locale;
    RequestContext context(*m_server);
    Answer answer;
    ComPtr<IXmlTextStream> stream = CreateHostObject<IXmlTextStream>(CLSID_XmlTextStream);
    ComPtr<IXmlReader> reader = CreateHostObject<IXmlReader>(CLSID_XmlReader);
    zo::BString text(zo::String::FromUtf8(document));
    // The text has to be in the stream before the reader loads it. If a step fails, the answer
    // keeps its initial E_FAIL and empty bytes, and the parser is not run.
    if (!stream || !reader || FAILED(stream->put_Text(text.Get())) || FAILED(reader->Load(stream.Get())))
        return answer;
    answer.hr = ParseGetCoverage10Xml(context, reader.Get(), answer.contentType);
    answer.bytes = std::string(context.Output().Contents());
    return answer;
}

// Directory order is unspecified, so a caller should not rely on which file comes first.
// Subfolders are listed as entries but not entered.
std::vector<std::filesystem::path> CoverageService::OutputFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_outputDir)) files.push_back(entry.path());
    return files;
}

OpenedImage::OpenedImage(const std::string& bytes, const std::string& extension) : m_bytes(bytes) {
    // The running number gives each image its own name, so several can be open at once without
    // replacing each other's file.
    static int counter = 0;
    const std::string name = "gctest_" + std::to_string(++counter) + "." + extension;
    if (extension == "hdf") {
        m_path = (wcstest::ProcessTempDir() / name).string();
        VSILFILE* file = VSIFOpenL(m_path.c_str(), "wb");
        if (file != nullptr) {
            VSIFWriteL(m_bytes.data(), 1, m_bytes.size(), file);
            VSIFCloseL(file);
        }
    } else {
        m_path = "/vsimem/" + name;
        // FALSE leaves the buffer with the caller: GDAL reads straight from m_bytes. That member
        // therefore has to stay unchanged and outlive the dataset.
        VSILFILE* file = VSIFileFromMemBuffer(m_path.c_str(),
                                              reinterpret_cast<GByte*>(m_bytes.data()),
                                              static_cast<vsi_l_offset>(m_bytes.size()), FALSE);
        if (file != nullptr) VSIFCloseL(file);
    }
    // An image GDAL cannot open leaves the dataset null, which ReadAll accepts.
    m_dataset.reset(GDALDataset::Open(m_path.c_str(), GDAL_OF_RASTER));
}

OpenedImage::~OpenedImage() {
    // The dataset is closed first because it may still read from the file; after that the file can
    // be removed. VSIUnlink handles both the /vsimem/ name and the real path.
    m_dataset.reset();
    VSIUnlink(m_path.c_str());
}

// Returns an empty list for a null dataset or a failed read. The difference functions turn an
// empty list into infinity, so a read failure cannot pass as a match.
std::vector<double> ReadAll(GDALDataset* dataset) {
    std::vector<double> values;
    if (dataset == nullptr) return values;
    const int width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
    const int bands = dataset->GetRasterCount();
    // The cast comes first so that the product is computed in size_t and not in int.
    values.resize(static_cast<std::size_t>(width) * height * bands);
    // A null band list reads all bands, and zero spacings mean tightly packed values, one band
    // after the other. With a 20 x 20 raster of three bands, the third band starts at index 2 *
    // 400 = 800 of 1200.
    if (dataset->RasterIO(GF_Read, 0, 0, width, height, values.data(), width, height, GDT_Float64, bands,
                          nullptr, 0, 0, 0, nullptr) != CE_None)
        values.clear();
    return values;
}

namespace {

CPLStringList Arguments(const std::vector<std::string>& options) {
    CPLStringList list;
    for (const auto& option : options) list.AddString(option.c_str());
    return list;
}

}  // namespace

// Runs gdal_translate as a library call. The MEM format is appended to the caller's options, so
// the result needs no output file, and it outlives the source dataset closed on return.
GDALDatasetUniquePtr Translate(const std::filesystem::path& source, const std::vector<std::string>& options) {
    GDALDatasetUniquePtr input(GDALDataset::Open(source.c_str(), GDAL_OF_RASTER));
    CPLStringList arguments = Arguments(options);
    arguments.AddString("-of");
    arguments.AddString("MEM");
    GDALTranslateOptions* parsed = GDALTranslateOptionsNew(arguments.List(), nullptr);
    GDALDatasetH result = GDALTranslate("", GDALDataset::ToHandle(input.get()), parsed, nullptr);
    // The parsed options belong to this function and have their own release call.
    GDALTranslateOptionsFree(parsed);
    return GDALDatasetUniquePtr(GDALDataset::FromHandle(result));
}

GDALDatasetUniquePtr Warp(const std::filesystem::path& source, const std::vector<std::string>& options) {
    GDALDatasetUniquePtr input(GDALDataset::Open(source.c_str(), GDAL_OF_RASTER));
    CPLStringList arguments = Arguments(options);
    arguments.AddString("-of");
    arguments.AddString("MEM");
    GDALWarpAppOptions* parsed = GDALWarpAppOptionsNew(arguments.List(), nullptr);
    GDALDatasetH handle = GDALDataset::ToHandle(input.get());
    // No destination dataset is given, so GDAL creates one from the options; the source goes in as
    // an array of one handle.
    GDALDatasetH result = GDALWarp("", nullptr, 1, &handle, parsed, nullptr);
    GDALWarpAppOptionsFree(parsed);
    return GDALDatasetUniquePtr(GDALDataset::FromHandle(result));
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    // Infinity exceeds any finite tolerance, so lists of different length fail a comparison. Two
    // empty lists fail as well, since they would otherwise look like a perfect match.
    if (a.size() != b.size() || a.empty()) return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

}  // namespace gctest

namespace gctest {

// Weighs the error over all values where MaxDifference reports the worst one: differences of 0, 0,
// 4 and 0 give a mean of 1 but a maximum of 4. The same infinity rule applies, which also keeps
// the division from dividing by zero.
double MeanDifference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size() || a.empty()) return std::numeric_limits<double>::infinity();
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

}  // namespace gctest
