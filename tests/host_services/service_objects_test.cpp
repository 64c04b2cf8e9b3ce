// The map and geodata service objects as the catalog walk sees them.
#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <string>
#include <vector>

#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/service_objects.h"
#include "host/workspace/interfaces.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// A north-up one-band Byte GeoTIFF in EPSG:4326 with its upper left corner at (x0, 50).
void MakeGeoTiff(const fs::path& file, double x0, int width = 4, int height = 4) {
    // Registration has to come before the driver lookup, because GDALGetDriverByName finds only
    // registered drivers. Repeating it on later calls is harmless, so a test can write as many
    // files as it likes.
    GDALAllRegister();
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), file.c_str(), width, height, 1, GDT_Byte, nullptr);
    // GDAL's order is left edge, pixel width, row rotation, top edge, column rotation, pixel
    // height. The negative height makes rows run south. A default 4 by 4 file with x0 = 20
    // therefore covers longitudes 20 to 24 and latitudes 50 down to 46.
    double transform[6] = {x0, 1.0, 0.0, 50.0, 0.0, -1.0};
    GDALSetGeoTransform(dataset, transform);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    char* wkt = nullptr;
    // GDAL allocates the text, so it goes back through CPLFree, and only after GDALSetProjection
    // has read it.
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(dataset, wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    // Closing writes out what GDAL still holds in memory. The service objects open the file by its
    // path, so it has to be complete by then.
    GDALClose(dataset);
}

std::string Name(ILayer* layer) {
    zo::BString name;
    layer->get_Name(name.Out());
    return name.ToUtf8();
}

// Returns 0 when the raster does not offer IRasterProps, so a width expectation fails with a
// readable number where a null pointer would otherwise be dereferenced.
LONG RasterWidth(IRaster* raster) {
    ComPtr<IRasterProps> props = ComPtr<IRaster>(raster).As<IRasterProps>();
    LONG width = 0;
    if (props) props->get_Width(&width);
    return width;
}

// Holds the definitions, not a finished server object. A test can change map or output first and
// then call Make, which reads them at that moment. SetUp writes the rasters to disk before any
// definition is used.
class MapServiceTest : public testing::Test {
protected:
    void SetUp() override {
        folder = wcstest::MakeTempDir("map");
        // The upper left corners decide how the rasters relate. Files a (0 to 4) and b (10 to 14)
        // lie apart, while west (20 to 24) and east (24 to 28) share the edge at 24 and so form a
        // gapless mosaic.
        MakeGeoTiff(folder / "a.tif", 0);
        MakeGeoTiff(folder / "b.tif", 10);
        MakeGeoTiff(folder / "west.tif", 20);
        MakeGeoTiff(folder / "east.tif", 24);
        map.name = "Layers";
        map.description = "Test map";
        map.epsg = 4326;
        // Members must be added before map.layers is assigned below, since that assignment copies
        // group and mosaic. A member pushed afterwards would not reach the map.
        LayerDefinition group{LayerKind::Group, "group", "two rasters", {}, {}, {}};
        group.members.push_back({LayerKind::Raster, "a", "first", folder / "a.tif", {}, {}});
        group.members.push_back({LayerKind::Raster, "b", "second", folder / "b.tif", {}, {}});
        LayerDefinition mosaic{LayerKind::Mosaic, "mosaic", "two halves", {}, {}, {}};
        mosaic.members.push_back({LayerKind::Raster, "west", "", folder / "west.tif", {}, {}});
        mosaic.members.push_back({LayerKind::Raster, "east", "", folder / "east.tif", {}, {}});
        // No file is ever written for missing.tif, so this entry shows how an unreadable raster is
        // handled between readable layers. The last entry is neither a raster nor a container and
        // has no path.
        map.layers = {group, mosaic, {LayerKind::Raster, "gone", "", folder / "missing.tif", {}, {}},
                      {LayerKind::Other, "roads", "", {}, {}, ""}};
        output = {u"/data/out/svc", u"/output/svc"};
    }

