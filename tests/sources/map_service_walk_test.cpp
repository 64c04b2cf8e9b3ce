// WCSServer's catalog build over a map service, through map objects and through layer
// information.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/com/utf.h"
#include "host/core/log_sink.h"
#include "host/geometry/interfaces.h"
#include "map_service_fakes.h"
#include "raster_fixtures.h"
#include "sources/wcs_server.h"
#include "support/test_env.h"

namespace {

std::vector<std::u16string> Names(const WCSServer& server) {
    std::vector<std::u16string> names;
    for (BSTR name : server.m_coverageNames) names.emplace_back(BstrView(name));
    return names;
}

std::vector<LogEntry> CatalogEntries(const ScopedLogCapture& log) {
    std::vector<LogEntry> entries;
    for (const LogEntry& entry : log.Entries())
        if (entry.source == "WCSServer.Construct") entries.push_back(entry);
    return entries;
}

ComPtr<ISpatialReference> Reference(LONG code) {
    ComPtr<ISpatialReference> reference;
    CreateSpatialReferenceByCode(code, reference.Out());
    return reference;
}

class MapWalkTest : public testing::Test {
protected:
    ComPtr<IRaster> Raster(const std::string& name, int epsg = 4326) {
        RasterSpec spec;
        spec.epsg = epsg;
        if (epsg == 32632) {
            spec.originX = 500000;
            spec.originY = 5000000;
            spec.cellSize = 100;
        }
        return OpenRaster(WriteRaster(m_dir / (name + ".tif"), spec));
    }
    ComPtr<ILayer> RasterLayer(const std::u16string& name, int epsg = 4326) {
        return fakes::AsLayer(MakeComObject<fakes::RasterLayer>(name, u"about " + name, Raster(Utf16ToUtf8(name), epsg)));
    }
    void AttachMap(ComPtr<ISpatialReference> mapReference, std::vector<ComPtr<ILayer>> enumerated) {
        ComPtr<IMap> map = MakeComObject<fakes::Map>(u"The map", mapReference, std::move(enumerated)).As<IMap>();
        Attach(fakes::AsServerObject(MakeComObject<fakes::MapServer>(u"Layers", map)));
    }
    void AttachInfos(std::vector<fakes::LayerInfoSpec> infos) {
        Attach(fakes::AsServerObject(MakeComObject<fakes::MapServer>(u"Layers", std::move(infos))));
    }
    void Attach(ComPtr<IServerObject> serverObject) {
        server->Attach(MakeComObject<fakes::ServerObjectHelper>(serverObject).As<IServerObjectHelper>().Get());
    }

    std::filesystem::path m_dir = wcstest::MakeTempDir("mapwalk");
    ComPtr<WCSServer> server = MakeComObject<WCSServer>();
};

TEST_F(MapWalkTest, GroupOfTwoRastersGivesTwoCoverages) {
    ComPtr<ILayer> first = RasterLayer(u"Elevation");
    ComPtr<ILayer> second = RasterLayer(u"Slope (deg)");
    ComPtr<ILayer> group = fakes::AsLayer(MakeComObject<fakes::GroupLayer>(u"Terrain", std::vector{first, second}));
    // A recursive enumeration hands out the group and then its members again.
    AttachMap(Reference(4326), {group, first, second});
    ScopedLogCapture log;
    EXPECT_EQ(server->BuildCatalog(), S_OK);
    EXPECT_EQ(Names(*server), (std::vector<std::u16string>{u"Elevation", u"Slope_(deg)"}));
    EXPECT_EQ(server->m_coverageCount, 2);
    EXPECT_EQ(server->m_logCodeBase, 15000);
    EXPECT_EQ(server->m_serviceName.View(), u"Layers");
    EXPECT_EQ(server->m_serviceDescription.View(), u"The map");
    EXPECT_EQ(BstrView(server->m_coverageDescriptions[1]), u"about Slope (deg)");
    std::vector<LogEntry> entries = CatalogEntries(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, 15004);
    EXPECT_EQ(entries[0].text, "WCSServer is initialized on a MapServer.");
    // The catalog is built once.
    EXPECT_EQ(server->BuildCatalog(), S_OK);
    EXPECT_EQ(server->m_coverageCount, 2);
}

TEST_F(MapWalkTest, RasterWithoutReferenceTakesTheMapOne) {
    AttachMap(Reference(32632), {RasterLayer(u"scan", 0)});
    EXPECT_EQ(server->BuildCatalog(), S_OK);
    ASSERT_EQ(server->m_coverageCount, 1);
    EXPECT_EQ(server->m_coverageCrsCodes[0], 32632);
}

TEST_F(MapWalkTest, RasterWithoutReferenceInMapWithoutOneIsSkipped) {
    AttachMap(nullptr, {RasterLayer(u"scan", 0), RasterLayer(u"dem")});
    ScopedLogCapture log;
    EXPECT_EQ(server->BuildCatalog(), S_OK);
    EXPECT_EQ(Names(*server), std::vector<std::u16string>{u"dem"});
    std::vector<LogEntry> entries = CatalogEntries(log);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].code, 15042);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].text, "Raster layer scan has no spatial reference, and can't be published as a WCS coverage.");
    EXPECT_EQ(entries[1].code, 15004);
}

