#include <array>

#include "getcoverage/coverage_request.h"
#include "host/core/wide_compare.h"

namespace {

struct InterpolationName {
    std::u16string_view name;
    InterpolationCode code;
};

constexpr std::array<InterpolationName, 7> kInterpolationNames = {{
    {u"bicubic", kInterpolationBicubic},
    {u"cubic", kInterpolationBicubic},
    {u"bilinear", kInterpolationBilinear},
    {u"linear", kInterpolationBilinear},
    {u"nearest", kInterpolationNearest},
    {u"nearest neighbor", kInterpolationNearest},
    {u"nearest-neighbor", kInterpolationNearest},
}};

}  // namespace

InterpolationCode ParseInterpolation(std::u16string& name) {
    if (name.empty()) name = u"nearest";
    for (const auto& entry : kInterpolationNames)
        if (EqualsIgnoreAsciiCase(name, entry.name)) return entry.code;
    return kInterpolationUnknown;
}
