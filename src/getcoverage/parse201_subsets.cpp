// The base reading of the 2.0.1 range subset and subsets: the band list, the area and the GML
// description of the grid that is exported.
#include <algorithm>
#include <cmath>
#include <vector>

#include "documents/no_data_values.h"
#include "getcoverage/export_formats.h"
#include "getcoverage/parse201_common.h"
#include "getcoverage/request_text.h"
#include "getcoverage/response_coverage.h"
#include "getcoverage/response_gml_body.h"
#include "documents/coverage_box.h"
#include "host/geometry/reference_queries.h"
#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/raster/pixel_types.h"
#include "protocol/parameter_checks.h"
#include "server/catalog_identity.h"
#include "server/request_context.h"
#include "server/wcs_base_server.h"
#include "protocol/number_text.h"

namespace {

// "band_2" adds band 2; "band_1:band_3" adds bands 1, 2 and 3. A reversed interval names no
// band the coverage has and is refused by the band check.
void AddRangeItems(const WCSBaseServer& server, LONG coverage, std::u16string_view rangeSubset, LONG bandCount,
                   ILongList* bands) {
    // An empty text leaves the list empty, which AnswerFields later reads as every band.
    if (rangeSubset.empty() || bands == nullptr) return;
    for (std::u16string_view item : SplitText(rangeSubset, u',')) {
        const std::size_t colon = item.find(u':');
        // A colon in first place has no start before it, so ":band_3" is looked up whole as one
        // field name instead of being treated as an interval.
        if (colon == std::u16string_view::npos || colon == 0) {
            bands->Add(BandOfField201(server, coverage, item, false));
            continue;
        }
        const LONG first = BandOfField201(server, coverage, item.substr(0, colon), false);
        const LONG last = BandOfField201(server, coverage, item.substr(colon + 1), true);
        // Bands are numbered from 1, so 0 matches none of them. "band_3:band_1" gives first 3 and
        // last 1 and ends up here.
        if (last < first) {
            bands->Add(0);
        } else if (first < 1 || last > bandCount) {
            // Out of range: both ends go to the band check, which refuses them.
            bands->Add(first);
            bands->Add(last);
        } else {
            // Both ends lie within 1 and bandCount here, which bounds the loop. Repeats are kept:
            // "band_1,band_1:band_2" adds 1, 1 and 2.
            for (LONG band = first; band <= last; ++band) bands->Add(band);
        }
    }
}

// A null list counts as an empty one, so callers can loop up to the result without a check of
// their own.
LONG ListCount(ILongList* list) {
    LONG count = 0;
    if (list != nullptr) list->get_Count(&count);
    return count;
}

// The walk over the subsets text; Fail records the first problem and stops it.
class SubsetReader {
public:
  // The extent is kept as a plain pointer and must outlive the reader. Both boxes start as its
  // corners in its own CRS; Read replaces them when there is a CRS to project to.
  SubsetReader(WCSBaseServer& server, IEnvelope* extent, ISpatialReference* subsettingCrs,
               Problems& problems)
      : m_server(server), m_extent(extent), m_reference(subsettingCrs), m_problems(problems) {
      m_box = CornersOf(extent);
      m_full = m_box;
  }

    // The order matters: the CRS is settled first, then the extent is projected into it, and only
    // then are bounds compared with the box. False means that a problem has been recorded and the
    // rest of the subsets were not read.
    bool Read(std::u16string_view subsets) {
        // Subsets are split at ";" because the comma already has two uses inside a subset: before
        // a CRS and between two bounds.
        const std::vector<std::u16string_view> items = SplitText(subsets, u';');
        // Every bound is compared in one CRS: the subsetting CRS, or the first one a subset names.
        if (!m_reference) {
            for (std::u16string_view subset : items) {
                // Only the text before "(" is searched, so the comma between two bounds is not
                // taken for the one before a CRS.
                const std::u16string_view axis = subset.substr(0, subset.find(u'('));
                const std::size_t comma = axis.find(u',');
                ComPtr<ISpatialReference> reference;
                // A CRS that cannot be created is passed over without a report here; ReadOne tries
                // it again and fails the subset that names it.
                if (comma != std::u16string_view::npos &&
                    m_server.CreateSpatialReference(ReadEpsgUriCode(axis.substr(comma + 1)), reference.Out()) == 0 &&
                    reference) {
                    m_reference = reference;
                    break;
                }
            }
        }
        ProjectExtent();
        for (std::u16string_view subset : items)
            if (!ReadOne(subset)) return false;
        return true;
    }

    // Null when the request gave no subsetting CRS and no subset named a usable one; the box is
    // then in the extent's own coordinates.
    ISpatialReference* Reference() const { return m_reference.Get(); }
    bool Trimmed() const { return m_xGiven || m_yGiven; }

