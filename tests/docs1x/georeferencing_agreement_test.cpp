// The grid a client reads from the 1.0.0 and 1.1.x descriptions (size, origin, cell size) is the
// raster's own, and the longitude/latitude boxes of the capabilities and descriptions hold the
// raster's extent, in every version.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "docs_fixture.h"

namespace docs1x {
namespace {

// libxml2 hands out objects that need its own free functions, so these deleters let unique_ptr
// release them even when an ASSERT leaves the test early.
struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextDeleter {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectDeleter {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

// The numbers of every node an XPath selects, in document order (namespaces: the document's
// default one as "d", "ows" and "gml" as the version uses them).
class Document {
  public:
    // A failed parse returns before the context is made, leaving both members null. XPath 1.0
    // treats an unprefixed name as one in no namespace, so elements of the document's default
    // namespace can only be selected through the "d" prefix registered here. XML_PARSE_NONET keeps
    // the parser from fetching anything over the network.
    Document(const std::string& bytes, const char* defaultNs, const char* owsNs)
        : m_doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "d.xml", nullptr,
                              XML_PARSE_NONET)) {
        if (!m_doc) return;
        m_context.reset(xmlXPathNewContext(m_doc.get()));
        xmlXPathRegisterNs(m_context.get(), BAD_CAST "d", BAD_CAST defaultNs);
        xmlXPathRegisterNs(m_context.get(), BAD_CAST "ows", BAD_CAST owsNs);
        xmlXPathRegisterNs(m_context.get(), BAD_CAST "gml", BAD_CAST "http://www.opengis.net/gml");
    }
    bool Loaded() const { return static_cast<bool>(m_context); }

    // Joins the numbers of all selected nodes into one flat list, so two nodes holding "1 2" and
    // "3 4" give 1, 2, 3, 4. A path that selects nothing gives an empty list, which the size
    // checks of the callers turn into a failure.
    std::vector<double> Numbers(const std::string& path) const {
        std::vector<double> numbers;
        std::unique_ptr<xmlXPathObject, ObjectDeleter> result(
            xmlXPathEvalExpression(BAD_CAST path.c_str(), m_context.get()));
        if (!result || result->nodesetval == nullptr) return numbers;
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            std::istringstream words(reinterpret_cast<const char*>(text));
            // Reading stops at the first word of a node that is not a number, and the next node
            // starts afresh with its own stream.
            for (double value; words >> value;) numbers.push_back(value);
            xmlFree(text);
        }
        return numbers;
    }

