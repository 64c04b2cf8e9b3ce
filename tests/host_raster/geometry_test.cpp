// Spatial references by EPSG code, axis order answers, envelopes and their projection.

#include <gtest/gtest.h>

#include <cmath>

#include "host/core/object_factory.h"
#include "host/geometry/class_ids.h"
#include "raster_fixtures.h"

using namespace rastertest;

namespace {

std::string Utf8(BSTR text) {
    std::string result = Utf16ToUtf8(BstrView(text));
    SysFreeString(text);
    return result;
}

ComPtr<ISpatialReferenceFactory> Factory() {
    ComPtr<ISpatialReferenceFactory> factory;
    EXPECT_EQ(ZoCreateInstance(CLSID_SpatialReferenceEnvironment, IidOf<ISpatialReferenceFactory>(),
                               factory.OutVoid()),
              S_OK);
    return factory;
}

}  // namespace

TEST(GmlSwapAxis, FollowsTheEpsgAxisOrder) {
    const struct {
        LONG code;
        bool swap;
    } cases[] = {{4326, true}, {2193, true},  {3035, true},   {31467, true},
                 {4258, true}, {3857, false}, {32611, false}, {26911, false},
                 {0, false},   {-5, false},   {999999, false}};
    for (const auto& c : cases) EXPECT_EQ(XmlUtils::GmlSwapAxis(c.code), c.swap) << c.code;
}

TEST(SpatialReferenceFactory, CreatesByKindAndRefusesUnknownCodes) {
    ComPtr<ISpatialReferenceFactory> factory = Factory();
    ComPtr<ISpatialReference> wgs84, utm, wrongKind, unknown, zero;
    EXPECT_EQ(factory->CreateGeographicCoordinateSystem(4326, wgs84.Out()), S_OK);
    EXPECT_EQ(factory->CreateProjectedCoordinateSystem(32611, utm.Out()), S_OK);
    EXPECT_EQ(factory->CreateProjectedCoordinateSystem(4326, wrongKind.Out()), E_INVALIDARG);
    EXPECT_EQ(factory->CreateSpatialReference(999999, unknown.Out()), E_INVALIDARG);
    EXPECT_EQ(factory->CreateSpatialReference(0, zero.Out()), E_INVALIDARG);
    EXPECT_FALSE(wrongKind || unknown || zero);

    LONG code = 0;
    utm->get_FactoryCode(&code);
    EXPECT_EQ(code, 32611);
    EXPECT_TRUE(Query<IProjectedCoordinateSystem>(utm));
    EXPECT_FALSE(Query<IGeographicCoordinateSystem>(utm));
    EXPECT_TRUE(Query<IGeographicCoordinateSystem>(wgs84));
    EXPECT_FALSE(Query<IUnknownCoordinateSystem>(wgs84));

    BSTR unit = nullptr;
    Query<IProjectedCoordinateSystem>(utm)->get_LinearUnitName(&unit);
    EXPECT_EQ(Utf8(unit), "metre");
    Query<IGeographicCoordinateSystem>(wgs84)->get_AngularUnitName(&unit);
    EXPECT_EQ(Utf8(unit), "degree");

    ComPtr<ISpatialReference> base;
    EXPECT_EQ(Query<IProjectedCoordinateSystem>(utm)->get_GeographicCoordinateSystem(base.Out()),
              S_OK);
    VARIANT_BOOL same = VARIANT_FALSE;
    base->IsSame(wgs84.Get(), &same);
    EXPECT_EQ(same, VARIANT_TRUE);
    utm->IsSame(wgs84.Get(), &same);
    EXPECT_EQ(same, VARIANT_FALSE);

    // The set-up calls keep the definition.
    EXPECT_EQ(Query<ISpatialReferenceResolution>(wgs84)->ConstructFromHorizon(), S_OK);
    EXPECT_EQ(Query<ISpatialReferenceTolerance>(wgs84)->SetDefaultXYTolerance(), S_OK);
    wgs84->get_FactoryCode(&code);
    EXPECT_EQ(code, 4326);
}

TEST(SpatialReferenceFactory, CodesComeOnlyFromTheEpsgAuthority) {
    ComPtr<ISpatialReferenceFactory> factory = Factory();
    const struct {
        const char* text;
        LONG code;
        bool unknown;
    } cases[] = {
        {"EPSG:3035", 3035, false},
        // Another authority's code is not an EPSG code.
        {"PROJCS[\"World_Mollweide\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_"
         "1984\",6378137,"
         "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION["
         "\"Mollweide\"],"
         "PARAMETER[\"central_meridian\",0],UNIT[\"metre\",1],AUTHORITY[\"IGNF\",\"54009\"]]",
         0, false},
        {"+proj=utm +zone=11 +datum=WGS84 +units=m +no_defs", 0, false},
        {"LOCAL_CS[\"Plant grid\",UNIT[\"metre\",1]]", 0, true},
        {"", 0, true},
    };
    for (const auto& c : cases) {
        BSTR text = Text(c.text);
        ComPtr<ISpatialReference> reference;
        ASSERT_EQ(factory->CreateFromWkt(text, reference.Out()), S_OK) << c.text;
        SysFreeString(text);
        LONG code = -1;
        reference->get_FactoryCode(&code);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(static_cast<bool>(Query<IUnknownCoordinateSystem>(reference)), c.unknown)
            << c.text;
    }
    BSTR garbage = Text("not a reference system");
    ComPtr<ISpatialReference> none;
    EXPECT_EQ(factory->CreateFromWkt(garbage, none.Out()), E_INVALIDARG);
    SysFreeString(garbage);
}

