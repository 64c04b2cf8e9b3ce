// The image service object over real GDAL rasters: its information, views and data source, and
// its renderings compared with GDAL's own reads and warps of the same request.
#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "documents/temporal_fragment.h"
#include "host/com/safearray.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "host/services/service_objects.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "host/workspace/interfaces.h"
#include "support/image_rasters.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The grid is north-up: kX0 and kY0 are the upper left corner and rows count downwards, so row y
// of the scene spans kY0 - (y + 1) * kCell to kY0 - y * kCell. The extents in the tests below are
// built from this rule, with ymin taken from the last row.
constexpr int kWidth = wcstest::kSceneWidth;
constexpr int kHeight = wcstest::kSceneHeight;
constexpr double kX0 = wcstest::kSceneX0, kY0 = wcstest::kSceneY0, kCell = wcstest::kSceneCell;

using wcstest::SceneValue;

// The texts of a list the service hands out; empty for none.
std::vector<std::string> Names(IStringList* list) {
    std::vector<std::string> names;
    LONG count = 0;
    // A missing list and a failed count both come back as an empty vector, so a comparison with
    // expected names fails with a readable difference instead of a crash.
    if (list == nullptr || FAILED(list->get_Count(&count))) return names;
    for (LONG i = 0; i < count; ++i) {
        zo::BString name;
        list->get_Element(i, name.Out());
        names.push_back(name.ToUtf8());
    }
    return names;
}

// Copies the content out, so the caller may destroy the array right afterwards. The element count
// of the first dimension is taken as the byte count, which holds for a one-dimensional array of
// one-byte elements.
std::vector<GByte> BytesOf(SAFEARRAY* array) {
    if (array == nullptr) return {};
    const auto* data = static_cast<const GByte*>(array->pvData);
    return {data, data + array->rgsabound[0].cElements};
}

// The request properties a test sets; bands are zero-based ids.
struct RequestSpec {
    // Tests fill this struct by position, so a field inserted or moved here silently changes the
    // meaning of their initializers. The fields up to height have no defaults of their own; those
    // after it do, so a test can stop at height.
    double xmin, ymin, xmax, ymax;
    int epsg;
    LONG width, height;
    std::u16string format = u"none";
    // Empty means that the request carries no band list at all, which asks for all the bands in
    // their own order.
    std::vector<LONG> bands = {};
    // The codes used here are 0, 1 and 2, compared below with gdalwarp's near, bilinear and cubic;
    // 7 serves as an unknown one.
    LONG interpolation = 0;
    std::u16string processingTemplate = {};
};

// Builds the request object through the same class factory and setters a client would use. Only
// the creation of the request is checked; the results of the setters are dropped, so a value a
// setter turned down would show up in the outcome of the export.
ComPtr<IImageRequest> MakeRequest(const RequestSpec& spec) {
    ComPtr<IImageRequest> request;
    EXPECT_EQ(ZoCreateInstance(CLSID_ImageRequest, IImageRequest::Iid, request.OutVoid()), S_OK);
    ComPtr<ISpatialReference> reference;
    CreateSpatialReferenceByCode(spec.epsg, reference.Out());
    ComPtr<IEnvelope> extent;
    CreateEnvelope(spec.xmin, spec.ymin, spec.xmax, spec.ymax, reference.Get(), extent.Out());
    // The list object is attached only when there are ids, so the default case tests a request
    // without band ids and not one with an empty list.
    if (!spec.bands.empty()) {
        ComPtr<ILongList> ids;
        ZoCreateInstance(CLSID_LongList, ILongList::Iid, ids.OutVoid());
        for (LONG id : spec.bands) ids->Add(id);
        request->putref_BandIds(ids.Get());
    }
    request->putref_Extent(extent.Get());
    // The same reference system goes on the extent and on the output. The output grid is therefore
    // the extent divided by the size: a width of 600 units over 20 columns gives cells of 30.
    request->putref_SpatialReference(reference.Get());
    request->put_Width(spec.width);
    request->put_Height(spec.height);
    request->put_Interpolation(spec.interpolation);
    zo::BString format(spec.format);
    request->put_FormatName(format.Get());
    // Without a name no template object is set, which leaves the choice to the view selected on
    // the service object.
    if (!spec.processingTemplate.empty()) {
        ComPtr<IProcessingTemplate> processingTemplate;
        ZoCreateInstance(CLSID_ProcessingTemplate, IProcessingTemplate::Iid, processingTemplate.OutVoid());
        zo::BString name(spec.processingTemplate);
        processingTemplate->put_Name(name.Get());
        request->putref_ProcessingTemplate(processingTemplate.Get());
    }
    return request;
}

// What gdalwarp makes of the whole file for the request, read band-interleaved by pixel
// with the bands in the request's order.
std::vector<GByte> GdalWarpPixels(const fs::path& file, const RequestSpec& spec, const char* resampling) {
    GDALDatasetUniquePtr source(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER));
    // The texts are kept in an array because the argument list below holds bare pointers into
    // them. std::to_string writes six decimals, enough for the coordinates in use such as 15.0155;
    // a finer extent would be rounded here and no longer match the request.
    const std::string numbers[] = {std::to_string(spec.xmin),  std::to_string(spec.ymin),  std::to_string(spec.xmax),
                                   std::to_string(spec.ymax),  std::to_string(spec.width), std::to_string(spec.height),
                                   "EPSG:" + std::to_string(spec.epsg)};
    // The option -nosrcalpha makes the warp treat a source band marked as alpha like an ordinary
    // band, so that it is resampled as data and does not mask the others. The closing null pointer
    // ends the list for the option parser.
    const char* arguments[] = {"-of", "MEM", "-nosrcalpha", "-r", resampling, "-t_srs", numbers[6].c_str(), "-te",
                               numbers[0].c_str(), numbers[1].c_str(), numbers[2].c_str(), numbers[3].c_str(), "-ts",
                               numbers[4].c_str(), numbers[5].c_str(), nullptr};
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(arguments), nullptr);
    GDALDatasetH handle = GDALDataset::ToHandle(source.get());
    // The MEM format keeps the result in memory, so the destination name stays empty and no file
    // has to be removed. The source dataset has to stay open until the warp is done.
    GDALDatasetUniquePtr warped(GDALDataset::FromHandle(GDALWarp("", nullptr, 1, &handle, options, nullptr)));
    GDALWarpAppOptionsFree(options);
    std::vector<int> bands;
    // Request ids count from zero and GDAL bands from one: ids {2, 1} read bands 3 and 2, in that
    // order.
    for (LONG id : spec.bands) bands.push_back(static_cast<int>(id) + 1);
    if (bands.empty())
        for (int b = 1; b <= warped->GetRasterCount(); ++b) bands.push_back(b);
    std::vector<GByte> pixels(static_cast<size_t>(spec.width * spec.height) * bands.size());
    const int count = static_cast<int>(bands.size());
    // The spacings interleave the bands by pixel. With 25 columns and 2 bands, a pixel starts 2
    // bytes after its neighbour, a row 50 bytes after the one above, and the second band 1 byte
    // after the first.
    EXPECT_EQ(warped->RasterIO(GF_Read, 0, 0, spec.width, spec.height, pixels.data(), spec.width, spec.height,
                               GDT_Byte, count, bands.data(), count, static_cast<GSpacing>(count) * spec.width, 1,
                               nullptr),
              CE_None);
    return pixels;
}

