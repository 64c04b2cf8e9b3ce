// The WCS 1.0.0 coverage description of one coverage.
#include "describe/coverage_offering10.h"

#include <string>

#include "documents/coverage_box.h"
#include "documents/document_text.h"
#include "documents/offering_brief10.h"
#include "describe/coverage_facts.h"
#include "describe/grid_geometry.h"
#include "documents/no_data_values.h"
#include "documents/temporal_fragment.h"
#include "host/core/delimited_list.h"
#include "host/geometry/interfaces.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/coordinate_pair.h"
#include "util/document_names.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

namespace attribute = document_names::attribute;
namespace gml = document_names::gml;
namespace wcs1x = document_names::wcs1x;
using namespace document_names::wcs10;

// Each XmlScope closes its element when it is destroyed, so the braces decide the nesting. The
// envelope ends before the rectified grid starts, which makes the two siblings inside the spatial
// domain. Moving a brace changes the document's structure.
void WriteDomainSet(XmlWriter& xml, const std::string& crs, const GridGeometry& grid, LONG columns,
                    LONG rows, const std::string& temporalDomain) {
    XmlScope domain(xml, kDomainSet);
    {
        XmlScope spatial(xml, kSpatialDomain);
        {
            XmlScope envelope(xml, gml::kEnvelope, {{attribute::kSrsName, crs}});
            // The corners go out in the order grid holds them. Only the high grid index further
            // down is reordered here.
            xml.Element(gml::kPos, CoordinatePair(grid.lower[0], grid.lower[1]),
                        {{attribute::kDimension, "2"}});
            xml.Element(gml::kPos, CoordinatePair(grid.upper[0], grid.upper[1]),
                        {{attribute::kDimension, "2"}});
        }
        XmlScope rectified(xml, gml::kRectifiedGrid,
                           {{attribute::kSrsName, crs}, {attribute::kDimension, "2"}});
        {
            XmlScope limits(xml, gml::kLimits);
            XmlScope envelope(xml, gml::kGridEnvelope);
            // The low corner's line ends with a blank.
            xml.StartTagOpen(gml::kLow);
            // Text and end tag are written by hand so that the blank can follow the end tag,
            // before the line feed.
            xml.Raw("0 0</" + std::string(gml::kLow) + "> ");
            xml.LineFeed();
            // The high corner is the last cell index, one below the count, because the low corner
            // is 0 0. A raster of 400 columns and 300 rows gives "399 299", or "299 399" when the
            // axes are swapped.
            const LONG first = grid.swapped ? rows - 1 : columns - 1;
            const LONG second = grid.swapped ? columns - 1 : rows - 1;
            xml.Element(gml::kHigh, FormatInt(first) + " " + FormatInt(second));
        }
        xml.Element(gml::kAxisName, "Raster_Pixel_Columns(X-axis)");
        xml.Element(gml::kAxisName, "Raster_Pixel_Rows(Y-axis)");
        {
            XmlScope origin(xml, gml::kOrigin);
            xml.Element(gml::kPos, CoordinatePair(grid.origin[0], grid.origin[1]));
        }
        // Each offset vector has a single non-zero component, so each grid axis runs along one
        // axis of the reference system. Steps of 10 and -10 give "10 0" and "0 -10".
        xml.Element(gml::kOffsetVector, FormatG18(grid.firstStep) + " 0",
                    {{attribute::kDimension, "2"}});
        xml.Element(gml::kOffsetVector, "0 " + FormatG18(grid.secondStep),
                    {{attribute::kDimension, "2"}});
    }
    // The spatial domain is closed by now, so the fragment becomes its sibling inside the domain
    // set. It is finished markup and goes out unescaped.
    xml.Raw(temporalDomain);
}

// Writes the range set from the band count and the no-data values. Either part can be left out on
// its own, and the name and label are written in any case.
void WriteRangeSet(XmlWriter& xml, LONG coverage, std::u16string_view name, LONG bands,
                   const NoDataValues& noData) {
    XmlScope rangeSet(xml, kRangeSetProperty);
    XmlScope range(xml, kRangeSet);
    xml.Element(kName, "RangeSet_" + FormatInt(coverage));
    // The name is escaped before the suffix is joined, since the result is passed on as markup.
    xml.ElementMarkup(kLabel, EscapedText(name) + " RangeSet");
    // The axis description and the null values stand at the range set's own indentation.
    XmlShift outdented(xml, -kXmlStep);
    // The block closes the axis description before the null values begin, so these do not end up
    // inside it. Without bands the whole description is left out rather than written with an empty
    // value list.
    if (bands > 0) {
        // Its content stands two steps in.
        XmlScope outer(xml, kAxisDescriptionProperty, {}, {.step = 2 * kXmlStep});
        XmlScope axis(xml, kAxisDescription);
        xml.Element(kName, "Band");
        xml.Element(kLabel, "Band Numbers");
        XmlScope values(xml, kValues);
        // Bands are numbered from 1, so three bands give the values 1, 2 and 3.
        for (LONG band = 1; band <= bands; ++band) xml.Element(kSingleValue, FormatInt(band));
    }
    // The element appears only for a list of values that is not marked single; an empty list
    // writes nothing.
    if (!noData.single && !noData.values.empty()) {
        // The values stand at the element's own indentation.
        XmlScope nulls(xml, kNullValues, {}, {.step = 0});
        for (double value : noData.values) xml.Element(kSingleValue, FormatG18(value));
    }
}