  private:
    // The context points into the document, so it is declared second: members are destroyed in
    // reverse order and the context goes first.
    std::unique_ptr<xmlDoc, DocDeleter> m_doc;
    std::unique_ptr<xmlXPathContext, ContextDeleter> m_context;
};

// What GDAL says about the raster: size, geotransform, and the extent in longitude/latitude.
struct RasterTruth {
    int columns = 0, rows = 0;
    // GDAL's order: left edge, cell width, row rotation, top edge, column rotation, and a cell
    // height that is negative because rows run southwards.
    double transform[6] = {};
    double lonLat[4] = {};  // west, south, east, north
};

// Works from the same spec the service's raster is built from and not from any answer of the
// service, so the expected values are independent of the documents under test.
RasterTruth Truth(const RasterSpec& spec) {
    RasterTruth truth;
    truth.columns = spec.width;
    truth.rows = spec.height;
    const double transform[6] = {spec.originX, spec.cellX, 0, spec.originY, 0, -spec.cellY};
    std::copy(std::begin(transform), std::end(transform), truth.transform);
    const double xmin = spec.originX, xmax = spec.originX + spec.width * spec.cellX;
    const double ymax = spec.originY, ymin = spec.originY - spec.height * spec.cellY;
    OGRSpatialReference source, target;
    source.importFromEPSG(spec.epsg);
    target.importFromEPSG(4326);
    // Without this order GDAL 3 follows the authority's axes, which for 4326 are latitude first,
    // and the bounds would come back as south, west, north, east.
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> transformation(
        OGRCreateCoordinateTransformation(&source, &target));
    // Straight edges of a projected grid can bend in longitude/latitude, so 21 extra points along
    // each edge are transformed too. The four corners alone could miss the true extreme.
    transformation->TransformBounds(xmin, ymin, xmax, ymax, &truth.lonLat[0], &truth.lonLat[1],
                                    &truth.lonLat[2], &truth.lonLat[3], 21);
    return truth;
}

// The size is asserted first because the loop indexes both lists by the length of the first. A
// failed assertion leaves only this helper, and the calling test goes on.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

constexpr const char* kWcs10 = "http://www.opengis.net/wcs";
constexpr const char* kWcs11 = "http://www.opengis.net/wcs/1.1";

// Version 1.1.0 writes its common elements in the older OWS namespace, so a path with the wrong
// one would select nothing.
const char* Ows11(const std::u16string& version) {
    return version == u"1.1.0" ? "http://www.opengis.net/ows" : "http://www.opengis.net/ows/1.1";
}

TEST(GeoreferencingAgreement, EveryVersionDescribesTheRastersGrid) {
    std::vector<RasterSpec> specs = FiveCoverages();
    specs.erase(specs.begin() + 3);  // the paletted raster is the same grid as any other
    DocsService service(specs, {});
    for (const RasterSpec& spec : specs) {
        const RasterTruth truth = Truth(spec);
        const std::u16string name(spec.name.begin(), spec.name.end());
        // The tolerance grows with the size of the origin, since subtracting half a cell from a
        // large coordinate loses absolute precision. Origins of 500000 and 4600000 give 0.0051,
        // while a grid near zero keeps 1e-9.
        const double tolerance =
            1e-9 * std::max(1.0, std::fabs(truth.transform[0]) + std::fabs(truth.transform[3]));
        const std::vector<double> lonLat = {truth.lonLat[0], truth.lonLat[1], truth.lonLat[2],
                                            truth.lonLat[3]};

        // 1.0.0: grid columns first; origin and offsets easting first (DoSwapAxis off).
        Document describe10(service.Describe10(name).bytes, kWcs10, kWcs10);
        ASSERT_TRUE(describe10.Loaded());
        const std::string grid10 =
            "//d:CoverageOffering/d:domainSet/d:spatialDomain/gml:RectifiedGrid";
        // The upper limit is the index of the last cell, not a count: 10 columns end at 9. Indices
        // are whole numbers, so no tolerance is given.
        ExpectNear(describe10.Numbers(grid10 + "/gml:limits/gml:GridEnvelope/gml:high"),
                   {truth.columns - 1.0, truth.rows - 1.0}, 0, spec.name + " 1.0.0 high");
        const std::vector<double> origin10 = describe10.Numbers(grid10 + "/gml:origin/gml:pos");
        const std::vector<double> offsets10 = describe10.Numbers(grid10 + "/gml:offsetVector");
        // Both lists are indexed below, so their sizes must be certain first. The four offsets are
        // two vectors, the step per column and then the step per row, hence 0 and 3 are the ones
        // along the axes.
        ASSERT_EQ(origin10.size(), 2u);
        ASSERT_EQ(offsets10.size(), 4u);
        // The document's origin is the centre of the first cell, whereas the geotransform starts
        // at its outer corner. With a corner at (100, 200) and cells of 10 the centre is (105,
        // 195): 105 - 10/2 gives 100, and 195 - (-10)/2 gives 200.
        ExpectNear({origin10[0] - offsets10[0] / 2, offsets10[0], origin10[1] - offsets10[3] / 2,
                    offsets10[3]},
                   {truth.transform[0], truth.transform[1], truth.transform[3], truth.transform[5]},
                   tolerance, spec.name + " 1.0.0 grid");
        // The envelope holds two positions, and reading them in document order gives west, south,
        // east, north, the order of lonLat.
        ExpectNear(describe10.Numbers("//d:CoverageOffering/d:lonLatEnvelope/gml:pos"), lonLat,
                   1e-9, spec.name + " 1.0.0 description box");

        for (const std::u16string version : {u"1.1.0", u"1.1.1", u"1.1.2"}) {
            const std::string label = spec.name + " " + std::string(version.begin(), version.end());
            Document describe11(service.Describe11(version, name).bytes, kWcs11, Ows11(version));
            ASSERT_TRUE(describe11.Loaded()) << label;
            const std::string domain = "//d:CoverageDescription/d:Domain/d:SpatialDomain";
            const std::vector<double> upper = describe11.Numbers(
                domain + "/ows:BoundingBox[@crs='urn:ogc:def:crs:OGC::imageCRS']/ows:UpperCorner");
            ExpectNear(upper, {truth.columns - 1.0, truth.rows - 1.0}, 0, label + " image box");
            // The EPSG order: latitude first for 4326.
            const bool latitudeFirst = spec.epsg == 4326;
            const std::vector<double> origin =
                describe11.Numbers(domain + "/d:GridCRS/d:GridOrigin");
            const std::vector<double> offsets =
                describe11.Numbers(domain + "/d:GridCRS/d:GridOffsets");
            ASSERT_EQ(origin.size(), 2u) << label;
            ASSERT_EQ(offsets.size(), 2u) << label;
            // Picks the easting and northing out of either order. For 4326 the longitude is the
            // second number, so x is 1 and y is 0; the offsets follow the same order as the
            // origin.
            const int x = latitudeFirst ? 1 : 0, y = latitudeFirst ? 0 : 1;
            ExpectNear(
                {origin[x] - offsets[x] / 2, offsets[x], origin[y] - offsets[y] / 2, offsets[y]},
                {truth.transform[0], truth.transform[1], truth.transform[3], truth.transform[5]},
                tolerance, label + " grid");
        }

        // The capabilities boxes are the description's box.
        Document capabilities10(service.Capabilities10(u"/WCS_Capabilities/ContentMetadata").bytes,
                                kWcs10, kWcs10);
        // The name in the predicate keeps the boxes of the other coverages out of the list.
        ExpectNear(capabilities10.Numbers("//d:CoverageOfferingBrief[d:name='" + spec.name +
                                          "']/d:lonLatEnvelope/gml:pos"),
                   lonLat, 1e-9, spec.name + " 1.0.0 capabilities box");
        for (const std::u16string version : {u"1.1.0", u"1.1.1", u"1.1.2"}) {
            Document capabilities11(service.Capabilities11(version, u"Contents").bytes, kWcs11,
                                    Ows11(version));
            const std::string summary =
                "//d:CoverageSummary[d:Identifier='" + spec.name + "']/ows:WGS84BoundingBox";
            std::vector<double> box = capabilities11.Numbers(summary + "/ows:LowerCorner");
            const std::vector<double> upperCorner =
                capabilities11.Numbers(summary + "/ows:UpperCorner");
            // Appending the upper corner to the lower one gives west, south, east, north. This box
            // is longitude first in every version, so no swap is needed, even for 4326.
            box.insert(box.end(), upperCorner.begin(), upperCorner.end());
            ExpectNear(box, lonLat, 1e-9, spec.name + " 1.1.x capabilities box");
        }
    }
}

}  // namespace
}  // namespace docs1x