    // Uses EXPECT_EQ because GoogleTest's fatal ASSERT macros work only in functions returning
    // void. After a failure the test goes on with whatever pointer came back, so callers check the
    // interfaces they query.
    ComPtr<IServerObject> Make() {
        ComPtr<IServerObject> serverObject;
        EXPECT_EQ(CreateMapServerObject(u"svc", map, output, serverObject.Out()), S_OK);
        return serverObject;
    }

    fs::path folder;
    MapDefinition map;
    OutputDirectories output;
};

TEST_F(MapServiceTest, MapObjectsListTopLevelLayersAndGroupsHoldTheirMembers) {
    auto serverObject = Make();
    auto objects = serverObject.As<IMapServerObjects>();
    ASSERT_TRUE(objects);
    zo::BString mapName(u"Layers");
    ComPtr<IMap> mapObject;
    ASSERT_EQ(objects->get_Map(mapName.Get(), mapObject.Out()), S_OK);
    zo::BString wrongName(u"Other");
    ComPtr<IMap> none;
    // Maps are looked up by name, and a name other than the defined one is refused with
    // E_INVALIDARG.
    EXPECT_EQ(objects->get_Map(wrongName.Get(), none.Out()), E_INVALIDARG);

    ComPtr<ISpatialReference> reference;
    ASSERT_EQ(mapObject->get_SpatialReference(reference.Out()), S_OK);
    LONG code = 0;
    reference->get_FactoryCode(&code);
    EXPECT_EQ(code, 4326);

    ComPtr<IEnumLayer> layers;
    // Even with every layer kind requested and VARIANT_TRUE passed, the enumeration yields
    // top-level layers only. Members are reached through their group's ICompositeLayer.
    ASSERT_EQ(mapObject->get_Layers(GUID_LayerKindAll, VARIANT_TRUE, layers.Out()), S_OK);
    std::vector<ComPtr<ILayer>> top;
    ComPtr<ILayer> layer;
    while (layers->Next(layer.Out()) == S_OK) top.push_back(layer);
    // The Next call that ends the loop must leave the pointer null, so that the last layer is not
    // mistaken for another result.
    EXPECT_FALSE(layer);
    ASSERT_EQ(top.size(), 3u);  // the unreadable raster is left out; members are not repeated
    EXPECT_EQ(Name(top[0].Get()), "group");
    EXPECT_EQ(Name(top[1].Get()), "mosaic");
    EXPECT_EQ(Name(top[2].Get()), "roads");

    auto group = top[0].As<ICompositeLayer>();
    ASSERT_TRUE(group);
    LONG count = 0;
    group->get_Count(&count);
    ASSERT_EQ(count, 2);
    ComPtr<ILayer> member;
    // Member indexes start at zero, so 1 is the second member, b.
    ASSERT_EQ(group->get_Layer(1, member.Out()), S_OK);
    EXPECT_EQ(Name(member.Get()), "b");
    ComPtr<IRaster> raster;
    ASSERT_EQ(member.As<IRasterLayer>()->get_Raster(raster.Out()), S_OK);
    ComPtr<IRasterDataset> dataset;
    EXPECT_EQ(ComPtr<IRaster>(raster).As<IRasterDatasetAccess>()->get_RasterDataset(dataset.Out()), S_OK);
    EXPECT_TRUE(dataset);
    zo::BString description;
    member.As<ILayerGeneralProperties>()->get_LayerDescription(description.Out());
    EXPECT_EQ(description.ToUtf8(), "second");

    // A mosaic layer is one raster layer over its members side by side.
    EXPECT_FALSE(top[1].As<ICompositeLayer>());
    ComPtr<IRaster> mosaic;
    ASSERT_EQ(top[1].As<IRasterLayer>()->get_Raster(mosaic.Out()), S_OK);
    // Two adjoining rasters of 4 columns each give 4 + 4 = 8. A result of 4 would mean that only
    // one half was used.
    EXPECT_EQ(RasterWidth(mosaic.Get()), 8);
    EXPECT_FALSE(top[2].As<IRasterLayer>());
}