TEST_F(MapWalkTest, FeatureLayerGivesNothing) {
    AttachMap(Reference(4326), {fakes::AsLayer(MakeComObject<fakes::Layer>(u"roads")), RasterLayer(u"dem")});
    ScopedLogCapture log;
    EXPECT_EQ(server->BuildCatalog(), S_OK);
    EXPECT_EQ(Names(*server), std::vector<std::u16string>{u"dem"});
    EXPECT_EQ(CatalogEntries(log).size(), 1u);
}

TEST_F(MapWalkTest, MosaicMembersAreSkippedOnTheLayerInformationRoute) {
    auto raster = [&](const char* name) { return ComPtr<IUnknown>(Raster(name).Get()); };
    AttachInfos({{0, u"Mosaic", u"all tiles", u"Mosaic Layer", {1, 2}, raster("mosaic")},
                 {1, u"tile1", u"", u"Raster Layer", {}, raster("tile1")},
                 {2, u"tile2", u"", u"Raster Layer", {}, raster("tile2")},
                 {3, u"dem", u"heights", u"Raster Layer", {}, raster("dem")},
                 {4, u"roads", u"", u"Feature Layer", {}, nullptr}});
    EXPECT_EQ(server->BuildCatalog(), S_OK);
    EXPECT_EQ(Names(*server), (std::vector<std::u16string>{u"Mosaic", u"dem"}));
    EXPECT_EQ(BstrView(server->m_coverageDescriptions[1]), u"heights");
    EXPECT_EQ(server->m_mosaicSublayerIds.size(), 2u);
}

TEST_F(MapWalkTest, MosaicMembersStayOnTheMapObjectRoute) {
    ComPtr<ILayer> mosaic = RasterLayer(u"Mosaic");
    AttachMap(Reference(4326), {mosaic, RasterLayer(u"tile1"), RasterLayer(u"tile2")});
    EXPECT_EQ(server->BuildCatalog(), S_OK);
    EXPECT_EQ(Names(*server), (std::vector<std::u16string>{u"Mosaic", u"tile1", u"tile2"}));
}

TEST_F(MapWalkTest, LayerInformationWithoutReferenceUsesNone) {
    ComPtr<IUnknown> scan(Raster("scan2", 0).Get());
    AttachInfos({{7, u"scan", u"", u"Raster Layer", {}, scan}});
    ScopedLogCapture log;
    EXPECT_EQ(server->BuildCatalog(), S_OK);
    EXPECT_EQ(server->m_coverageCount, 0);
    std::vector<LogEntry> entries = CatalogEntries(log);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].code, 15042);
}

TEST_F(MapWalkTest, MissingHostPiecesEndWithPending) {
    EXPECT_EQ(server->BuildCatalog(), E_PENDING);
    Attach(fakes::AsServerObject(MakeComObject<fakes::OtherServer>()));
    ScopedLogCapture log;
    EXPECT_EQ(server->BuildCatalog(), E_PENDING);
    EXPECT_EQ(server->m_coverageCount, 0);
    EXPECT_TRUE(CatalogEntries(log).empty());
}

}  // namespace