// Accepts any failure code, for cases where the kind of failure is not part of the contract; the
// tests of refused requests compare with E_INVALIDARG instead. It names the fixture's protected
// helper, so it works only inside the fixture's tests.
#define EXPECT_FAILED_EXPORT(serverObject, spec) EXPECT_TRUE(FAILED(ImageServiceTest::Export(serverObject, spec, nullptr)))

// Holds a definition that a test may change before it calls Make; the helpers then drive the
// resulting object through its public interfaces. GoogleTest builds a new fixture for each test,
// so changes to the definition do not reach other tests.
class ImageServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = wcstest::MakeTempDir("image");
        scene = folder / "scene.tif";
        wcstest::MakeScene(scene);
        definition.description = "Four bands";
        definition.path = scene;
        // Band numbers in a definition count from one, unlike the zero-based ids of a request.
        // Their order matters: {4, 3} gives (b4 - b3) / (b4 + b3) here and b4 / b3 in the ratio
        // below. The last value is the no-data value of the output.
        ProcessingTemplateDefinition ndvi{"NDVI", {{"normalized_difference", {4, 3}, "Float32", -9999}}};
        ProcessingTemplateDefinition ratio{"Ratio", {{"band_ratio", {4, 3}, "Float32", -1}}};
        // "None" has no outputs and stands for the service's unchanged bands, yet it is listed
        // among the templates like the others.
        definition.templates = {{"None", {}}, ndvi, ratio};
        definition.templateCoverages = true;
        // A view is a name, an extent, one-based bands and a template name. "ndvi" sets just the
        // template; "north" keeps the upper ten rows over the full width and puts band 3 before
        // band 1.
        definition.views = {{"ndvi", {}, {}, "NDVI"},
                            {"north", {kX0, kY0 - 10 * kCell, kX0 + kWidth * kCell, kY0}, {3, 1}, ""}};
        output = {u"/out/img", u"/output/img"};
    }

    // Creates a service object from the definition as it stands at the call. With a failure code
    // as the expectation the returned pointer should be null, which the test of refused
    // definitions checks.
    ComPtr<IServerObject> Make(HRESULT expected = S_OK) {
        ComPtr<IServerObject> serverObject;
        EXPECT_EQ(CreateImageServerObject(u"scene", definition, output, serverObject.Out()), expected);
        return serverObject;
    }

    // Runs one export and returns its result code. Pass a null vector when just the code matters.
    // It is static so that tests can use it with several service objects side by side.
    static HRESULT Export(IServerObject* serverObject, const RequestSpec& spec, std::vector<GByte>* bytes) {
        ComPtr<IImageServiceExport> exporter = ComPtr<IServerObject>(serverObject).As<IImageServiceExport>();
        SAFEARRAY* array = nullptr;
        const HRESULT hr = exporter->ExportImage(MakeRequest(spec).Get(), &array);
        if (bytes) *bytes = BytesOf(array);
        // A failed export must leave the output pointer null; otherwise a caller that looks only
        // at the code would leak the array.
        if (FAILED(hr)) {
            EXPECT_EQ(array, nullptr);
        }
        // The array belongs to the caller. It is freed after BytesOf has copied it, and also when
        // the caller asked for no bytes.
        if (array) SafeArrayDestroy(array);
        return hr;
    }

    // Asks the service for its information anew at each call. Tests rely on this after SelectView
    // or a change of the source file, where information fetched earlier might describe the former
    // state.
    static ComPtr<IImageServiceDescription> Info(IServerObject* serverObject) {
        ComPtr<IImageServiceInfoSource> source = ComPtr<IServerObject>(serverObject).As<IImageServiceInfoSource>();
        ComPtr<IImageServiceInfo> info;
        EXPECT_EQ(source->GetServiceInfo(info.Out()), S_OK);
        return info.As<IImageServiceDescription>();
    }

    fs::path folder;
    fs::path scene;
    ImageServiceDefinition definition;
    OutputDirectories output;
};

TEST_F(ImageServiceTest, DescribesTheSourceWithItsTemplatesAndNoRemoteSource) {
    ComPtr<IServerObject> serverObject = Make();
    ASSERT_TRUE(serverObject);
    EXPECT_TRUE(serverObject.As<IImageServer>());
    EXPECT_TRUE(serverObject.As<IImageServiceOutputConfig>());

    ComPtr<IImageServiceDescription> info = Info(serverObject.Get());
    zo::BString name, description;
    info->get_Name(name.Out());
    info->get_Description(description.Out());
    EXPECT_EQ(name.ToUtf8(), "scene");  // the configuration name when no service name is set
    EXPECT_EQ(description.ToUtf8(), "Four bands");
    ComPtr<ISpatialReference> reference;
    ASSERT_EQ(info->get_SpatialReference(reference.Out()), S_OK);
    LONG code = 0;
    reference->get_FactoryCode(&code);
    EXPECT_EQ(code, 32633);
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(info->get_Extent(extent.Out()), S_OK);
    double xmin, ymin, xmax, ymax;
    extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    EXPECT_DOUBLE_EQ(xmin, kX0);
    // The lower edge lies kHeight rows below the origin, since the origin is the top of the
    // raster.
    EXPECT_DOUBLE_EQ(ymin, kY0 - kHeight * kCell);
    EXPECT_DOUBLE_EQ(xmax, kX0 + kWidth * kCell);
    EXPECT_DOUBLE_EQ(ymax, kY0);
    double cellX = 0, cellY = 0;
    info->get_CellSize(&cellX, &cellY);
    EXPECT_DOUBLE_EQ(cellX, kCell);
    EXPECT_DOUBLE_EQ(cellY, kCell);
    // The data type starts at -1, so a getter that succeeds without writing anything does not pass
    // for a generic service.
    LONG bands = 0, pixelType = 0, dataType = -1;
    info->get_BandCount(&bands);
    info->get_PixelType(&pixelType);
    info->get_DataType(&dataType);
    EXPECT_EQ(bands, 4);
    EXPECT_EQ(pixelType, PT_UCHAR);
    EXPECT_EQ(dataType, kImageDataGeneric);

    ComPtr<IImageServiceExtendedInfo> extended = info.As<IImageServiceExtendedInfo>();
    VARIANT_BOOL templateCoverages = VARIANT_FALSE;
    extended->get_TemplateCoverages(&templateCoverages);
    EXPECT_EQ(templateCoverages, VARIANT_TRUE);
    ComPtr<IStringList> templates;
    extended->get_ProcessingTemplates(templates.Out());
    EXPECT_EQ(Names(templates.Get()), (std::vector<std::string>{"None", "NDVI", "Ratio"}));
    // Starts as true because false is expected: an untouched output fails the check.
    VARIANT_BOOL hasTime = VARIANT_TRUE;
    info.As<IImageServiceInfo>()->get_HasTime(&hasTime);
    EXPECT_EQ(hasTime, VARIANT_FALSE);

    // The data source is the dataset for the catalog, never of the remote kind.
    ComPtr<IUnknown> source;
    ASSERT_EQ(serverObject.As<IImageServiceData>()->get_DataSource(source.Out()), S_OK);
    EXPECT_TRUE(source.As<IRasterDataset>());
    ComPtr<IDataset> dataset = source.As<IDataset>();
    ASSERT_TRUE(dataset);
    // The dataset carries the file name with its extension and without its folder, while the
    // service itself is called "scene".
    zo::BString datasetName;
    dataset->get_Name(datasetName.Out());
    EXPECT_EQ(datasetName.ToUtf8(), "scene.tif");
    EXPECT_FALSE(source.As<IRemoteImageSource>());
    // Having no multidimensional information is not an error: the call succeeds and leaves the
    // pointer null. The item table below follows the same rule, so callers have to test the
    // pointer as well as the code.
    ComPtr<IMultidimensionalInfo> md;
    EXPECT_EQ(serverObject.As<IImageServiceData>()->get_MultidimensionalInfo(md.Out()), S_OK);
    EXPECT_FALSE(md);
    ComPtr<IUnknown> table;
    EXPECT_EQ(serverObject.As<IImageServiceItemCatalog>()->get_Table(table.Out()), S_OK);
    EXPECT_FALSE(table);
}

