/*
 * Derives a service's time from its item catalog: the earliest start and latest end over the
 * items, read from the first dimension that IsStdTime accepts. When the catalog holds nothing but
 * a cube's slices, the cube's regular step is added as the interval. Without a catalog, such a
 * dimension or an item with a finite time, or when the search fails, there is no time.
 */
#include "host/services/image_item_time.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The interval unit code of the cube's interval unit names (2 seconds ... 5 days).
int IntervalUnitCode(std::string_view unit) {
    static constexpr std::pair<std::string_view, int> kCodes[] = {
        {"Seconds", 2}, {"Minutes", 3}, {"Hours", 4}, {"Days", 5}};
    for (const auto& [name, code] : kCodes)
        if (unit == name) return code;
    return 0;
}

// The regular step of the cube's time, when the catalog holds its slices and nothing else.
void TakeCubeInterval(const ItemCatalogDefinition& definition, const ImageMdParts& parts,
                      ImageTimeDefinition& time) {
    if (!parts.cube || !definition.file.empty() || !definition.folder.empty() || !definition.items.empty())
        return;
    for (const CubeDimension& dimension : parts.cube->dimensions) {
        // The negated comparison skips a NaN interval along with zero and negative ones.
        if (!IsStdTime(dimension.name) || !dimension.regular || !(dimension.interval > 0)) continue;
        const int code = IntervalUnitCode(dimension.intervalUnit);
        // An unknown unit leaves interval and units at 0 instead of storing a step without its
        // unit.
        if (code == 0) continue;
        time.interval = dimension.interval;
        time.intervalUnits = code;
        return;
    }
}

}  // namespace

std::optional<ImageTimeDefinition> ItemCatalogTime(const ItemCatalogDefinition& definition,
                                                   const ImageMdParts& parts) {
    const ItemCatalog* catalog = parts.catalog ? parts.catalog.get() : parts.slices.get();
    if (catalog == nullptr) return std::nullopt;
    const std::vector<std::string>& dimensions = catalog->Dimensions();
    const auto found = std::find_if(dimensions.begin(), dimensions.end(),
                                    [](const std::string& name) { return IsStdTime(name); });
    if (found == dimensions.end()) return std::nullopt;
    // The dimension's position also indexes each item's values and rangeEnds.
    const size_t column = static_cast<size_t>(found - dimensions.begin());
    std::vector<CatalogItem> items;
    if (FAILED(catalog->Search({}, items))) return std::nullopt;
    std::optional<ImageTimeDefinition> time;
    for (const CatalogItem& item : items) {
        if (column >= item.values.size() || !item.values[column] || !std::isfinite(*item.values[column]))
            continue;
        const double value = *item.values[column];
        // Without a finite range end the item is an instant; an end below the value is ignored.
        double end = value;
        if (column < item.rangeEnds.size() && item.rangeEnds[column] && std::isfinite(*item.rangeEnds[column]))
            end = std::max(end, *item.rangeEnds[column]);
        if (!time) {
            time = ImageTimeDefinition{value, end, 0, 0, {}};
            continue;
        }
        // Items spanning 10 to 12 and 5 to 20 give 5 to 20.
        time->start = std::min(time->start, value);
        time->end = std::max(time->end, end);
    }
    if (time) TakeCubeInterval(definition, parts, *time);
    return time;
}