TEST_F(MapServiceTest, LayerInformationListsEveryLayerOnceWithDataAccess) {
    // The access mode must be set before Make. In this mode the object offers IMapServer and
    // IMapServerDataAccess but not IMapServerObjects, so a caller can tell the two kinds apart by
    // querying.
    map.access = LayerAccess::LayerInfos;
    map.epsg = 0;
    auto serverObject = Make();
    EXPECT_FALSE(serverObject.As<IMapServerObjects>());
    auto mapServer = serverObject.As<IMapServer>();
    auto access = serverObject.As<IMapServerDataAccess>();
    ASSERT_TRUE(mapServer && access);
    zo::BString mapName;
    mapServer->get_DefaultMapName(mapName.Out());
    EXPECT_EQ(mapName.ToUtf8(), "Layers");

    ComPtr<IMapServerInfo> info;
    ASSERT_EQ(mapServer->GetServerInfo(mapName.Get(), info.Out()), S_OK);
    ComPtr<IMapLayerInfos> infos;
    info->get_MapLayerInfos(infos.Out());
    LONG count = 0;
    infos->get_Count(&count);
    // Plain copies of each layer's values, so the checks below need no interface pointers once the
    // reading loop is over.
    struct Row {
        std::string name, type;
        std::vector<LONG> subLayers;
        LONG id;
    };
    std::vector<Row> rows;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IMapLayerInfo> item;
        ASSERT_EQ(infos->get_Element(i, item.Out()), S_OK);
        Row row;
        zo::BString name, type;
        item->get_Name(name.Out());
        item->get_Type(type.Out());
        item->get_ID(&row.id);
        row.name = name.ToUtf8();
        row.type = type.ToUtf8();
        ComPtr<ILongList> ids;
        item->get_SubLayers(ids.Out());
        LONG idCount = 0;
        ids->get_Count(&idCount);
        for (LONG k = 0; k < idCount; ++k) {
            LONG id = 0;
            ids->get_Element(k, &id);
            row.subLayers.push_back(id);
        }
        rows.push_back(row);
    }
    // Four top-level entries plus two members in each container make eight; the unreadable raster
    // drops out, leaving seven.
    ASSERT_EQ(rows.size(), 7u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"group", "Group Layer"}, {"a", "Raster Layer"},  {"b", "Raster Layer"},     {"mosaic", "Mosaic Layer"},
        {"west", "Raster Layer"}, {"east", "Raster Layer"}, {"roads", "Feature Layer"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first);
        EXPECT_EQ(rows[i].type, expected[i].second);
        // Ids follow the listing order, with each container directly before its members. The
        // dropped raster takes no number, so roads gets 6, right after east.
        EXPECT_EQ(rows[i].id, static_cast<LONG>(i));
    }
    // Sublayers are given as ids, not names: group is 0 and holds 1 and 2, mosaic is 3 and holds 4
    // and 5.
    EXPECT_EQ(rows[0].subLayers, (std::vector<LONG>{1, 2}));
    EXPECT_EQ(rows[3].subLayers, (std::vector<LONG>{4, 5}));

    // Rasters (and the mosaic) have a raster data source; groups and other layers none.
    for (const auto& row : rows) {
        ComPtr<IUnknown> data;
        HRESULT hr = access->GetDataSource(mapName.Get(), row.id, data.Out());
        // Judged by the reported type, so the mosaic counts as a raster even though it also lists
        // sublayers.
        const bool isRaster = row.type != "Group Layer" && row.type != "Feature Layer";
        EXPECT_EQ(SUCCEEDED(hr), isRaster) << row.name;
        if (isRaster) {
            EXPECT_TRUE(data.As<IRaster>()) << row.name;
        }
    }
}