TEST_F(ImageServiceTest, BandPropertiesNameTheBandsOfTheSelectedView) {
    ComPtr<IServerObject> serverObject = Make();
    // Fetches the key properties again at each call, because they follow the view selected at that
    // moment.
    auto bandNames = [&] {
        ComPtr<IPropertySet> keys;
        EXPECT_EQ(serverObject.As<IImageServiceData>()->get_KeyProperties(keys.Out()), S_OK);
        std::vector<std::string> names;
        // The loop has no upper bound and depends on the helper's answer past the last band. That
        // answer is S_FALSE, which is a success code, so the comparison must be with S_OK; a
        // SUCCEEDED test would not end the loop there.
        for (LONG band = 0;; ++band) {
            ComPtr<IPropertySet> properties;
            if (RasterKeyPropertiesHelper::GetBandProperties(keys.Get(), band, properties.Out()) != S_OK) break;
            zo::BString key(kBandPropertyBandName);
            zo::Variant value;
            properties->GetProperty(key.Get(), value.Out());
            names.emplace_back(zo::String(value.Text()).ToUtf8());
        }
        return names;
    };
    EXPECT_EQ(bandNames(), (std::vector<std::string>{"B1", "B2", "B3", "B4"}));
    // A template coverage names its own bands.
    ComPtr<IProcessingTemplate> ratio;
    ZoCreateInstance(CLSID_ProcessingTemplate, IProcessingTemplate::Iid, ratio.OutVoid());
    zo::BString ratioName(u"Ratio");
    ratio->put_Name(ratioName.Get());
    ComPtr<IPropertySet> ratioKeys;
    // The template's properties are asked for directly, with no view selected, so they do not
    // depend on the state of the service object.
    ASSERT_EQ(serverObject.As<IImageServiceTemplateProperties>()->GetTemplateKeyProperties(ratio.Get(),
                                                                                             ratioKeys.Out()),
              S_OK);
    ComPtr<IPropertySet> ratioBand;
    ASSERT_EQ(RasterKeyPropertiesHelper::GetBandProperties(ratioKeys.Get(), 0, ratioBand.Out()), S_OK);
    zo::BString bandNameKey(kBandPropertyBandName);
    zo::Variant ratioBandName;
    ratioBand->GetProperty(bandNameKey.Get(), ratioBandName.Out());
    EXPECT_EQ(zo::String(ratioBandName.Text()).ToUtf8(), "Ratio");
    ComPtr<IPropertySet> noBand;
    // The ratio template has a single output, so index 1 is past its end and gives S_FALSE.
    EXPECT_EQ(RasterKeyPropertiesHelper::GetBandProperties(ratioKeys.Get(), 1, noBand.Out()), S_FALSE);
    // View names are matched without regard to case: "NORTH" selects the view defined as "north".
    zo::BString north(u"NORTH");
    ASSERT_EQ(serverObject.As<IImageServiceViews>()->SelectView(north.Get()), S_OK);
    // The view's band list {3, 1} decides both the choice and the order of the names.
    EXPECT_EQ(bandNames(), (std::vector<std::string>{"B3", "B1"}));
    zo::BString ndvi(u"ndvi");
    ASSERT_EQ(serverObject.As<IImageServiceViews>()->SelectView(ndvi.Get()), S_OK);
    // The single output of a template takes the template's name, not that of a source band.
    EXPECT_EQ(bandNames(), (std::vector<std::string>{"NDVI"}));
}

// Requests on the source grid give the source's own pixels, in band-interleaved order.
TEST_F(ImageServiceTest, RawBlockOnTheSourceGridHoldsTheSourcePixels) {
    struct Case {
        const char* name;
        int x0, y0, width, height;
        std::vector<LONG> bands;
    };
    const Case cases[] = {
        {"whole scene, every band", 0, 0, kWidth, kHeight, {}},
        {"window, bands 4 and 1", 5, 7, 12, 9, {3, 0}},
        {"one pixel, band 2 twice", 39, 29, 1, 1, {1, 1}},
    };
    // The plain file has to come first: the mosaic round clears the path in the shared definition
    // and does not restore it. Both rounds use the same cases, so a mosaic must be
    // indistinguishable from the file it was cut from.
    for (bool mosaic : {false, true}) {
        if (mosaic) {
            // The four tiles are the quarters of the scene, numbered by row: tile 3 has i % 2 = 1
            // and i / 2 = 1, so it starts at column kWidth / 2 and row kHeight / 2. The
            // whole-scene case therefore crosses the inner edges.
            for (int i = 0; i < 4; ++i) wcstest::MakeSceneTile(scene, folder / ("tile" + std::to_string(i) + ".tif"),
                                                 (i % 2) * kWidth / 2, (i / 2) * kHeight / 2);
            // The path is emptied so that the list of files is the only source.
            definition.path.clear();
            for (int i = 0; i < 4; ++i) definition.mosaic.push_back(folder / ("tile" + std::to_string(i) + ".tif"));
        }
        ComPtr<IServerObject> serverObject = Make();
        ASSERT_TRUE(serverObject);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mosaic ? " (mosaic)" : ""));
            // One output pixel covers exactly one source cell. The window at column 5, row 7 of 12
            // by 9 cells runs from kX0 + 5 to kX0 + 17 cells, and from kY0 - 7 down to kY0 - 16
            // cells.
            const RequestSpec spec{kX0 + c.x0 * kCell, kY0 - (c.y0 + c.height) * kCell, kX0 + (c.x0 + c.width) * kCell,
                                   kY0 - c.y0 * kCell, 32633, c.width, c.height, u"none", c.bands};
            std::vector<GByte> bytes;
            ASSERT_EQ(Export(serverObject.Get(), spec, &bytes), S_OK);
            std::vector<int> bands;
            for (LONG id : c.bands) bands.push_back(static_cast<int>(id) + 1);
            if (bands.empty()) bands = {1, 2, 3, 4};
            std::vector<GByte> expected;
            // The expectation comes from the undivided scene in the mosaic round too. Rows are the
            // outer loop and bands the inner one, so for ids {3, 0} the bytes run b4, b1, b4, b1;
            // an id given twice simply repeats its value.
            GDALDatasetUniquePtr source(GDALDataset::Open(scene.c_str(), GDAL_OF_RASTER));
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    for (int band : bands) {
                        GByte value = 0;
                        EXPECT_EQ(source->GetRasterBand(band)->RasterIO(GF_Read, c.x0 + x, c.y0 + y, 1, 1, &value, 1,
                                                                        1, GDT_Byte, 0, 0, nullptr),
                                  CE_None);
                        expected.push_back(value);
                    }
            EXPECT_EQ(bytes, expected);
        }
    }
}

