/*
 * Turns the eoId and subset texts into coverage numbers and bounds, and removes the numbers whose
 * box does not fit. SelectByIdentifiers fills the two lists, ParseEoSubsets reads the box and the
 * time text, and FilterByBox applies PassesBox to both lists. The two parsers record a bad item in
 * Problems and go on with the next, so their results are meant for use only after the caller has
 * found no problem. An absent bound travels as kUnsetBound until PassesBox replaces it.
 */
#include "eo/eo_selection.h"

#include <algorithm>

#include "documents/coverage_box.h"
#include "host/core/delimited_list.h"
#include "host/core/wide_compare.h"
#include "protocol/number_text.h"
#include "server/catalog_identity.h"
#include "server/problems.h"
#include "server/wcs_base_server.h"

namespace {

constexpr std::u16string_view kSeriesPrefix = u"ds_";

// Whether text names the coverage: its identifier of the 1.x documents, or in numeric mode
// also its 2.0.1 identifier ("Coverage1" as well as "1").
bool NamesCoverage(const WCSBaseServer& server, LONG coverage, std::u16string_view text) {
    if (EqualsIgnoreAsciiCase(text, CoverageIdentifier10(server, coverage))) return true;
    return NumericIdentifiers(server) &&
           EqualsIgnoreAsciiCase(text, CoverageIdentifier201(server, coverage));
}

void AppendOnce(std::vector<LONG>& list, LONG coverage) {
    // A coverage named twice, perhaps by two spellings, is kept once at its first place; the
    // linear search keeps the order of matching.
    if (std::find(list.begin(), list.end(), coverage) == list.end()) list.push_back(coverage);
}

// Adds the first coverage or series identifier names; false when it names none.
bool Select(const WCSBaseServer& server, std::u16string_view identifier, EoSelection& selection) {
    // The lowest coverage number that fits either form wins, and for one number the plain form is
    // tried first. With coverage 1 named "a" and coverage 2 named "ds_a", the identifier "ds_a"
    // selects the series of coverage 1.
    const bool seriesForm = StartsWithIgnoreAsciiCase(identifier, kSeriesPrefix);
    for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage) {
        if (NamesCoverage(server, coverage, identifier)) {
            AppendOnce(selection.coverages, coverage);
            return true;
        }
        if (seriesForm && NamesCoverage(server, coverage, identifier.substr(kSeriesPrefix.size()))) {
            AppendOnce(selection.series, coverage);
            return true;
        }
    }
    return false;
}

void AddSubsetProblem(Problems& problems) { problems.Add(u"InvalidParameterValue", u"subset"); }

// One bound of "long" or "lat": "*" and empty leave it unset; otherwise a finite number.
bool ReadBound(std::u16string_view text, double& bound) {
    // Success without touching bound: the caller's value stands, so it must be set beforehand.
    if (text.empty() || text == u"*") return true;
    const std::optional<double> value = ReadNumber(text);
    if (!value) return false;
    bound = *value;
    return true;
}

// "low[,high]" of a box axis: one bound sets both ends.
bool ReadAxisBounds(std::u16string_view bounds, double& low, double& high) {
    // "10" gives 10 to 10, "10,20" gives 10 to 20, "10,*" leaves the upper end open and "*,20" the
    // lower. Without a comma, substr takes the whole text.
    const std::size_t comma = bounds.find(u',');
    const std::u16string_view first = bounds.substr(0, comma);
    if (!ReadBound(first, low)) return false;
    if (low != kUnsetBound) high = low;
    if (comma == std::u16string_view::npos) return true;
    // A second bound given as "*" leaves the upper end open.
    const std::u16string_view second = bounds.substr(comma + 1);
    // A third value, as in "1,2,3", makes the item invalid.
    if (second.find(u',') != std::u16string_view::npos) return false;
    // Undoes the copy of low made above; otherwise "10,*" would stay 10 to 10, since ReadBound
    // does not write for "*".
    high = kUnsetBound;
    return ReadBound(second, high);
}

// The bounds of a phenomenonTime item as a time parameter; empty when they set nothing.
std::u16string TimeParameter(std::u16string_view bounds) {
    if (bounds.empty() || bounds == u"*" || bounds == u"*,*") return {};
    // The bounds "2020-01-01","2020-12-31" become the two dates with "/" between them and a blank
    // in place of each quote. Nothing is checked here; the caller passes the text to
    // ParseTimeParameter.
    std::u16string text(bounds);
    std::replace(text.begin(), text.end(), u',', u'/');
    std::replace(text.begin(), text.end(), u'"', u' ');
    return text;
}

}  // namespace