    // The trimmed box; a slice becomes the one column or row of cells that holds its point.
    CoverageBox Result(LONG columns, LONG rows) const {
        // ReadOne has shrunk a sliced axis of m_box to its bare point, so the cells are measured
        // on m_full, the whole extent in the same CRS.
        CoverageBox box = m_box;
        if (m_xSlice && columns > 0) {
            const double cell = (m_full.xmax - m_full.xmin) / columns;
            // With x from 0 to 100 in 10 columns a cell is 10 wide; the point 37 gives index 3 and
            // the box 30 to 40.
            double index = std::floor((m_xPoint - m_full.xmin) / cell);
            // A point on the far edge would fall one past the last cell: 100 gives index 10, which
            // becomes 9, so the box is 90 to 100. The clamp also needs at least one column, which
            // the condition above ensures.
            index = std::clamp(index, 0.0, static_cast<double>(columns - 1));
            box.xmin = m_full.xmin + index * cell;
            box.xmax = box.xmin + cell;
        }
        if (m_ySlice && rows > 0) {
            const double cell = (m_full.ymax - m_full.ymin) / rows;
            // Rows count down from ymax. With y from 0 to 100 in 10 rows, the point 37 gives
            // floor(6.3) = 6, so the row reaches from 40 down to 30.
            double index = std::floor((m_full.ymax - m_yPoint) / cell);
            index = std::clamp(index, 0.0, static_cast<double>(rows - 1));
            box.ymax = m_full.ymax - index * cell;
            box.ymin = box.ymax - cell;
        }
        return box;
    }

private:
    // The result is false in every case, so a check can record its problem and leave ReadOne in
    // one statement.
    bool Fail(std::u16string_view code, std::u16string_view locator) {
        m_problems.Add(code, locator);
        return false;
    }

    // Checks one subset and narrows m_box by it. The box changes only after the last check has
    // passed, and the order of the checks decides which code is reported when several things are
    // wrong.
    bool ReadOne(std::u16string_view subset) {
        const std::size_t open = subset.find(u'(');
        if (open == std::u16string_view::npos || open == 0) return Fail(u"InvalidSubsetting", subset);
        std::u16string_view axis = subset.substr(0, open);
        const std::size_t comma = axis.find(u',');
        // The CRS after the comma is only checked for being usable and then cut off the axis; the
        // bounds are read in m_reference, which Read has already settled.
        if (comma != std::u16string_view::npos) {
            const LONG code = ReadEpsgUriCode(axis.substr(comma + 1));
            axis = axis.substr(0, comma);
            ComPtr<ISpatialReference> reference;
            if (code < 1 || m_server.CreateSpatialReference(code, reference.Out()) != 0 || !reference)
                return Fail(u"InvalidSubsetting", u"srsname:" + AsciiToUtf16(std::to_string(code)));
        }
        // An axis may appear once, whatever its case: in "x(1,5);X(2,3)" the second subset is
        // refused.
        for (const auto& used : m_axes)
            if (EqualsIgnoreAsciiCase(used, axis)) return Fail(u"InvalidSubsetting", axis);
        m_axes.emplace_back(axis);

        // The text keeps its "(" so that a problem can quote it whole. For "(10,20)" the comma is
        // at 3, the low text is "10", and the high text is "20" once its ")" is removed.
        const std::u16string_view bounds = subset.substr(open);
        const std::size_t separator = bounds.find(u',');
        std::u16string_view lowText, highText;
        const bool slice = separator == std::u16string_view::npos;
        if (!slice) {
            lowText = bounds.substr(1, separator - 1);
            highText = bounds.substr(separator + 1);
            if (!highText.empty() && highText.back() == u')') highText.remove_suffix(1);
            // A single position has to be written as a slice, "(5)"; the trim "(5,5)" is refused.
            if (EqualsIgnoreAsciiCase(lowText, highText)) return Fail(u"InvalidSubsetting", bounds);
        } else {
            // A slice uses its point as both bounds. The length test keeps a lone "(" from making
            // the unsigned subtraction wrap around; that text is refused below for lacking its
            // ")".
            lowText = highText = bounds.substr(1, bounds.size() >= 2 ? bounds.size() - 2 : 0);
        }
        const bool isX = EqualsIgnoreAsciiCase(axis, u"x");
        if (axis.empty() || (!isX && !EqualsIgnoreAsciiCase(axis, u"y"))) return Fail(u"InvalidAxisLabel", axis);
        // The bounds are one or two complete numbers in parentheses that end the subset.
        const std::optional<double> low = ReadNumber(lowText);
        const std::optional<double> high = ReadNumber(highText);
        // These are references, so the assignments after the checks narrow m_box itself.
        double& min = isX ? m_box.xmin : m_box.ymin;
        double& max = isX ? m_box.xmax : m_box.ymax;
        // Bounds beyond the extent are refused, not clipped: over x from 0 to 100, "(50,120)"
        // fails. A bound exactly on the edge is accepted.
        if (bounds.back() != u')' || !low || !high || *high < *low || *low < min || *high > max)
            return Fail(u"InvalidSubsetting", bounds);
        min = *low;
        max = *high;
        (isX ? m_xGiven : m_yGiven) = true;
        (isX ? m_xSlice : m_ySlice) = slice;
        (isX ? m_xPoint : m_yPoint) = *low;
        return true;
    }