TEST_F(MapServiceTest, OutputDirectoriesAndRequestEnvironment) {
    auto serverObject = Make();
    EXPECT_FALSE(serverObject.As<IImageServiceOutputConfig>());
    EXPECT_FALSE(serverObject.As<ILegacyServiceOutputConfig>());
    auto config = serverObject.As<IServiceOutputConfig>();
    ASSERT_TRUE(config);
    zo::BString physical, virtualDir, typeName;
    config->get_PhysicalOutputDirectory(physical.Out());
    config->get_VirtualOutputDirectory(virtualDir.Out());
    serverObject->get_TypeName(typeName.Out());
    // The paths come back exactly as defined. The service name is already their last part and is
    // not added again.
    EXPECT_EQ(physical.ToUtf8(), "/data/out/svc");
    EXPECT_EQ(virtualDir.ToUtf8(), "/output/svc");
    EXPECT_EQ(typeName.ToUtf8(), "MapServer");

    auto environment = serverObject.As<IServerEnvironment>();
    ASSERT_TRUE(environment);
    // Fetches the property set anew on each call, so it sees changes made in between. The marker
    // stands for a lookup that did not return S_OK, which keeps a missing property distinct from a
    // stored text.
    auto contextUrl = [&]() {
        ComPtr<IPropertySet> properties;
        environment->get_Properties(properties.Out());
        zo::BString name(kRequestContextUrlProperty);
        zo::Variant value;
        return properties->GetProperty(name.Get(), value.Out()) == S_OK ? zo::String(value.Text()).ToUtf8()
                                                                        : std::string("<none>");
    };
    EXPECT_EQ(contextUrl(), "<none>");
    EXPECT_EQ(SetRequestContextUrl(serverObject.Get(), u"http://example.org:8080"), S_OK);
    EXPECT_EQ(contextUrl(), "http://example.org:8080");
    EXPECT_EQ(SetRequestContextUrl(serverObject.Get(), u""), S_OK);
    EXPECT_EQ(contextUrl(), "<none>");

    // Each server object has its own environment.
    auto other = Make();
    // Both objects come from the same definitions, so shared state would show up as this URL in
    // the first object's environment.
    SetRequestContextUrl(other.Get(), u"http://other");
    EXPECT_EQ(contextUrl(), "<none>");

    ComPtr<IServerObjectHelper> helper;
    ASSERT_EQ(CreateServerObjectHelper(serverObject.Get(), helper.Out()), S_OK);
    ComPtr<IServerObject> fetched;
    ASSERT_EQ(helper->get_ServerObject(fetched.Out()), S_OK);
    // The helper hands back the very object it was created with, hence the comparison of pointers,
    // not of contents.
    EXPECT_EQ(fetched.Get(), serverObject.Get());
}

TEST(GeoDataServiceTest, WorkspaceOverTheFolder) {
    const auto folder = wcstest::MakeTempDir("geodata");
    MakeGeoTiff(folder / "one.tif", 0);
    ComPtr<IServerObject> serverObject;
    ASSERT_EQ(CreateGeoDataServerObject(u"rasters", {folder}, {u"/out", u"/output/rasters"}, serverObject.Out()), S_OK);
    // A geodata object shares the output configuration with map services but does not answer as a
    // map server, so the interfaces identify the kind of service.
    EXPECT_FALSE(serverObject.As<IMapServer>());
    EXPECT_TRUE(serverObject.As<IServiceOutputConfig>());
    auto geodata = serverObject.As<IGeoDataServer>();
    ASSERT_TRUE(geodata);
    ComPtr<IWorkspace> workspace;
    ASSERT_EQ(geodata->get_Workspace(workspace.Out()), S_OK);
    ComPtr<IEnumDataset> datasets;
    ASSERT_EQ(workspace->get_Datasets(DT_RasterFile, datasets.Out()), S_OK);
    ComPtr<IDataset> dataset;
    // The test puts a single raster in the folder, so the first result does not depend on
    // enumeration order. Its dataset name keeps the file extension.
    ASSERT_EQ(datasets->Next(dataset.Out()), S_OK);
    zo::BString name;
    dataset->get_Name(name.Out());
    EXPECT_EQ(name.ToUtf8(), "one.tif");

    ComPtr<IServerObject> missing;
    // A folder that does not exist is refused at creation, not at first use, and the output
    // pointer stays null.
    EXPECT_EQ(CreateGeoDataServerObject(u"x", {folder / "nothing"}, {}, missing.Out()), E_INVALIDARG);
    EXPECT_FALSE(missing);
}

}  // namespace
