#pragma once
// What a DescribeEOCoverageSet request selects: the coverages and dataset series its
// identifiers name, narrowed by a longitude/latitude box and a phenomenon time.

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/com.h"

class Problems;
class WCSBaseServer;
struct CoverageBox;

// Coverage numbers (1-based), each list in the order its identifiers matched, every number once.
struct EoSelection {
    std::vector<LONG> coverages;
    std::vector<LONG> series;
    bool Empty() const { return coverages.empty() && series.empty(); }
    std::size_t Size() const { return coverages.size() + series.size(); }
};

// Resolves the comma-separated identifiers of coverages (as the 1.x documents name them; in
// numeric mode also "Coverage" and the number) and of their dataset series ("ds_" and the
// same). Every identifier that names nothing is recorded with itself as locator; when none
// matched, the whole text is recorded too.
EoSelection SelectByIdentifiers(const WCSBaseServer& server, std::u16string_view eoId,
                                Problems& problems);

// A bound no subset set.
inline constexpr double kUnsetBound = std::numeric_limits<double>::max();

// The box of the "long" and "lat" subsets in WGS 84 degrees.
struct LonLatBounds {
    double lonMin = kUnsetBound, lonMax = kUnsetBound;
    double latMin = kUnsetBound, latMax = kUnsetBound;
    bool AnySet() const {
        return lonMin != kUnsetBound || lonMax != kUnsetBound || latMin != kUnsetBound ||
               latMax != kUnsetBound;
    }
};

struct EoSubsets {
    LonLatBounds box;
    // The phenomenonTime bounds as a time parameter ("start/end"); empty without a time subset.
    std::u16string time;
};

// Reads the ";"-separated "long", "lat" and "phenomenonTime" items (axis names without regard
// to case). An item without "(" or ")" at its end, of another axis, repeated, or with a bound
// that is neither "*" (or empty) nor a finite number records InvalidParameterValue "subset".
EoSubsets ParseEoSubsets(std::u16string_view subset, Problems& problems);

enum class Containment { Overlaps, Contains };

// Whether a coverage's WGS 84 box passes the request's box: it lies within it (Contains) or
// intersects it, edges included (Overlaps). An unset bound is the coverage's own.
bool PassesBox(const CoverageBox& coverage, const LonLatBounds& box, Containment containment);

// Removes from both lists the coverages whose WGS 84 extent does not pass the box.
void FilterByBox(WCSBaseServer& server, const LonLatBounds& box, Containment containment,
                 EoSelection& selection);
