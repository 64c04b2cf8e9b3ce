// The WCS 1.1.x coverage description of one coverage.
#include "describe/coverage_description11.h"

#include <vector>

#include "documents/coverage_box.h"
#include "documents/document_text.h"
#include "documents/ows_prefix.h"
#include "describe/band_value_ranges.h"
#include "describe/coverage_facts.h"
#include "describe/grid_geometry.h"
#include "documents/no_data_values.h"
#include "documents/temporal_fragment.h"
#include "host/com/utf.h"
#include "host/core/delimited_list.h"
#include "host/geometry/interfaces.h"
#include "host/raster/pixel_types.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/coordinate_pair.h"
#include "util/document_names.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

namespace names = document_names;
namespace ows = document_names::ows;
namespace wcs1x = document_names::wcs1x;
using namespace document_names::wcs11;

// The flags are those used for section names, where empty pieces are skipped, so the blank that
// ends each list of BuildBandValueRanges adds no word. The words are copied and do not depend on
// the text passed in.
std::vector<std::u16string> Words(std::u16string_view text) {
    std::vector<std::u16string> words;
    for (const zo::String& word : zo::DelimitedList(text, u' ', false, true))
        words.emplace_back(word);
    return words;
}

// "<ows:BoundingBox crs="...">" directly followed by the lower corner on the same line.
void WriteBoundingBox(XmlWriter& xml, std::string_view crs, const std::string& lower,
                      const std::string& upper) {
    XmlScope box(xml, ows::kBoundingBox, {{names::attribute::kCrs, crs}}, {.afterStart = ""});
    xml.Element(ows::kLowerCorner, lower);
    xml.Element(ows::kUpperCorner, upper);
}

void WriteSpatialDomain(XmlWriter& xml, const std::string& crsUrn, const GridGeometry& grid,
                        LONG columns, LONG rows) {
    XmlScope spatial(xml, kSpatialDomain);
    // Pixel positions count from 0, so 100 columns and 50 rows give the corners "0 0" and "99 49".
    WriteBoundingBox(xml, kImageCrsUrn, "0 0", FormatInt(columns - 1) + " " + FormatInt(rows - 1));
    // MakeGridGeometry has already been told the axis order, so corners, origin and steps are
    // written as they come and must not be swapped again.
    WriteBoundingBox(xml, crsUrn, CoordinatePair(grid.lower[0], grid.lower[1]),
                     CoordinatePair(grid.upper[0], grid.upper[1]));
    XmlScope gridCrs(xml, kGridCrs);
    xml.Element(kGridBaseCrs, crsUrn);
    xml.Element(kGridOrigin, CoordinatePair(grid.origin[0], grid.origin[1]));
    xml.Element(kGridOffsets, CoordinatePair(grid.firstStep, grid.secondStep));
}

// The value ranges of the bands; any value when none are known (in the namespace of the
// version's domain elements, the only one that has it in 1.1.0).
void WriteDefinition(XmlWriter& xml, const std::string& p,
                     const std::optional<std::u16string>& ranges) {
    XmlScope definition(xml, kDefinition);
    std::vector<std::u16string> minimums, maximums;
    // "0 5 ;255 90 " is cut at its first semicolon into the minimums 0 and 5 and the maximums 255
    // and 90, which become the ranges 0 to 255 and 5 to 90. Without a semicolon there are no
    // maximums, and the any-value element is written.
    if (ranges) {
        const std::size_t split = ranges->find(u';');
        minimums = Words(std::u16string_view(*ranges).substr(0, split));
        if (split != std::u16string::npos)
            maximums = Words(std::u16string_view(*ranges).substr(split + 1));
    }
    // The shorter list sets the count, which keeps both indexes in the loop below within bounds.
    const std::size_t count = std::min(minimums.size(), maximums.size());
    if (count == 0) {
        xml.EmptyElement(p + std::string(names::LocalName(ows::kAnyValue)));
        return;
    }
    XmlScope allowed(xml, ows::kAllowedValues);
    for (std::size_t i = 0; i < count; ++i) {
        XmlScope range(xml, ows::kRange);
        xml.Element(ows::kMinimumValue, minimums[i]);
        xml.Element(ows::kMaximumValue, maximums[i]);
    }
}

void WriteField(XmlWriter& xml, WCSBaseServer& server, const CoverageDescription11& values) {
    const std::string p = OwsPrefix11(server);
    // The field's end tag stands one step left of its start tag.
    XmlScope field(xml, kField, {}, {.end = -kXmlStep});
    xml.Element(ows::kTitle, "Field_1");
    xml.Element(ows::kAbstract, "Field_1");
    xml.Element(kIdentifier, "Field_1");
    WriteDefinition(xml, p, values.bandValueRanges);
    // The null values, the interpolation methods and the axis stand at the field's own
    // indentation.
    XmlShift outdented(xml, -kXmlStep);
    // noData is dereferenced here although CoverageDescription11 starts it as null, so a caller
    // that wants the generated field has to set it.
    const NoDataValues noData = ReadNoDataValues(*values.noData);
    for (double value : noData.values) xml.Element(kNullValue, FormatG18(value));
    {
        // The block closes the methods before the axis is opened, which makes the two siblings.
        XmlScope methods(xml, kInterpolationMethods);
        for (const char* method : {"nearest", "linear", "cubic"})
            xml.Element(kInterpolationMethod, method);
        xml.Element(kDefault, "nearest");
    }
    // The axis stays open to the end of the function, so the data type is written inside it.
    // Destruction then runs backwards: the axis closes, the indentation shift ends, and the
    // field's end tag follows.
    XmlScope axis(xml, kAxis, {{names::attribute::kIdentifier, "BAND"}});
    {
        XmlScope keys(xml, kAvailableKeys);
        // Bands are numbered from 0 here, while coverage numbers start at 1.
        for (LONG band = 0; band < values.bands; ++band)
            xml.ElementMarkup(kKey, EscapedText(BandName(server, values.coverage, band)));
    }
    const std::u16string typeName = AsciiToUtf16(PixelTypeName(values.pixelType));
    if (!typeName.empty())
        xml.Element(p + std::string(names::LocalName(ows::kDataType)), typeName);
}

}  // namespace