TEST(Envelope, ProjectionHoldsTheWholeSourceBox) {
    ComPtr<ISpatialReference> utm = Reference(32611), wgs84 = Reference(4326);
    ComPtr<IEnvelope> box = Envelope(300000, 3500000, 700000, 4500000, utm.Get());
    ASSERT_EQ(box->Project(wgs84.Get()), S_OK);
    double xmin, ymin, xmax, ymax;
    box->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    // Longitude first, whatever the EPSG axis order of 4326 is.
    EXPECT_GT(xmin, -122);
    EXPECT_LT(xmax, -114);
    EXPECT_GT(ymin, 31);
    EXPECT_LT(ymax, 41);
    // Every point along the source edges lies inside the projected box.
    OGRSpatialReference from, to;
    from.importFromEPSG(32611);
    to.importFromEPSG(4326);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&from, &to));
    for (int i = 0; i <= 100; ++i) {
        double xs[4] = {300000 + 4000.0 * i, 300000 + 4000.0 * i, 300000, 700000};
        double ys[4] = {3500000, 4500000, 3500000 + 10000.0 * i, 3500000 + 10000.0 * i};
        ASSERT_TRUE(t->Transform(4, xs, ys));
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(xs[k], xmin - 1e-9);
            EXPECT_LE(xs[k], xmax + 1e-9);
            EXPECT_GE(ys[k], ymin - 1e-9);
            EXPECT_LE(ys[k], ymax + 1e-9);
        }
    }
    ComPtr<ISpatialReference> attached;
    box->get_SpatialReference(attached.Out());
    LONG code = 0;
    attached->get_FactoryCode(&code);
    EXPECT_EQ(code, 4326);
}

TEST(Envelope, BoxAcrossTheAntimeridianIsNeverInverted) {
    // UTM zone 60 north, a box reaching east beyond 180 degrees.
    ComPtr<IEnvelope> box = Envelope(600000, 5000000, 900000, 5300000, Reference(32660).Get());
    ASSERT_EQ(box->Project(Reference(4326).Get()), S_OK);
    double xmin, ymin, xmax, ymax;
    box->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    EXPECT_LE(xmin, xmax);
    EXPECT_LE(ymin, ymax);
}

TEST(Envelope, EmptinessIntersectionAndBadProjections) {
    ComPtr<ISpatialReference> utm = Reference(32611);
    ComPtr<IEnvelope> a = Envelope(0, 0, 10, 10, utm.Get());
    ComPtr<IEnvelope> b = Envelope(5, -5, 20, 5, utm.Get());
    ComPtr<IEnvelope> far = Envelope(50, 50, 60, 60, utm.Get());
    ComPtr<IEnvelope> copy;
    ASSERT_EQ(a->Clone(copy.Out()), S_OK);
    ASSERT_EQ(copy->Intersect(b.Get()), S_OK);
    double xmin, ymin, xmax, ymax;
    copy->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    EXPECT_EQ(xmin, 5);
    EXPECT_EQ(ymin, 0);
    EXPECT_EQ(xmax, 10);
    EXPECT_EQ(ymax, 5);
    VARIANT_BOOL empty = VARIANT_FALSE;
    a->get_IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_FALSE);  // the clone was cut, not the original
    copy->Intersect(far.Get());
    copy->get_IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    double width = -1;
    copy->get_Width(&width);
    EXPECT_EQ(width, 0);

    ComPtr<IEnvelope> fresh;
    ASSERT_EQ(CreateEnvelope(1, 1, 0, 0, nullptr, fresh.Out()), S_OK);
    fresh->get_IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    // Empty boxes and boxes without a reference system cannot be projected; they stay as they were.
    EXPECT_TRUE(FAILED(copy->Project(Reference(4326).Get())));
    ComPtr<IEnvelope> unreferenced = Envelope(0, 0, 1, 1, nullptr);
    EXPECT_TRUE(FAILED(unreferenced->Project(Reference(4326).Get())));
    unreferenced->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    EXPECT_EQ(xmax, 1);
}

TEST(ProjectCellSize, KeepsTheCellCountOfTheExtent) {
    ComPtr<IEnvelope> extent = Envelope(500000, 4000000, 530000, 4030000, Reference(32611).Get());
    double cellX = 30, cellY = 30;
    ASSERT_EQ(ProjectCellSize(extent.Get(), Reference(4326).Get(), &cellX, &cellY), S_OK);
    ComPtr<IEnvelope> projected;
    extent->Clone(projected.Out());
    projected->Project(Reference(4326).Get());
    double w, h;
    projected->get_Width(&w);
    projected->get_Height(&h);
    EXPECT_NEAR(cellX, w / 1000, 1e-12);
    EXPECT_NEAR(cellY, h / 1000, 1e-12);
    // The extent itself is not moved.
    double xmin, ymin, xmax, ymax;
    extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    EXPECT_EQ(xmin, 500000);
    double badX = 0, badY = 30;
    EXPECT_EQ(ProjectCellSize(extent.Get(), Reference(4326).Get(), &badX, &badY), E_INVALIDARG);
}