EoSelection SelectByIdentifiers(const WCSBaseServer& server, std::u16string_view eoId,
                                Problems& problems) {
    EoSelection selection;
    if (eoId.empty()) {
        problems.Add(u"MissingParameterValue", u"eoId");
        return selection;
    }
    bool anyMatched = false;
    for (const zo::String& identifier : zo::DelimitedList(eoId, u',')) {
        if (Select(server, identifier.View(), selection)) {
            anyMatched = true;
        } else {
            problems.Add(u"NoSuchDatasetSeriesOrCoverage", identifier.View());
        }
    }
    // For "x,y" with neither known, Add is called three times: with "x", with "y" and with "x,y".
    if (!anyMatched) problems.Add(u"NoSuchDatasetSeriesOrCoverage", eoId);
    return selection;
}

EoSubsets ParseEoSubsets(std::u16string_view subset, Problems& problems) {
    EoSubsets subsets;
    if (subset.empty()) return subsets;
    const zo::DelimitedList items(subset, u';');
    for (std::size_t index = 0; index < items.Count(); ++index) {
        const std::u16string_view item = items.Item(index).View();
        const std::size_t open = item.find(u'(');
        // These tests also keep the length computed below from wrapping around: the shortest form
        // "a()" has size 3 and its bracket at 1, which leaves 0 characters of bounds.
        if (open == std::u16string_view::npos || !item.ends_with(u')') || item.size() < open + 2) {
            AddSubsetProblem(problems);
            continue;
        }
        // Looks only at later items and compares whole items, so of two equal ones the earlier is
        // reported and the later is still applied. "long(1)" and "long(2)" are not equal; the
        // later one replaces the bounds of the earlier.
        const bool repeated = std::any_of(items.begin() + index + 1, items.end(),
                                          [&](const zo::String& later) {
                                              return EqualsIgnoreAsciiCase(later.View(), item);
                                          });
        const std::u16string_view axis = item.substr(0, open);
        const std::u16string_view bounds = item.substr(open + 1, item.size() - open - 2);
        bool valid = !repeated;
        if (valid && EqualsIgnoreAsciiCase(axis, u"long")) {
            valid = ReadAxisBounds(bounds, subsets.box.lonMin, subsets.box.lonMax);
        } else if (valid && EqualsIgnoreAsciiCase(axis, u"lat")) {
            valid = ReadAxisBounds(bounds, subsets.box.latMin, subsets.box.latMax);
        } else if (valid && EqualsIgnoreAsciiCase(axis, u"phenomenonTime")) {
            subsets.time = TimeParameter(bounds);
        } else {
            valid = false;
        }
        if (!valid) AddSubsetProblem(problems);
    }
    return subsets;
}

bool PassesBox(const CoverageBox& coverage, const LonLatBounds& box, Containment containment) {
    // The exact comparison works because kUnsetBound is assigned as it is and not computed.
    // Falling back to the coverage's own edge makes that side pass both tests.
    auto orOwn = [](double bound, double own) { return bound == kUnsetBound ? own : bound; };
    const double west = orOwn(box.lonMin, coverage.xmin);
    const double east = orOwn(box.lonMax, coverage.xmax);
    const double south = orOwn(box.latMin, coverage.ymin);
    const double north = orOwn(box.latMax, coverage.ymax);
    // Take a coverage from 10 to 20 in longitude and a request of "15,*", which becomes 15 to 20.
    // Contains fails because 10 is below 15; Overlaps passes because 20 reaches 15.
    if (containment == Containment::Contains)
        return coverage.xmin >= west && coverage.xmax <= east && coverage.ymin >= south &&
               coverage.ymax <= north;
    return coverage.xmin <= east && coverage.xmax >= west && coverage.ymin <= north &&
           coverage.ymax >= south;
}

void FilterByBox(WCSBaseServer& server, const LonLatBounds& box, Containment containment,
                 EoSelection& selection) {
    auto fails = [&](LONG coverage) {
        return !PassesBox(LonLatBox(server, coverage), box, containment);
    };
    // erase_if keeps the order of the remaining numbers, which is the order of the descriptions in
    // the document.
    std::erase_if(selection.coverages, fails);
    std::erase_if(selection.series, fails);
}