    // Projects a clone, so the caller's extent keeps its own CRS and coordinates.
    void ProjectExtent() {
        if (!m_reference) return;
        ComPtr<IEnvelope> copy;
        if (m_extent != nullptr && SUCCEEDED(m_extent->Clone(copy.Out())) && copy &&
            SUCCEEDED(copy->Project(m_reference.Get())))
            m_box = CornersOf(copy.Get());
        // The whole box has to be saved here, after projecting and before ReadOne starts to narrow
        // m_box.
        m_full = m_box;
    }

    WCSBaseServer& m_server;
    IEnvelope* m_extent;
    ComPtr<ISpatialReference> m_reference;
    Problems& m_problems;
    CoverageBox m_box;
    CoverageBox m_full;
    // Axis names met so far, held as copies and compared without regard to case.
    std::vector<std::u16string> m_axes;
    bool m_xGiven = false, m_yGiven = false, m_xSlice = false, m_ySlice = false;
    double m_xPoint = 0, m_yPoint = 0;
};

// A CRS without a unit name still gets a label, because the grid description takes one for both
// axes.
std::string UnitLabel(ISpatialReference* reference) {
    const std::u16string unit = CrsUnitName(reference);
    return unit.empty() ? std::string("unknown") : Utf16ToUtf8(unit);
}

// The fields of the answer's range type: the listed bands in request order (every band
// without a list), each named as the coverage's description names it, with its nil value.
std::vector<GmlRangeField> AnswerFields(WCSBaseServer& server, LONG coverageIndex, ILongList* bands, LONG bandCount) {
    std::vector<LONG> numbers;
    for (LONG i = 0; i < ListCount(bands); ++i) {
        LONG band = 0;
        bands->get_Element(i, &band);
        numbers.push_back(band);
    }
    // An empty list stands for the whole coverage, bands 1 to bandCount.
    if (numbers.empty())
        for (LONG band = 1; band <= bandCount; ++band) numbers.push_back(band);
    NoDataValues noData;
    if (ComPtr<IRasterProps> props = CoverageRasterProps(server, coverageIndex)) {
        zo::Variant value;
        if (SUCCEEDED(props->get_NoDataValue(value.Out()))) noData = ReadNoDataValues(*value.Get());
    }
    std::vector<GmlRangeField> fields;
    // The list counts bands from 1, while the name and nil value lookups take an index from 0:
    // band 2 is looked up as 1.
    for (LONG band : numbers)
        fields.push_back({BandName(server, coverageIndex, band - 1), u"unknown", NoDataOfBand(noData, band - 1)});
    return fields;
}

// The area must already be in the CRS of epsgCode, since its corners go into the grid unprojected
// and its own reference supplies the unit.
std::string BuildBody(WCSBaseServer& server, LONG coverageIndex, std::vector<GmlRangeField> fields, IEnvelope* area,
                      LONG epsgCode, LONG width, LONG height) {
    ComPtr<ISpatialReference> reference;
    area->get_SpatialReference(reference.Out());
    const CoverageBox box = CornersOf(area);
    const bool latitudeFirst = XmlUtils::GmlSwapAxis(epsgCode);
    const std::string unit = UnitLabel(reference.Get());
    const std::u16string format(RequestFormatOf(server));

    GmlCoverageBody body;
    const std::u16string coverageId = AnswerCoverageId(server, coverageIndex);
    body.coverageId = Utf16ToUtf8(coverageId);
    body.epsgCode = epsgCode;
    // The corners are passed in x, y order in either case; latitudeFirst tells the grid about the
    // swap and puts the label "y" before "x".
    body.grid = MakeExportGrid(box.xmin, box.ymin, box.xmax, box.ymax, width, height, latitudeFirst,
                               latitudeFirst ? std::vector<std::string>{"y", "x"} : std::vector<std::string>{"x", "y"},
                               {unit, unit});
    body.inlineData = IsInlineGmlFormat(format);
    body.extension = FormatExtension(format);
    body.mimeType = FormatMimeType(format);
    body.fields = std::move(fields);
    // The server's pixel type is the fallback for a coverage without raster properties.
    LONG pixelType = server.m_pixelType;
    if (ComPtr<IRasterProps> props = CoverageRasterProps(server, coverageIndex)) props->get_PixelType(&pixelType);
    body.intervalText = std::string(PixelValueRange(pixelType));
    return BuildGmlCoverageBody(body);
}

}  // namespace