// A request in another reference system, size and resampling gives what gdalwarp gives.
TEST_F(ImageServiceTest, ReprojectedRenderingsEqualGdalwarp) {
    ComPtr<IServerObject> serverObject = Make();
    struct Case {
        const char* name;
        RequestSpec spec;
        const char* resampling;
    };
    // The interpolation code in the request and the resampling name for gdalwarp have to be
    // changed together. The last case has pixels of 120 by 100 units, 1200 over 10 columns and 900
    // over 9 rows, and reaches 300 units beyond the scene to the west and to the north.
    const Case cases[] = {
        {"geographic, nearest", {15.001, 49.6455, 15.0155, 49.652, 4326, 25, 17, u"none", {}, 0}, "near"},
        {"geographic, bilinear, bands 3 and 2", {15.001, 49.6455, 15.0155, 49.652, 4326, 25, 17, u"none", {2, 1}, 1},
         "bilinear"},
        {"coarser UTM, cubic, partly outside", {kX0 - 300, kY0 - 600, kX0 + 900, kY0 + 300, 32633, 10, 9, u"none", {0}, 2},
         "cubic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GByte> bytes;
        ASSERT_EQ(Export(serverObject.Get(), c.spec, &bytes), S_OK);
        EXPECT_EQ(bytes, GdalWarpPixels(scene, c.spec, c.resampling));
        // Most of each area lies on the scene, so most pixels carry values.
        const auto filled = std::count_if(bytes.begin(), bytes.end(), [](GByte value) { return value != 0; });
        // Equality alone would also hold if both sides were blank, for example after a mistake in
        // the extent. This check rules that out.
        EXPECT_GT(filled, static_cast<long>(bytes.size() / 2));
    }
}

// Encoded images decode to the pixels of the raw block; the TIFF carries the request's grid.
TEST_F(ImageServiceTest, EncodedImagesHoldTheRenderedPixels) {
    ComPtr<IServerObject> serverObject = Make();
    // The size fits the extent at 30 units a pixel: 600 / 20 across and 510 / 17 down. The bands
    // are taken out of order, 3, 1 and 2, so an encoder that sorted them would be noticed.
    const RequestSpec raw{kX0 + 60, kY0 - 600, kX0 + 660, kY0 - 90, 32633, 20, 17, u"none", {2, 0, 1}};
    std::vector<GByte> pixels;
    ASSERT_EQ(Export(serverObject.Get(), raw, &pixels), S_OK);
    // The mixed spelling is deliberate test input: format names count without regard to case.
    for (const char16_t* format : {u"TIFF", u"png", u"Jpeg"}) {
        SCOPED_TRACE(zo::String(format).ToUtf8());
        RequestSpec spec = raw;
        spec.format = format;
        std::vector<GByte> bytes;
        ASSERT_EQ(Export(serverObject.Get(), spec, &bytes), S_OK);
        const std::string name = "/vsimem/image_service_test_decoded";
        // FALSE leaves the buffer with the vector, so bytes must live until the dataset is closed
        // and the name is unlinked. Closing the returned handle ends just that handle; the memory
        // file remains and can be opened by name.
        VSIFCloseL(VSIFileFromMemBuffer(name.c_str(), bytes.data(), bytes.size(), FALSE));
        // The name has no extension, so GDAL has to recognise the format from the content.
        GDALDatasetUniquePtr decoded(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->GetRasterCount(), 3);
        std::vector<GByte> values(pixels.size());
        // Reads bands 1 to 3 in the layout of the raw block: 3 bytes from pixel to pixel, 60 from
        // row to row (20 columns times 3 bands) and 1 from band to band. That allows a direct
        // comparison of the two vectors.
        ASSERT_EQ(decoded->RasterIO(GF_Read, 0, 0, 20, 17, values.data(), 20, 17, GDT_Byte, 3, nullptr, 3, 60, 1,
                                    nullptr),
                  CE_None);
        if (std::u16string_view(format) == u"Jpeg") {
            double error = 0;
            // Both bytes are promoted to int before the subtraction, so a decoded value below the
            // original gives a negative difference and does not wrap around.
            for (size_t i = 0; i < values.size(); ++i) error += std::abs(values[i] - pixels[i]);
            EXPECT_LT(error / static_cast<double>(values.size()), 12.0);  // lossy
        } else {
            EXPECT_EQ(values, pixels);
        }
        // The grid is checked for the TIFF alone. The origin is the upper left corner, hence the
        // request's ymax, kY0 - 90, and not its ymin.
        if (std::u16string_view(format) == u"TIFF") {
            double transform[6];
            decoded->GetGeoTransform(transform);
            EXPECT_DOUBLE_EQ(transform[0], kX0 + 60);
            EXPECT_DOUBLE_EQ(transform[3], kY0 - 90);
            EXPECT_DOUBLE_EQ(transform[1], 30);
            EXPECT_EQ(decoded->GetSpatialRef()->GetAuthorityCode(nullptr), std::string("32633"));
        }
        // The dataset has to be closed before its file goes away. The name is freed at the end of
        // the round because the next format uses it again.
        decoded.reset();
        VSIUnlink(name.c_str());
    }
    // A format that cannot hold the values fails (no JPEG of clamped floats), and no encoder file
    // stays behind.
    definition.templates = {{"NDVI", {{"normalized_difference", {4, 3}, "Float32", -9999}}}};
    definition.views.clear();
    serverObject = Make();
    RequestSpec floats = raw;
    // The ids 2, 0 and 1 would be out of range for a template with one band. Left in place, they
    // would make the export fail for a reason other than the format.
    floats.bands.clear();
    floats.processingTemplate = u"NDVI";
    floats.format = u"JPEG";
    EXPECT_FAILED_EXPORT(serverObject.Get(), floats);
    // The result is a list ended by a null pointer, or null itself when there is nothing to list,
    // which the loop allows for.
    char** files = VSIReadDir("/vsimem/");
    for (int i = 0; files != nullptr && files[i] != nullptr; ++i)
        EXPECT_EQ(std::string(files[i]).find("wcshost-render"), std::string::npos) << files[i];
    CSLDestroy(files);
}

TEST_F(ImageServiceTest, TemplatesDeriveBandsWithTheirOwnTypeAndNoData) {
    ComPtr<IServerObject> serverObject = Make();
    ComPtr<IImageServiceExport> exporter = serverObject.As<IImageServiceExport>();
    // The window is the upper left 6 by 4 cells of the scene on its own grid, so pixel (x, y) of
    // the result belongs to cell (x, y) of the source.
    const RequestSpec window{kX0, kY0 - 4 * kCell, kX0 + 6 * kCell, kY0, 32633, 6, 4};
    struct Case {
        const char16_t* name;
        // Takes band 4 before band 3, the order in which the definition names them; the last
        // argument is returned where the quotient has no value.
        double (*formula)(double b4, double b3, double noData);
        double noData;
    };
    // The second name is written in lower case although the definition says "Ratio", so template
    // names too are matched without regard to case. NDVI is undefined where the sum of the bands
    // is zero, the ratio where band 3 is zero.
    const Case cases[] = {
        {u"NDVI", [](double a, double b, double n) { return a + b == 0 ? n : (a - b) / (a + b); }, -9999},
        {u"ratio", [](double a, double b, double n) { return b == 0 ? n : a / b; }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zo::String(c.name).ToUtf8());
        ComPtr<IProcessingTemplate> processingTemplate;
        ZoCreateInstance(CLSID_ProcessingTemplate, IProcessingTemplate::Iid, processingTemplate.OutVoid());
        zo::BString name(c.name);
        processingTemplate->put_Name(name.Get());
        LONG bands = 0, pixelType = 0;
        // The type comes from the template's "Float32" and not from the source, whose bands are
        // bytes.
        ASSERT_EQ(exporter->GetTemplateResultInfo(processingTemplate.Get(), &bands, &pixelType), S_OK);
        EXPECT_EQ(bands, 1);
        EXPECT_EQ(pixelType, PT_FLOAT);
        zo::Variant noData;
        ASSERT_EQ(exporter->GetTemplateNoDataValue(processingTemplate.Get(), noData.Out()), S_OK);
        // The no-data value arrives as an array of doubles even for a template with a single band.
        ASSERT_EQ(noData.Type(), VT_ARRAY | VT_R8);
        EXPECT_EQ(static_cast<double*>(noData.Get()->parray->pvData)[0], c.noData);

        RequestSpec spec = window;
        spec.processingTemplate = c.name;
        std::vector<GByte> bytes;
        ASSERT_EQ(Export(serverObject.Get(), spec, &bytes), S_OK);
        // A raw block is in the template's type: 24 pixels of 4 bytes make 96 bytes. They are
        // copied into floats below, since a byte vector must not be read through a float pointer.
        ASSERT_EQ(bytes.size(), 6u * 4u * sizeof(float));
        std::vector<float> values(6 * 4);
        std::memcpy(values.data(), bytes.data(), bytes.size());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // Two columns are special in the scene. In column 1 both bands are 0, so NDVI
                // gives -9999 and the ratio -1. In column 0 band 4 equals band 3, so NDVI is 0.
                // The other columns follow SceneValue.
                const double b3 = x == 1 ? 0 : SceneValue(3, x, y);
                const double b4 = x == 1 ? 0 : x == 0 ? SceneValue(3, x, y) : SceneValue(4, x, y);
                EXPECT_FLOAT_EQ(values[y * 6 + x], static_cast<float>(c.formula(b4, b3, c.noData)))
                    << "at column " << x << ", row " << y;
            }
    }
    // "None" is the service itself; a name that names no template has no result.
    auto resultOf = [&](const char16_t* name, LONG* bands, LONG* pixelType) {
        ComPtr<IProcessingTemplate> processingTemplate;
        ZoCreateInstance(CLSID_ProcessingTemplate, IProcessingTemplate::Iid, processingTemplate.OutVoid());
        zo::BString text(name);
        processingTemplate->put_Name(text.Get());
        return exporter->GetTemplateResultInfo(processingTemplate.Get(), bands, pixelType);
    };
    LONG bands = 0, pixelType = 0;
    EXPECT_EQ(resultOf(u"none", &bands, &pixelType), S_OK);
    EXPECT_EQ(bands, 4);
    EXPECT_EQ(pixelType, PT_UCHAR);
    // The service's own name is no template name. The question about the result answers S_FALSE, a
    // success code, while the export below fails outright for the same name; callers of the former
    // have to compare with S_OK.
    EXPECT_EQ(resultOf(u"scene", &bands, &pixelType), S_FALSE);
    RequestSpec unknown = window;
    unknown.processingTemplate = u"scene";
    EXPECT_EQ(Export(serverObject.Get(), unknown, nullptr), E_INVALIDARG);
}

