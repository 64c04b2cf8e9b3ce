// The base reading of a 1.1.x RangeSubset: one field "Field_1", an optional interpolation and an
// optional axis whose keys are the band keys the description lists or band numbers.
#include <optional>
#include <string>

#include "getcoverage/request_text.h"
#include "host/core/wide_compare.h"
#include "protocol/parameter_checks.h"
#include "server/catalog_identity.h"
#include "server/wcs_base_server.h"

namespace {

constexpr std::size_t kAxisTextLimit = 128;

std::u16string_view FieldIdentifier(std::u16string_view text) {
    for (char16_t end : {u':', u'['}) {
        const std::size_t at = text.find(end);
        if (at != std::u16string_view::npos && at > 0) return text.substr(0, at);
    }
    return text;
}

// The keys of "axis[key,key]]" (the text after the field's first "["); false when the form is
// broken or a key is neither a listed key nor a band number.
bool ReadAxisKeys(const WCSBaseServer& server, LONG coverage, std::u16string_view text, ILongList* bands) {
    const std::u16string_view copy = text.substr(0, kAxisTextLimit);
    const std::size_t close = copy.find(u']');
    if (close == std::u16string_view::npos || copy.substr(close) != u"]]") return false;
    const std::vector<std::u16string_view> pieces = SplitText(copy.substr(0, close), u'[');
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        for (std::u16string_view key : SplitText(pieces[i], u',')) {
            const std::optional<LONG> band = BandOfKey11(server, coverage, key);
            if (!band) return false;
            if (bands != nullptr) bands->Add(*band);
        }
    }
    return true;
}

bool IsEmptyList(ILongList* bands) {
    LONG count = 0;
    if (bands != nullptr) bands->get_Count(&count);
    return count == 0;
}

}  // namespace

HRESULT WCSBaseServer::ParseRangeSubset11(LONG coverageIndex, std::u16string_view rangeSubset,
                                          std::u16string& interpolation, ILongList* bands,
                                          std::u16string& rangeText, IUnknown** dimensionSelection,
                                          IStringList* codes, IStringList* locators) {
    Problems problems(codes, locators);
    rangeText.clear();
    if (dimensionSelection != nullptr) *dimensionSelection = nullptr;
    if (!EqualsIgnoreAsciiCase(FieldIdentifier(rangeSubset), u"Field_1")) {
        problems.Add(u"InvalidParameterValue", u"Invalid RangeSubset");
        return S_OK;
    }
    const std::size_t open = rangeSubset.find(u'[');
    if (open != std::u16string_view::npos) {
        if (!ReadAxisKeys(*this, coverageIndex, rangeSubset.substr(open + 1), bands) || IsEmptyList(bands)) {
            problems.Add(u"InvalidParameterValue", u"AXISSUBSET");
            return S_OK;
        }
    }
    const std::size_t colon = rangeSubset.find(u':');
    if (colon == std::u16string_view::npos) {
        interpolation = u"nearest";
        return S_OK;
    }
    const std::u16string_view rest = rangeSubset.substr(colon + 1);
    interpolation = std::u16string(rest.substr(0, rest.find(u'[')));
    if (interpolation.empty()) problems.Add(u"InvalidParameterValue", u"INTERPOLATION");
    return S_OK;
}