void WriteServiceLists(XmlWriter& xml, WCSBaseServer& server, LONG coverage, LONG code) {
    // Both limits must be above 0; if only one is set, the element is left out.
    if (server.m_maxImageWidth > 0 && server.m_maxImageHeight > 0) {
        XmlScope limit(xml, wcs1x::kDimensionLimit);
        xml.Element(wcs1x::kRows, FormatInt(server.m_maxImageHeight));
        xml.Element(wcs1x::kColumns, FormatInt(server.m_maxImageWidth));
    }
    const std::string crs = EpsgName(code);
    {
        XmlScope crsList(xml, kSupportedCrss);
        xml.Element(kRequestResponseCrss, EpsgName(4326));
        // EPSG:4326 is offered for every coverage, so a coverage that is itself in 4326 must not
        // list it twice. Code 3857 gives two entries, code 4326 gives one.
        if (code != 4326) xml.Element(kRequestResponseCrss, crs);
        xml.Element(kNativeCrss, crs);
    }
    {
        // The formats stand one step left of the element.
        XmlScope formats(xml, kSupportedFormats, {{attribute::kNativeFormat, "GeoTIFF"}},
                         {.step = -kXmlStep});
        // The list is split before each format is escaped. Escaping first could add semicolons, as
        // in "&amp;", and these would be taken for separators.
        for (const zo::String& format :
             zo::DelimitedList(CoverageFormats(server, coverage), u';', false, true))
            xml.ElementMarkup(kFormats, EscapedText(format));
    }
    XmlScope interpolations(xml, kSupportedInterpolations,
                            {{attribute::kDefault, "nearest neighbor"}});
    for (const char* method : {"nearest neighbor", "bilinear", "bicubic"})
        xml.Element(kInterpolationMethod, method);
}

}  // namespace

// Works out all geometry first, then writes the parts in the sequence the WCS 1.0.0 schema
// expects: brief elements, domain set, range set, service lists. Keep that sequence when adding a
// part.
HRESULT WriteCoverageOffering(WCSBaseServer& server, LONG coverage, IEnvelope* extent, LONG columns,
                              LONG rows, LONG bands, std::u16string_view name,
                              std::u16string_view description, const VARIANT& noData,
                              ResponseWriter& out) {
    const LONG code = CoverageCrsCode(server, coverage);
    // The axes are swapped only when the reference system asks for it and the server setting
    // allows it.
    const bool swapped = XmlUtils::GmlSwapAxis(code) && server.m_doSwapAxis;
    ComPtr<ISpatialReference> reference;
    server.CreateSpatialReference(code, reference.Out());
    const CoverageBox box = ProjectedBox(extent, reference.Get());
    // The brief elements need the extent in longitude and latitude. For code 4326 the box already
    // is that, which saves a second projection.
    const CoverageBox lonLat = code == 4326 ? box : ProjectedBox(extent, server.m_wgs84.Get());
    const GridGeometry grid = MakeGridGeometry(box, columns, rows, swapped);

    XmlWriter xml(out);
    // The offering's content stands two steps in.
    XmlScope offering(xml, kCoverageOffering, {}, {.step = 2 * kXmlStep});
    WriteOfferingBriefElements(server, coverage, name, description, lonLat, xml);
    WriteDomainSet(xml, EpsgName(code), grid, columns, rows,
                   TemporalFragment(server, TemporalKind::Domain, u""));
    WriteRangeSet(xml, coverage, name, bands, ReadNoDataValues(noData));
    WriteServiceLists(xml, server, coverage, code);
    return S_OK;
}

// Both checks come before the first write, so a failure here leaves the output untouched.
HRESULT WCSBaseServer::DescribeCoverage10(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return E_INVALIDARG;
    CoverageFacts facts;
    if (!ReadCoverageFacts(*this, coverage, facts)) return E_FAIL;
    // The extent is passed as a bare pointer that facts keeps alive until the call returns.
    return WriteCoverageOffering(*this, coverage, facts.extent.Get(), facts.columns, facts.rows,
                                 facts.bands, CoverageName(*this, coverage),
                                 CoverageDescription(*this, coverage), *facts.noData.Get(), out);
}
