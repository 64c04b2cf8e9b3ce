// Interpolation URIs of WCS 2.0.1 requests, and the EPSG URIs and unit names of their CRSs.
#include <array>

#include "getcoverage/parse201_common.h"
#include "getcoverage/request_text.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "protocol/parameter_checks.h"
#include "protocol/number_text.h"

namespace {

// Compared without regard to ASCII case. The last path segment of each doubles as the method name
// handed to ParseInterpolation.
constexpr std::array<std::u16string_view, 3> kInterpolationUris = {
    u"http://www.opengis.net/def/interpolation/OGC/1/linear",
    u"http://www.opengis.net/def/interpolation/OGC/1/nearest-neighbor",
    u"http://www.opengis.net/def/interpolation/OGC/1/cubic",
};

constexpr std::u16string_view kEpsgUri = u"http://www.opengis.net/def/crs/EPSG/0/";

bool IsInterpolationUri(std::u16string_view uri) {
    for (std::u16string_view known : kInterpolationUris)
        if (EqualsIgnoreAsciiCase(uri, known)) return true;
    return false;
}

}  // namespace

LONG ReadEpsgUriCode(std::u16string_view uri) {
    // The prefix must match exactly, including case.
    if (uri.substr(0, kEpsgUri.size()) != kEpsgUri) return 0;
    const std::u16string_view digits = uri.substr(kEpsgUri.size());
    // The text after the prefix must start with a digit, so a sign or a space is turned away
    // before the number is read.
    if (digits.empty() || digits[0] < u'0' || digits[0] > u'9') return 0;
    return ReadWholeNumber(digits).value_or(0);
}

std::u16string CrsUnitName(ISpatialReference* reference) {
    zo::BString name;
    if (reference == nullptr) return {};
    ComPtr<ISpatialReference> held(reference);
    // The projected interface is tried first; a reference that offers neither interface leaves the
    // name empty.
    if (auto projected = held.As<IProjectedCoordinateSystem>())
        projected->get_LinearUnitName(name.Out());
    else if (auto geographic = held.As<IGeographicCoordinateSystem>())
        geographic->get_AngularUnitName(name.Out());
    return std::u16string(name.View());
}

void ParseInterpolation201(std::u16string_view interpolation, std::u16string& method,
                           Problems& problems) {
    method = u"nearest";
    if (interpolation.empty()) return;
    for (std::u16string_view item : SplitText(interpolation, u',')) {
        const std::size_t at = item.find(u":http");
        std::u16string_view uri = item;
        if (at != std::u16string_view::npos) uri = at > 0 ? item.substr(at + 1) : std::u16string_view();
        if (!IsInterpolationUri(uri)) {
            problems.Add(u"InvalidAxisLabel", uri);
            return;
        }
        // ".../1/nearest-neighbor" gives "nearest-neighbor". Each item overwrites the one before,
        // and a bad item ends the loop with the earlier method still in place.
        method = std::u16string(uri.substr(uri.rfind(u'/') + 1));
    }
}