// A problem in the request returns S_OK with the codes filled and a null area, so the caller must
// look at the codes as well as the result. Failure codes are kept for a null area pointer, an
// unavailable extent or an envelope that could not be made.
HRESULT WCSBaseServer::ParseSubsets201(LONG coverageIndex, std::u16string_view rangeSubset,
                                       std::u16string_view subsets, ISpatialReference* subsettingCrs,
                                       ISpatialReference* outputCrs, ILongList* bands, LONG height,
                                       LONG width, std::u16string& rangeText,
                                       IUnknown** dimensionSelection, std::string& gmlBody,
                                       IEnvelope** area, IStringList* codes, IStringList* locators) {
    Problems problems(codes, locators);
    // Outputs are reset before any early return. This reading puts nothing further into rangeText
    // or dimensionSelection.
    rangeText.clear();
    gmlBody.clear();
    if (dimensionSelection != nullptr) *dimensionSelection = nullptr;
    if (area == nullptr) return E_POINTER;
    *area = nullptr;

    const LONG bandCount = CoverageBandCount(*this, coverageIndex);
    AddRangeItems(*this, coverageIndex, rangeSubset, bandCount, bands);
    // Must follow AddRangeItems, which puts band numbers that do not exist into the list and
    // counts on this check to refuse them.
    ValidateBands(coverageIndex, bands, codes, locators);
    if (problems.Any()) return S_OK;

    // Coverage indexes start at 1 and the code list at 0; an index outside the list gives code 0.
    const LONG coverageCode =
        coverageIndex >= 1 && coverageIndex <= m_coverageCrsCodes.Count() ? m_coverageCrsCodes[coverageIndex - 1] : 0;
    ComPtr<IEnvelope> extent;
    if (FAILED(GetCoverageExtent(coverageIndex, extent.Out())) || !extent) return E_FAIL;
    ComPtr<IEnvelope> result;
    ComPtr<ISpatialReference> reference(subsettingCrs);
    if (subsets.empty()) {
        if (FAILED(extent->Clone(result.Out())) || !result) return E_OUTOFMEMORY;
    } else {
        SubsetReader reader(*this, extent.Get(), subsettingCrs, problems);
        if (!reader.Read(subsets)) return S_OK;
        // The grid size is needed only to widen a slice to a full cell; trims keep their exact
        // bounds.
        LONG columns = 0, rows = 0;
        CoverageGridSize(*this, coverageIndex, &columns, &rows);
        const CoverageBox box = reader.Result(columns, rows);
        reference = ComPtr<ISpatialReference>(reader.Reference());
        ComPtr<ISpatialReference> attached = reference;
        // The extent's CRS goes only on the envelope. The variable reference stays null, so
        // without an output CRS nothing is projected and the coverage's own code is described.
        if (!attached) extent->get_SpatialReference(attached.Out());
        CreateEnvelope(box.xmin, box.ymin, box.xmax, box.ymax, attached.Get(), result.Out());
        if (!result) return E_OUTOFMEMORY;
    }

    // The output CRS takes precedence over the subsetting CRS as the one the area is delivered in.
    if (outputCrs != nullptr) reference = ComPtr<ISpatialReference>(outputCrs);
    LONG descriptionCode = coverageCode;
    if (reference) {
        descriptionCode = FactoryCode(reference.Get());
        ComPtr<ISpatialReference> current;
        result->get_SpatialReference(current.Out());
        // An area already in the target CRS is not projected. A failed projection counts as a
        // problem of the request, not as a failure of the call.
        if (!SameReference(current.Get(), reference.Get()) && FAILED(result->Project(reference.Get()))) {
            problems.Add(u"InvalidSubsetting",
                         u"srsname:" + AsciiToUtf16(std::to_string(descriptionCode)));
            return S_OK;
        }
    }
    // The body reads the area through result, so it must be built before Detach empties that
    // pointer and hands the envelope to the caller.
    gmlBody = BuildBody(*this, coverageIndex, AnswerFields(*this, coverageIndex, bands, bandCount), result.Get(),
                        descriptionCode, width, height);
    *area = result.Detach();
    return S_OK;
}