HRESULT WriteCoverageDescription11(WCSBaseServer& server, const CoverageDescription11& values,
                                   ResponseWriter& out) {
    const LONG code = CoverageCrsCode(server, values.coverage);
    // The EPSG URN names the CRS with its own axis order, so that order is written whatever
    // DoSwapAxis says (it governs 1.0.0 only).
    const bool swapped = XmlUtils::GmlSwapAxis(code);
    ComPtr<ISpatialReference> reference;
    server.CreateSpatialReference(code, reference.Out());
    // The box is taken in the reference created from the same code that names the CRS in crsUrn.
    // Coordinates and name therefore have to change together.
    const GridGeometry grid = MakeGridGeometry(ProjectedBox(values.extent, reference.Get()),
                                               values.columns, values.rows, swapped);
    const std::string crsUrn = EpsgUrn(code);

    XmlWriter xml(out);
    XmlScope description(xml, kCoverageDescription);
    xml.ElementMarkup(ows::kTitle, EscapedText(values.name));
    xml.ElementMarkup(ows::kAbstract, EscapedText(values.description));
    xml.ElementMarkup(kIdentifier, EscapedText(CoverageIdentifier10(server, values.coverage)));
    {
        // The domain's end tag stands one step right of its start tag.
        XmlScope domain(xml, kDomain, {}, {.end = kXmlStep});
        // The spatial domain closes before this call returns, so the temporal fragment becomes its
        // sibling inside the domain.
        WriteSpatialDomain(xml, crsUrn, grid, values.columns, values.rows);
        xml.Raw(TemporalFragment(server, TemporalKind::Domain, u""));
    }
    {
        // The range's start tag stands one step right of its place, its end tag back there.
        XmlShift rangeStart(xml, kXmlStep);
        XmlScope range(xml, kRange, {}, {.end = -kXmlStep});
        // With a prebuilt range the band count, pixel type, null values and band ranges are not
        // read, so the caller may leave them at their defaults.
        if (!values.prebuiltRange.empty()) {
            xml.Raw(values.prebuiltRange);
        } else {
            WriteField(xml, server, values);
        }
    }
    // Both limits must be positive; if only one of them is set, no limit is announced.
    if (server.m_maxImageWidth > 0 && server.m_maxImageHeight > 0) {
        XmlScope limit(xml, wcs1x::kDimensionLimit);
        xml.Element(wcs1x::kRows, FormatInt(server.m_maxImageHeight));
        xml.Element(wcs1x::kColumns, FormatInt(server.m_maxImageWidth));
    }
    // EPSG 4326 is listed unconditionally on the next line, so this test avoids naming it twice. A
    // coverage in 32632 lists 32632 and then 4326, and one in 4326 lists a single entry.
    if (code != 4326) xml.Element(kSupportedCrs, crsUrn);
    xml.Element(kSupportedCrs, EpsgUrn(4326));
    for (const std::string& format : ImageFormatTypes(CoverageFormats(server, values.coverage)))
        xml.ElementMarkup(kSupportedFormat, format);
    return S_OK;
}

HRESULT WCSBaseServer::DescribeCoverage11(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return E_INVALIDARG;
    CoverageFacts facts;
    // Both failure returns come before anything is written, so the caller still has an untouched
    // response.
    if (!ReadCoverageFacts(*this, coverage, facts)) return E_FAIL;
    // These strings need variables of their own because the name and description in
    // CoverageDescription11 are only views; they have to live until the writer returns.
    const std::u16string name = CoverageName(*this, coverage);
    const std::u16string description = CoverageDescription(*this, coverage);
    CoverageDescription11 values;
    values.coverage = coverage;
    // The extent and the null values are plain pointers borrowed from facts, which must outlive
    // values.
    values.extent = facts.extent.Get();
    values.columns = facts.columns;
    values.rows = facts.rows;
    values.bands = facts.bands;
    values.name = name;
    values.description = description;
    values.noData = facts.noData.Get();
    values.pixelType = facts.pixelType;
    // WriteDefinition relies on this layout. The per-band text "0 255;0 90;" would be cut at its
    // first semicolon and 0 and 255 taken as the minimums of two bands. When nothing is returned,
    // the description allows any value.
    values.bandValueRanges =
        BuildBandValueRanges(*this, facts.raster, BandRangesLayout::MinimumsThenMaximums);
    return WriteCoverageDescription11(*this, values, out);
}