// A template with several outputs puts out one band per output; band ids choose among them.
TEST_F(ImageServiceTest, TemplateOutputsAreBandsOfTheTemplate) {
    // Both outputs are "Float64", as the outputs of one template must share a type. The list of
    // the fixture is extended, so its views still find their template.
    definition.templates.push_back(
        {"Indices", {{"normalized_difference", {4, 3}, "Float64", -9999}, {"band_ratio", {2, 1}, "Float64", -1}}});
    ComPtr<IServerObject> serverObject = Make();
    RequestSpec spec{kX0 + 2 * kCell, kY0 - 2 * kCell, kX0 + 5 * kCell, kY0, 32633, 3, 2};
    spec.processingTemplate = u"Indices";
    // Zero-based id 1 is the second output, band 2 divided by band 1. With a template in the
    // request the ids count its outputs and no longer the bands of the source.
    spec.bands = {1};
    std::vector<GByte> bytes;
    ASSERT_EQ(Export(serverObject.Get(), spec, &bytes), S_OK);
    // Six pixels of 8 bytes make 48 bytes; had both outputs been written, there would be 96.
    ASSERT_EQ(bytes.size(), 6u * sizeof(double));
    std::vector<double> values(6);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    // The window starts at column 2 of the scene, so column x of the result is column x + 2 of the
    // source.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_DOUBLE_EQ(values[y * 3 + x],
                             static_cast<double>(SceneValue(2, x + 2, y)) / SceneValue(1, x + 2, y));
}

TEST_F(ImageServiceTest, ViewsAreChosenPerServiceObjectAndUnknownOnesAreRefused) {
    // Two objects come from one definition, so that the second can show whether a selection on the
    // first leaks into shared state.
    ComPtr<IServerObject> first = Make();
    ComPtr<IServerObject> second = Make();
    ComPtr<IImageServiceViews> views = first.As<IImageServiceViews>();
    VARIANT_BOOL required = VARIANT_TRUE;
    views->get_ViewRequired(&required);
    EXPECT_EQ(required, VARIANT_FALSE);
    ComPtr<IStringList> names;
    views->get_ViewNames(names.Out());
    EXPECT_EQ(Names(names.Get()), (std::vector<std::string>{"ndvi", "north"}));

    zo::BString ndvi(u"ndvi");
    ASSERT_EQ(views->SelectView(ndvi.Get()), S_OK);
    // Names have to match as a whole: a trailing blank is not trimmed, and two valid names joined
    // by a semicolon are not read as a list.
    for (const char16_t* bad : {u"nope", u"ndvi ", u"ndvi;north"}) {
        zo::BString name(bad);
        EXPECT_EQ(views->SelectView(name.Get()), E_INVALIDARG);
    }
    // The refused names left the view selected before; the other object sees none of it.
    LONG bands = 0, pixelType = 0;
    Info(first.Get())->get_BandCount(&bands);
    Info(first.Get())->get_PixelType(&pixelType);
    EXPECT_EQ(bands, 1);
    EXPECT_EQ(pixelType, PT_FLOAT);
    Info(second.Get())->get_BandCount(&bands);
    Info(second.Get())->get_PixelType(&pixelType);
    EXPECT_EQ(bands, 4);
    EXPECT_EQ(pixelType, PT_UCHAR);

    // The view's template applies without one in the request.
    const RequestSpec spec{kX0, kY0 - 4 * kCell, kX0 + 6 * kCell, kY0, 32633, 6, 4};
    std::vector<GByte> viewed, named;
    ASSERT_EQ(Export(first.Get(), spec, &viewed), S_OK);
    RequestSpec withTemplate = spec;
    // The second object has no view, so it reaches the same template through the request. Equal
    // bytes show that both ways lead to one rendering.
    withTemplate.processingTemplate = u"NDVI";
    ASSERT_EQ(Export(second.Get(), withTemplate, &named), S_OK);
    EXPECT_EQ(viewed, named);

    // A view narrows the extent and picks bands; band ids count within the view's bands.
    zo::BString north(u"north");
    ASSERT_EQ(views->SelectView(north.Get()), S_OK);
    ComPtr<IEnvelope> extent;
    Info(first.Get())->get_Extent(extent.Out());
    double ymin = 0;
    extent->get_YMin(&ymin);
    EXPECT_DOUBLE_EQ(ymin, kY0 - 10 * kCell);
    // The window covers the upper four rows and thus lies inside the ten rows of the view; the
    // narrowed extent cannot affect the comparison.
    RequestSpec viewBand = spec;
    viewBand.bands = {1};  // the view's second band: band 1 of the source
    RequestSpec sourceBand = spec;
    sourceBand.bands = {0};
    std::vector<GByte> fromView, fromSource;
    ASSERT_EQ(Export(first.Get(), viewBand, &fromView), S_OK);
    ASSERT_EQ(Export(second.Get(), sourceBand, &fromSource), S_OK);
    EXPECT_EQ(fromView, fromSource);
    // The view has two bands, so id 2 is refused although the source has four. The limit is the
    // view's count.
    viewBand.bands = {2};
    EXPECT_EQ(Export(first.Get(), viewBand, nullptr), E_INVALIDARG);

    zo::BString none(u"");
    ASSERT_EQ(views->SelectView(none.Get()), S_OK);
    Info(first.Get())->get_BandCount(&bands);
    EXPECT_EQ(bands, 4);
}

