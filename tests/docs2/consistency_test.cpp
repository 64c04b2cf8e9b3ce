// Where a coverage lies, as the 2.0.1 capabilities and descriptions state it, agrees with the
// raster itself: the longitude/latitude box holds the projected native box, the described
// envelope is the raster's extent. Also a projected raster whose box crosses the antimeridian
// once it is in longitude and latitude.

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include "docs_fixture.h"

namespace {

using namespace docs2;

std::pair<double, double> Corner(const std::string& body, const std::string& element) {
    return NumberPair(body, element);
}

// The raster's corners and edge midpoints in longitude and latitude, through OGR.
std::vector<std::pair<double, double>> LonLatSamples(const RasterSpec& spec) {
    OGRSpatialReference source, target;
    source.importFromEPSG(spec.epsg);
    target.importFromEPSG(4326);
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&source, &target));
    const double west = spec.originX, east = spec.originX + spec.width * spec.cellX;
    const double north = spec.originY, south = spec.originY - spec.height * spec.cellY;
    std::vector<std::pair<double, double>> samples;
    for (double x : {west, (west + east) / 2, east})
        for (double y : {south, (south + north) / 2, north}) {
            double px = x, py = y;
            if (transform && transform->Transform(1, &px, &py)) samples.emplace_back(px, py);
        }
    return samples;
}

TEST(Consistency201, BoxesEnvelopesAndRasters) {
    const std::vector<RasterSpec> rasters = {GeographicDem(), ProjectedUtm(), MultiBand()};
    DocsService service(rasters, FullConfig());
    const std::string capabilities =
        service.Ask("service=WCS&request=GetCapabilities&version=2.0.1&sections=Contents").body;
    for (std::size_t i = 0; i < rasters.size(); ++i) {
        const RasterSpec& spec = rasters[i];
        SCOPED_TRACE(spec.name);
        const std::string id = "Coverage" + std::to_string(i + 1);
        const std::size_t at = capabilities.find("<wcs:CoverageId>" + id + "<");
        ASSERT_NE(at, std::string::npos);
        const std::string summary =
            capabilities.substr(capabilities.rfind("<wcs:CoverageSummary>", at));
        auto [west, south] = Corner(summary, "ows:LowerCorner");
        auto [east, north] = Corner(summary, "ows:UpperCorner");
        // Densified: the box holds every sampled point of the raster's edges (1e-9 degrees).
        for (auto [lon, lat] : LonLatSamples(spec)) {
            EXPECT_GE(lon, west - 1e-9);
            EXPECT_LE(lon, east + 1e-9);
            EXPECT_GE(lat, south - 1e-9);
            EXPECT_LE(lat, north + 1e-9);
        }
        const std::string description =
            service.Ask("service=WCS&request=DescribeCoverage&version=2.0.1&CoverageID=" + id).body;
        auto lower = Corner(description, "gml:lowerCorner");
        auto upper = Corner(description, "gml:upperCorner");
        const bool latitudeFirst = spec.epsg == 4326;
        if (latitudeFirst) {
            std::swap(lower.first, lower.second);
            std::swap(upper.first, upper.second);
        }
        EXPECT_DOUBLE_EQ(lower.first, spec.originX);
        EXPECT_DOUBLE_EQ(upper.second, spec.originY);
        EXPECT_DOUBLE_EQ(upper.first, spec.originX + spec.width * spec.cellX);
        EXPECT_DOUBLE_EQ(lower.second, spec.originY - spec.height * spec.cellY);
        if (latitudeFirst) {
            EXPECT_DOUBLE_EQ(west, lower.first);
            EXPECT_DOUBLE_EQ(north, upper.second);
        }
    }
}

TEST(Consistency201, ProjectedBoxAcrossTheAntimeridian) {
    RasterSpec pacific;
    pacific.name = "pacific";
    pacific.epsg = 3832;  // Mercator centred on 150 degrees east
    pacific.width = 20;
    pacific.height = 10;
    pacific.originX = 2000000;  // about 168 E; 20 cells of 200 km reach about 172 W
    pacific.originY = -1000000;
    pacific.cellX = 200000;
    pacific.cellY = 200000;
    DocsService service({pacific}, FullConfig());
    Answer capabilities =
        service.Ask("service=WCS&request=GetCapabilities&version=2.0.1&sections=Contents");
    ASSERT_EQ(capabilities.contentType, "text/xml");
    auto [west, south] = Corner(capabilities.body, "ows:LowerCorner");
    auto [east, north] = Corner(capabilities.body, "ows:UpperCorner");
    EXPECT_LE(west, east);
    EXPECT_LE(south, north);
    EXPECT_GE(west, -180.0);
    EXPECT_LE(east, 180.0);
    Answer description =
        service.Ask("service=WCS&request=DescribeCoverage&version=2.0.1&CoverageID=Coverage1");
    EXPECT_EQ(description.contentType, "text/xml");
    EXPECT_NE(description.body.find("axisLabels=\"x y\""), std::string::npos);
}

}  // namespace
