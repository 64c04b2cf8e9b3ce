// The output size of a WCS 2.0.1 request: the scaling parameters over the coverage or the area.
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "getcoverage/parse201_common.h"
#include "getcoverage/request_text.h"
#include "host/core/wide_compare.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "protocol/parameter_checks.h"
#include "protocol/white_space.h"
#include "server/wcs_base_server.h"
#include "protocol/number_text.h"

namespace {

// The axis URI prefix with the "/" that follows it; an item may name its axis by URI or by label.
constexpr std::u16string_view kAxisUriPrefix = u"http://www.opengis.net/def/axis/OGC/1/";

// One item axis(value): the axis before "(" (white space around it aside) and the text between
// "(" and the ")" that ends the item. Not well formed without an axis, without both parentheses
// or with more of them.
struct ScaleItem {
    std::u16string_view axis;
    std::u16string_view value;
    bool wellFormed = false;
};

ScaleItem ReadScaleItem(std::u16string_view item) {
    if (item.starts_with(kAxisUriPrefix)) item.remove_prefix(kAxisUriPrefix.size());
    ScaleItem result;
    const std::size_t open = item.find(u'(');
    result.axis = TrimWhiteSpace(item.substr(0, open));
    if (open == std::u16string_view::npos || item.back() != u')') return result;
    result.value = item.substr(open + 1, item.size() - open - 2);
    result.wellFormed = !result.axis.empty() && result.value.find_first_of(u"()") == std::u16string_view::npos;
    return result;
}

bool IsAxis(std::u16string_view axis, std::u16string_view name) { return EqualsIgnoreAsciiCase(axis, name); }

// The walk over the items of one per-axis scaling text. Each item names an axis of the coverage
// ("x" sets the width, "y" the height) once; a value problem is reported with the code of the
// form and the whole text, an axis problem with the item.
class AxisItems {
public:
  AxisItems(std::u16string_view text, std::u16string_view valueCode, Problems& problems,
            LONG* height, LONG* width)
      : m_text(text),
        m_valueCode(valueCode),
        m_problems(problems),
        m_height(height),
        m_width(width) {}

  std::vector<std::u16string_view> Items() const { return SplitText(m_text, u','); }

  // The size the item sets; null after a problem.
  LONG* Target(std::u16string_view item, const ScaleItem& scale) {
      if (!scale.wellFormed) return BadValue();
      LONG* size = IsAxis(scale.axis, u"x")   ? m_width
                   : IsAxis(scale.axis, u"y") ? m_height
                                              : nullptr;
      if (size == nullptr) {
          m_problems.Add(u"ScaleAxisUndefined", item);
          return nullptr;
      }
      bool& named = size == m_width ? m_xNamed : m_yNamed;
      if (named) {
          m_problems.Add(u"InvalidScaleFactor", item);
          return nullptr;
      }
      named = true;
      return size;
    }

