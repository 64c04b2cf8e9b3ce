// The band names of the catalog's coverages and the bands range-subset keys select.

#include "server/catalog_identity.h"

#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "host/raster/interfaces.h"
#include "protocol/number_text.h"
#include "server/shared_catalog.h"
#include "server/wcs_base_server.h"
#include "util/text_escape.h"

namespace {

std::u16string Numbered(std::u16string_view prefix, std::size_t number) {
    return std::u16string(prefix) + AsciiToUtf16(std::to_string(number));
}

// Both sides are compared in sanitized form, because two band names that differ as written can
// still become the same field name.
bool Taken(const std::vector<std::u16string>& names, const std::u16string& candidate) {
    const std::u16string field = SanitizeCoverageName(candidate);
    for (const std::u16string& name : names)
        if (EqualsIgnoreAsciiCase(SanitizeCoverageName(name), field)) return true;
    return false;
}

// A shared catalog, when present, answers alone: a coverage past its lists gives null and
// m_bandNames is not tried. The pointer borrows from the catalog, so it must not be kept across
// ReleaseCatalog.
const std::vector<std::u16string>* NamesOf(const WCSBaseServer& server, LONG coverage) {
    if (coverage < 1) return nullptr;
    const auto index = static_cast<std::size_t>(coverage - 1);
    if (server.m_sharedCatalog) {
        const auto& lists = server.m_sharedCatalog->bandNames;
        return index < lists.size() ? lists[index] : nullptr;
    }
    return index < server.m_bandNames.size() ? &server.m_bandNames[index] : nullptr;
}

// Empty text is refused too, as are signs and spaces.
bool IsDigits(std::u16string_view key) {
    if (key.empty()) return false;
    for (char16_t c : key)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

std::vector<std::u16string> MakeBandNames(const std::vector<std::u16string>& descriptions) {
    std::vector<std::u16string> names;
    names.reserve(descriptions.size());
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        const std::u16string suffix = Numbered(u"_", i + 1);
        // For descriptions "Red", "red" and an empty one the names become "Red", "red_2" and
        // "Band_3". The loop checks again after each suffix, since the longer name can itself be
        // in use: "Red", "Red_3", "red" ends with "red_3_3".
        std::u16string name = descriptions[i].empty() ? Numbered(u"Band_", i + 1) : descriptions[i];
        while (Taken(names, name)) name += suffix;
        names.push_back(std::move(name));
    }
    return names;
}

// A raster that is null, offers no band collection or cannot tell its count gives an empty list,
// just as a raster without bands does.
std::vector<std::u16string> ReadBandDescriptions(IUnknown* raster) {
    std::vector<std::u16string> descriptions;
    ComPtr<IRasterBandCollection> bands;
    LONG count = 0;
    if (raster == nullptr || FAILED(QueryInterfaceAs(raster, bands.Out())) || !bands ||
        FAILED(bands->get_Count(&count)))
        return descriptions;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IRasterBand> band;
        BSTR name = nullptr;
        if (SUCCEEDED(bands->Item(i, band.Out())) && band) band->get_Name(&name);
        // A band that cannot be fetched still adds an empty text. Position i must stay band i,
        // because MakeBandNames numbers the names by position.
        zo::BString owned = zo::BString::Attach(name);
        descriptions.emplace_back(owned.View());
    }
    return descriptions;
}

std::u16string BandName(const WCSBaseServer& server, LONG coverage, LONG index) {
    const std::vector<std::u16string>* names = NamesOf(server, coverage);
    if (names != nullptr && index >= 0 && static_cast<std::size_t>(index) < names->size())
        return (*names)[static_cast<std::size_t>(index)];
    // Numbers count from 1, so index 4 gives "Band_5"; a negative index is treated as 0 and gives
    // "Band_1".
    return Numbered(u"Band_", static_cast<std::size_t>(index < 0 ? 0 : index) + 1);
}

std::u16string BandFieldName(const WCSBaseServer& server, LONG coverage, LONG index) {
    return SanitizeCoverageName(BandName(server, coverage, index));
}

LONG BandOfName(const WCSBaseServer& server, LONG coverage, std::u16string_view text) {
    const std::vector<std::u16string>* names = NamesOf(server, coverage);
    if (names == nullptr || text.empty()) return 0;
    // The lowest band that matches wins, and its name and field name are tried together before the
    // next band is looked at.
    for (std::size_t i = 0; i < names->size(); ++i) {
        const std::u16string& name = (*names)[i];
        if (EqualsIgnoreAsciiCase(name, text) || EqualsIgnoreAsciiCase(SanitizeCoverageName(name), text))
            return static_cast<LONG>(i + 1);
    }
    return 0;
}

std::optional<LONG> BandOfKey11(const WCSBaseServer& server, LONG coverage, std::u16string_view key) {
    // Names go before numbers: with bands named "3" and "1", the key "3" selects band 1. A result
    // of 0 is false here and falls through to the number.
    if (const LONG band = BandOfName(server, coverage, key)) return band;
    const std::optional<std::int32_t> number = ReadWholeNumber(key);
    // The number is not compared with the band count: "99" comes back as 99 for a coverage of
    // three bands, so the range is the caller's to check.
    if (!IsDigits(key) || !number) return std::nullopt;
    return *number;
}

LONG BandOfField201(const WCSBaseServer& server, LONG coverage, std::u16string_view item, bool last) {
    if (const LONG band = BandOfName(server, coverage, item)) return band;
    // For "my_band_2" the last "_" leaves "2" and so band 2, while the first leaves "band_2",
    // which is no number and gives 0. As in BandOfKey11, the number is not held against the band
    // count.
    const std::size_t at = last ? item.rfind(u'_') : item.find(u'_');
    return ReadWholeNumber(at == std::u16string_view::npos ? item : item.substr(at + 1)).value_or(0);
}