TEST_F(ImageServiceTest, RequestsItCannotRenderAreRefused) {
    ComPtr<IServerObject> serverObject = Make();
    // A request that succeeds, 300 units over 10 pixels each way. The cases start from it, and the
    // last check of the test exports it unchanged.
    const RequestSpec good{kX0, kY0 - 300, kX0 + 300, kY0, 32633, 10, 10};
    struct Case {
        const char* name;
        RequestSpec spec;
    };
    // Applies one change to a copy of the good request, so a refusal can be traced to that change.
    auto with = [&](auto change) {
        RequestSpec spec = good;
        change(spec);
        return spec;
    };
    const Case cases[] = {
        {"width 0", with([](RequestSpec& s) { s.width = 0; })},
        {"negative height", with([](RequestSpec& s) { s.height = -5; })},
        {"beyond the export size limit", with([](RequestSpec& s) { s.width = 1000000; s.height = 1000000; })},
        {"a size whose byte count overflows", with([](RequestSpec& s) {
             // Each side is 2^31 - 1, so the pixel count is just under 2^62. The eight band ids
             // bring the byte count near 2^65, past what 64 bits hold. Repeated ids are allowed,
             // so the size is what is left to refuse. A product that wrapped around could slip
             // under the limit.
             s.width = s.height = 2147483647;
             s.bands = {0, 1, 2, 3, 0, 1, 2, 3};
         })},
        {"band id 4 of 4 bands", with([](RequestSpec& s) { s.bands = {0, 4}; })},
        {"negative band id", with([](RequestSpec& s) { s.bands = {-1}; })},
        {"empty extent", with([](RequestSpec& s) { s.xmax = s.xmin; })},
        {"unknown format", with([](RequestSpec& s) { s.format = u"GIF"; })},
        {"unknown interpolation", with([](RequestSpec& s) { s.interpolation = 7; })},
        {"unknown template", with([](RequestSpec& s) { s.processingTemplate = u"NDVI2"; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Export(serverObject.Get(), c.spec, nullptr), E_INVALIDARG);
    }
    SAFEARRAY* bytes = nullptr;
    // A null request is reported by the same code as a bad one and not dereferenced.
    EXPECT_EQ(serverObject.As<IImageServiceExport>()->ExportImage(nullptr, &bytes), E_INVALIDARG);
    // The unchanged request comes last: it shows that the refusals were due to the changes and
    // that they left the object usable.
    EXPECT_EQ(Export(serverObject.Get(), good, nullptr), S_OK);
}

TEST_F(ImageServiceTest, DefinitionsThatCannotBeServedAreRefused) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture anything; the folder is
        // handed in as an argument for the cases that need a path.
        void (*change)(ImageServiceDefinition&, const fs::path&);
    };
    const Case cases[] = {
        {"missing source", [](ImageServiceDefinition& d, const fs::path& f) { d.path = f / "missing.tif"; }},
        {"missing mosaic member",
         [](ImageServiceDefinition& d, const fs::path& f) {
             // The first member exists and the second does not, so one unreadable file is enough
             // to refuse the whole mosaic.
             d.path.clear();
             d.mosaic = {f / "scene.tif", f / "missing.tif"};
         }},
        {"template band beyond the source", [](ImageServiceDefinition& d, const fs::path&) {
             // The scene has four bands, and definitions count from one, so 5 is the first number
             // out of range.
             d.templates.push_back({"Bad", {{"band_ratio", {5, 1}, "Float32", 0}}});
         }},
        {"unknown pixel function", [](ImageServiceDefinition& d, const fs::path&) {
             d.templates.push_back({"Bad", {{"python", {1, 2}, "Float32", 0}}});
         }},
        {"unknown output type", [](ImageServiceDefinition& d, const fs::path&) {
             d.templates.push_back({"Bad", {{"band_ratio", {1, 2}, "Float99", 0}}});
         }},
        {"outputs of two types", [](ImageServiceDefinition& d, const fs::path&) {
             // Each output would be valid alone. Together they are refused, because the bands of
             // one template share a single pixel type.
             d.templates.push_back({"Bad", {{"band_ratio", {1, 2}, "Float32", 0}, {"band_ratio", {2, 1}, "Int16", 0}}});
         }},
        {"view of an unknown template",
         [](ImageServiceDefinition& d, const fs::path&) { d.views.push_back({"v", {}, {}, "Missing"}); }},
        {"view band beyond its template", [](ImageServiceDefinition& d, const fs::path&) {
             // The bands of a view count within its template: NDVI has one output, so band 2 is
             // out of range although the source has four.
             d.views.push_back({"v", {}, {2}, "NDVI"});
         }},
        {"unusable reference system", [](ImageServiceDefinition& d, const fs::path&) { d.crs = "EPSG:999999"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The definition is put back after each case; otherwise the faults would pile up and a
        // later case could be refused because of an earlier one.
        ImageServiceDefinition saved = definition;
        c.change(definition, folder);
        EXPECT_FALSE(Make(E_INVALIDARG));
        definition = saved;
    }
}

TEST_F(ImageServiceTest, AssignedReferenceSystemReplacesTheSourcesOwn) {
    // Assigning a system relabels the source and does not reproject it: the coordinates keep their
    // numbers and are read in zone 34 where the file itself says 32633.
    definition.crs = "EPSG:32634";
    ComPtr<IServerObject> serverObject = Make();
    ComPtr<ISpatialReference> reference;
    ASSERT_EQ(Info(serverObject.Get())->get_SpatialReference(reference.Out()), S_OK);
    LONG code = 0;
    reference->get_FactoryCode(&code);
    EXPECT_EQ(code, 32634);
    ComPtr<IUnknown> source;
    // The dataset handed to the catalog has to report the assigned system as well, or the two
    // descriptions of one source would disagree.
    serverObject.As<IImageServiceData>()->get_DataSource(source.Out());
    ComPtr<ISpatialReference> datasetReference;
    source.As<IRasterDataset>()->get_SpatialReference(datasetReference.Out());
    ASSERT_TRUE(datasetReference);
    datasetReference->get_FactoryCode(&code);
    EXPECT_EQ(code, 32634);
    // Rendered on the same grid, the pixels are the source's.
    const RequestSpec spec{kX0, kY0 - 3 * kCell, kX0 + 2 * kCell, kY0, 32634, 2, 3, u"none", {0}};
    std::vector<GByte> bytes;
    ASSERT_EQ(Export(serverObject.Get(), spec, &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<GByte>{SceneValue(1, 0, 0), SceneValue(1, 1, 0), SceneValue(1, 0, 1),
                                         SceneValue(1, 1, 1), SceneValue(1, 0, 2), SceneValue(1, 1, 2)}));

    // A local system has no EPSG code: the service reports the unknown system, code 0.
    definition.crs = "LOCAL_CS[\"site grid\"]";
    serverObject = Make();
    ASSERT_TRUE(serverObject);
    // Releases the first object's reference system, so the pointer is empty before it receives the
    // next one.
    reference.Reset();
    ASSERT_EQ(Info(serverObject.Get())->get_SpatialReference(reference.Out()), S_OK);
    reference->get_FactoryCode(&code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(reference.As<IUnknownCoordinateSystem>());
}

// A service whose data may change opens its source again once the file changed; one that does
// not refresh keeps what it opened.
TEST_F(ImageServiceTest, RefreshingServicesSeeTheirSourceChange) {
    // The test overwrites its source, so it works on a file of its own and leaves the fixture's
    // scene alone.
    const fs::path file = folder / "changing.tif";
    wcstest::MakeScene(file);
    definition.path = file;
    // The fixture's templates and views use bands 3 and 4, which the one-band raster that replaces
    // the file does not have. Without clearing them, the definition would not fit the changed
    // source.
    definition.views.clear();
    definition.templates.clear();
    definition.refreshPerActivation = true;
    ComPtr<IServerObject> refreshing = Make();
    // The flag is switched between the two calls, and the check below confirms that the first
    // object kept its own setting.
    definition.refreshPerActivation = false;
    ComPtr<IServerObject> fixed = Make();
    VARIANT_BOOL refresh = VARIANT_FALSE;
    refreshing.As<IImageServiceProperties>()->get_RefreshPerActivation(&refresh);
    EXPECT_EQ(refresh, VARIANT_TRUE);

    // The file becomes the elevation raster (one band, other place), with a newer time.
    wcstest::MakeElevationRaster(file);
    // Moving the time forward by five seconds makes the change visible even where the file system
    // records times too coarsely to tell two quick writes apart.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    // The process reads a changed file's description again once it is two seconds old.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    LONG bands = 0;
    Info(refreshing.Get())->get_BandCount(&bands);
    EXPECT_EQ(bands, 1);
    ComPtr<IUnknown> source;
    // The data source must follow the change as well as the information; the code 4326 can only
    // come from the new raster, since the scene has 32633.
    ASSERT_EQ(refreshing.As<IImageServiceData>()->get_DataSource(source.Out()), S_OK);
    ComPtr<ISpatialReference> reference;
    source.As<IRasterDataset>()->get_SpatialReference(reference.Out());
    LONG code = 0;
    reference->get_FactoryCode(&code);
    EXPECT_EQ(code, 4326);
    // The fixed object still describes four bands although the file under its path now has one.
    Info(fixed.Get())->get_BandCount(&bands);
    EXPECT_EQ(bands, 4);
}

TEST_F(ImageServiceTest, ElevationRawBlocksAreFixedPointAndImagesAreFloats) {
    const fs::path dem = folder / "dem.tif";
    wcstest::MakeElevationRaster(dem);
    // Starts from an empty definition, since the fixture's templates and views need bands that the
    // elevation raster lacks.
    definition = {};
    definition.path = dem;
    definition.dataType = kImageDataElevation;
    ComPtr<IServerObject> serverObject = Make();
    LONG pixelType = 0, dataType = 0;
    Info(serverObject.Get())->get_PixelType(&pixelType);
    Info(serverObject.Get())->get_DataType(&dataType);
    EXPECT_EQ(pixelType, PT_LONG);
    EXPECT_EQ(dataType, kImageDataElevation);

    // The request lies on the raster's own grid, 0.08 / 8 and 0.06 / 6 or 0.01 degrees a pixel, so
    // no resampling blurs the comparison.
    const RequestSpec raw{6.0, 49.94, 6.08, 50.0, 4326, 8, 6};
    std::vector<GByte> bytes;
    ASSERT_EQ(Export(serverObject.Get(), raw, &bytes), S_OK);
    // 48 pixels of one 32-bit integer each, 192 bytes.
    ASSERT_EQ(bytes.size(), 48u * 4u);
    std::vector<std::int32_t> fixed(48);
    std::memcpy(fixed.data(), bytes.data(), bytes.size());
    GDALDatasetUniquePtr source(GDALDataset::Open(dem.c_str(), GDAL_OF_RASTER));
    std::vector<std::int16_t> metres(48);
    ASSERT_EQ(source->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 8, 6, metres.data(), 8, 6, GDT_Int16, 0, 0, nullptr),
              CE_None);
    // Raw elevations carry 14 fractional bits: 16384 is 2^14, so 100 metres become 1638400. The
    // largest 16-bit value, 32767, gives 536854528 and still fits 32 bits. Pixel 0, which the
    // source marks as no-data, is scaled like the others.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(fixed[i], metres[i] * 16384) << "at " << i;

    RequestSpec tiff = raw;
    tiff.format = u"TIFF";
    ASSERT_EQ(Export(serverObject.Get(), tiff, &bytes), S_OK);
    const std::string name = "/vsimem/image_service_test_dem.tif";
    VSIFCloseL(VSIFileFromMemBuffer(name.c_str(), bytes.data(), bytes.size(), FALSE));
    GDALDatasetUniquePtr decoded(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(decoded);
    // Encoded images hold plain metres as floats, not the fixed-point numbers of the raw block, so
    // a reader must not apply the factor to them.
    EXPECT_EQ(decoded->GetRasterBand(1)->GetRasterDataType(), GDT_Float32);
    std::vector<float> values(48);
    ASSERT_EQ(decoded->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 8, 6, values.data(), 8, 6, GDT_Float32, 0, 0, nullptr),
              CE_None);
    // Exact comparison is right here, because a float represents any 16-bit integer without
    // rounding.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(values[i], static_cast<float>(metres[i])) << "at " << i;
    decoded.reset();
    VSIUnlink(name.c_str());
}

// Where a source band is no-data, the template writes its own no-data value.
TEST_F(ImageServiceTest, TemplatesWriteNoDataWhereTheirSourcesHaveNone) {
    const fs::path dem = folder / "dem.tif";
    wcstest::MakeElevationRaster(dem);
    definition = {};
    definition.path = dem;
    // Band 1 divided by itself gives 1 wherever the source has a nonzero value, so no-data pixels
    // stand out without knowing the elevations.
    definition.templates = {{"Same", {{"band_ratio", {1, 1}, "Float32", -5}}}};
    ComPtr<IServerObject> serverObject = Make();
    RequestSpec spec{6.0, 49.94, 6.08, 50.0, 4326, 8, 6};
    spec.processingTemplate = u"Same";
    std::vector<GByte> bytes;
    ASSERT_EQ(Export(serverObject.Get(), spec, &bytes), S_OK);
    ASSERT_EQ(bytes.size(), 48u * sizeof(float));
    std::vector<float> values(48);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    // Pixel 0 is the source's no-data pixel. Dividing its stored value by itself would also give 1
    // unless that value were zero, so -5 shows that the mask of the source is consulted before the
    // formula.
    EXPECT_EQ(values[0], -5.0f);
    for (int i = 1; i < 48; ++i) EXPECT_EQ(values[i], 1.0f) << "at " << i;
}

TEST_F(ImageServiceTest, TimeIsDescribedCheckedAndTurnedIntoAWhereClause) {
    definition.hasTime = true;
    // The numbers are OLE dates, which count days; the range spans 41730 - 41699 = 31 of them. The
    // interval is 1 and the unit code 5, which the duration text below renders as one day, P1D.
    definition.time = {41699.0, 41730.0, 1, 5, ""};  // 2014-03-01 .. 2014-04-01, daily
    ComPtr<IServerObject> serverObject = Make();
    ComPtr<IImageServiceInfo> info = Info(serverObject.Get()).As<IImageServiceInfo>();
    VARIANT_BOOL hasTime = VARIANT_FALSE;
    info->get_HasTime(&hasTime);
    EXPECT_EQ(hasTime, VARIANT_TRUE);
    ComPtr<ITimeExtent> extent;
    ASSERT_EQ(info->get_TimeExtent(extent.Out()), S_OK);
    ComPtr<ITime> start;
    extent->get_StartTime(start.Out());
    DATE date = 0;
    start->get_OleDate(&date);
    // Whole numbers of days are exact in a double, so a plain equality is enough.
    EXPECT_EQ(date, 41699.0);
    LONG units = 0;
    info->get_TimeIntervalUnits(&units);
    EXPECT_EQ(units, 5);

    // The time texts of the descriptions read the same information.
    const auto texts = ReadServiceTime(serverObject.Get());
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->start, "2014-03-01T00:00:00Z");
    EXPECT_EQ(texts->end, "2014-04-01T00:00:00Z");
    EXPECT_EQ(texts->duration, "P1D");

    ComPtr<ITimeAwareService> timeAware = serverObject.As<ITimeAwareService>();
    VARIANT_BOOL supported = VARIANT_FALSE;
    timeAware->get_SupportsTime(&supported);
    EXPECT_EQ(supported, VARIANT_TRUE);
    ComPtr<IServiceTime> serviceTime;
    ASSERT_EQ(timeAware->get_ServiceTime(serviceTime.Out()), S_OK);
    auto instantAt = [](DATE when) {
        ComPtr<ITime> time;
        ZoCreateInstance(CLSID_Time, ITime::Iid, time.OutVoid());
        time->put_OleDate(when);
        ComPtr<ITimeInstant> instant;
        ZoCreateInstance(CLSID_TimeInstant, ITimeInstant::Iid, instant.OutVoid());
        instant->put_Time(time.Get());
        return instant;
    };
    // 41710.5 lies inside the range and gives status 0; 41800 is past the end at 41730 and gives
    // 1.
    for (auto [when, status] : {std::pair{41710.5, 0L}, std::pair{41800.0, 1L}}) {
        serviceTime->put_RequestedTime(instantAt(when).Get());
        // Starts at a value that neither case expects, so a status left unwritten is noticed.
        LONG got = -1;
        serviceTime->get_Status(&got);
        EXPECT_EQ(got, status) << when;
    }

    zo::BString where;
    ASSERT_EQ(serverObject.As<IImageServiceExport>()->TimeToWhereClause(instantAt(41710.5).Get(), where.Out()), S_OK);
    // An item matches from its start up to but not including its end. The second half of the OR
    // keeps items of no duration: one that starts and ends at 41710.5 fails the test of the end
    // but passes the test of the start.
    EXPECT_EQ(where.ToUtf8(), "((\"StdTime\" <= 41710.5 AND (\"StdTime_End\" > 41710.5 OR \"StdTime\" >= 41710.5)))");
    zo::BString refused;
    // The service object itself is passed as the time value: a valid object that is no time has to
    // be refused.
    EXPECT_EQ(serverObject.As<IImageServiceExport>()->TimeToWhereClause(serverObject.Get(), refused.Out()),
              E_INVALIDARG);
}

// Names and texts in a where clause stay quoted, whatever they hold.
TEST(ConstructQueryExpression, QuotesNamesAndJoinsDimensions) {
    // Builds one dimension definition from a variable name, a dimension name and pairs of lower
    // and upper values.
    auto dimension = [](const char16_t* variable, const char16_t* name, std::vector<std::pair<double, double>> values) {
        ComPtr<IDimensionDefinition> made;
        ZoCreateInstance(CLSID_DimensionDefinition, IDimensionDefinition::Iid, made.OutVoid());
        zo::BString v(variable), n(name);
        made->put_VariableName(v.Get());
        made->put_DimensionName(n.Get());
        ComPtr<IDoubleList> lows, highs;
        ZoCreateInstance(CLSID_DoubleList, IDoubleList::Iid, lows.OutVoid());
        ZoCreateInstance(CLSID_DoubleList, IDoubleList::Iid, highs.OutVoid());
        for (auto [low, high] : values) {
            // The two lists run in parallel: a range is the pair at the same index, so both must
            // grow together.
            lows->Add(low);
            highs->Add(high);
        }
        // Without ranges no lists are set, and the resulting clause tests just the variable.
        if (!values.empty()) {
            made->putref_Values(lows.Get());
            made->putref_UpperValues(highs.Get());
        }
        return made;
    };
    ComPtr<IMultidimensionalDefinition> definition;
    ZoCreateInstance(CLSID_MultidimensionalDefinition, IMultidimensionalDefinition::Iid, definition.OutVoid());
    // The first entry puts single quotes into a text value and the second a double quote and a
    // comment mark into a column name, the two places where input could end its quoting early.
    definition->Add(dimension(u"sst' OR '1'='1", u"", {}).Get());
    definition->Add(dimension(u"", u"depth\" --", {{0, 10}, {50, 50}}).Get());
    zo::BString where;
    ASSERT_EQ(RasterUtil::ConstructQueryExpression(definition.Get(), nullptr, nullptr, nullptr, where.Out()), S_OK);
    // Single quotes are doubled in texts and double quotes in names, and the suffix _End goes
    // inside the quotes. Range 0 to 10 becomes start <= 10 and (end > 0 or start >= 0), an overlap
    // test; 50 to 50 is a single point. Ranges of one dimension are joined with OR, separate
    // entries with AND.
    EXPECT_EQ(where.ToUtf8(),
              "((\"Variable\" = 'sst'' OR ''1''=''1')) AND ((\"depth\"\" --\" <= 10 AND (\"depth\"\" --_End\" > 0 OR "
              "\"depth\"\" --\" >= 0)) OR (\"depth\"\" --\" <= 50 AND (\"depth\"\" --_End\" > 50 OR \"depth\"\" --\" >= 50)))");
    EXPECT_EQ(RasterUtil::ConstructQueryExpression(nullptr, nullptr, nullptr, nullptr, where.Out()), E_INVALIDARG);
}

}  // namespace