    // Reports the text with the code of its form; null for the caller to return.
    LONG* BadValue() {
        m_problems.Add(m_valueCode, m_text);
        return nullptr;
    }

private:
    std::u16string_view m_text;
    std::u16string_view m_valueCode;
    Problems& m_problems;
    LONG* m_height;
    LONG* m_width;
    bool m_xNamed = false, m_yNamed = false;
};

// The integer part of a size that must be a positive 32-bit number.
std::optional<LONG> SoundSize(double size) {
    size = std::floor(size);
    if (!std::isfinite(size) || size < 1 || size > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<LONG>(size);
}

// An area narrower than a cell still gives one column or row.
LONG CellsOver(double span, double cell) {
    const double size = std::floor(span / cell + 0.6);
    if (!std::isfinite(size) || size < 1) return 1;
    if (size > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<LONG>(size);
}

struct Basis {
    double spanX = 0, spanY = 0, cellX = 0, cellY = 0;
    LONG width = 0, height = 0;
};

Basis MeasureBasis(WCSBaseServer& server, LONG coverageIndex, IEnvelope* area) {
    Basis basis;
    ComPtr<IEnvelope> extent;
    if (FAILED(server.GetCoverageCellSize(coverageIndex, &basis.cellX, &basis.cellY)) ||
        FAILED(server.GetCoverageExtent(coverageIndex, extent.Out())) || !extent)
        return basis;
    if (area == nullptr) {
        CoverageGridSize(server, coverageIndex, &basis.width, &basis.height);
        extent->get_Width(&basis.spanX);
        extent->get_Height(&basis.spanY);
        return basis;
    }
    area->get_Width(&basis.spanX);
    area->get_Height(&basis.spanY);
    ComPtr<ISpatialReference> areaReference, coverageReference;
    area->get_SpatialReference(areaReference.Out());
    extent->get_SpatialReference(coverageReference.Out());
    if (areaReference && coverageReference) {
        VARIANT_BOOL same = VARIANT_TRUE;
        coverageReference->IsSame(areaReference.Get(), &same);
        if (same == VARIANT_FALSE) ProjectCellSize(extent.Get(), areaReference.Get(), &basis.cellX, &basis.cellY);
    }
    basis.width = CellsOver(basis.spanX, basis.cellX);
    basis.height = CellsOver(basis.spanY, basis.cellY);
    return basis;
}

bool ScaleByFactor(const Basis& basis, std::u16string_view text, LONG* height, LONG* width) {
    const std::optional<double> factor = ReadNumber(text);
    if (!factor || !(*factor > 0)) return false;
    const auto columns = SoundSize(basis.spanX / (*factor * basis.cellX) + 0.6);
    const auto rows = SoundSize(basis.spanY / (*factor * basis.cellY) + 0.6);
    if (!columns || !rows) return false;
    *width = *columns;
    *height = *rows;
    return true;
}

void ScaleToSize(AxisItems& walk) {
    for (std::u16string_view item : walk.Items()) {
        const ScaleItem scale = ReadScaleItem(item);
        LONG* target = walk.Target(item, scale);
        if (target == nullptr) return;
        const std::optional<std::int32_t> size = ReadWholeNumber(scale.value);
        if (!size || *size < 1) {
            walk.BadValue();
            return;
        }
        *target = *size;
    }
}

void ScaleToExtent(AxisItems& walk) {
    for (std::u16string_view item : walk.Items()) {
        const ScaleItem scale = ReadScaleItem(item);
        LONG* target = walk.Target(item, scale);
        if (target == nullptr) return;
        const std::size_t colon = scale.value.find(u':');
        // -1 stands for a bound that is missing or no whole number: both are refused below.
        const std::int32_t low =
            colon == std::u16string_view::npos ? -1 : ReadWholeNumber(scale.value.substr(0, colon)).value_or(-1);
        const std::int32_t high =
            colon == std::u16string_view::npos ? -1 : ReadWholeNumber(scale.value.substr(colon + 1)).value_or(-1);
        if (low < 0 || high < 1 || high <= low) {
            walk.BadValue();
            return;
        }
        *target = high - low;
    }
}

void ScaleAxes(AxisItems& walk) {
    for (std::u16string_view item : walk.Items()) {
        const ScaleItem scale = ReadScaleItem(item);
        LONG* target = walk.Target(item, scale);
        if (target == nullptr) return;
        const std::optional<double> factor = ReadNumber(scale.value);
        const auto scaled = factor && *factor > 0 ? SoundSize(*target / *factor) : std::nullopt;
        if (!scaled) {
            walk.BadValue();
            return;
        }
        *target = *scaled;
    }
}

}  // namespace

void ParseScaling201(WCSBaseServer& server, LONG coverageIndex, IEnvelope* area,
                     const ScalingTexts201& scaling, Problems& problems, LONG* height,
                     LONG* width) {
    const Basis basis = MeasureBasis(server, coverageIndex, area);
    *width = basis.width;
    *height = basis.height;
    if (!scaling.factor.empty()) {
        if (!ScaleByFactor(basis, scaling.factor, height, width))
            problems.Add(u"InvalidScaleFactor", scaling.factor);
    } else if (!scaling.size.empty()) {
        AxisItems walk(scaling.size, u"InvalidScaleFactor", problems, height, width);
        ScaleToSize(walk);
    } else if (!scaling.extent.empty()) {
        AxisItems walk(scaling.extent, u"InvalidExtent", problems, height, width);
        ScaleToExtent(walk);
    } else if (!scaling.axes.empty()) {
        AxisItems walk(scaling.axes, u"InvalidScaleFactor", problems, height, width);
        ScaleAxes(walk);
    }
}
