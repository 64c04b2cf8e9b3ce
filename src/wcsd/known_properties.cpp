#include "wcsd/known_properties.h"

#include <array>
#include <cctype>

namespace {

constexpr std::array<std::string_view, 35> kKnownKeys = {
    "MaxInMemoryImageSize", "MaxImageWidth", "MaxImageHeight", "MaxStoredOutputMB", "MaxDescribeIdentifiers",
    "MaxXmlAnswerMB", "InheritLayerNames", "DoSwapAxis",
    "SupportEOProfile", "ExpandColormaps", "Name", "Title", "Abstraction", "Keywords", "Fees", "AccessConstraints",
    "ProviderName", "ProviderWebsite", "ResponsiblePerson", "ResponsiblePosition", "Phone", "Fax",
    "Email", "Address", "City", "Province", "Zipcode", "Country", "OnlineResource", "ServiceHour",
    "ContactInstructions", "Role", "DefaultVersion", "CustomGetCapabilities",
    "PathToCustomGetCapabilitiesFiles"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string_view KnownPropertySpelling(std::string_view key) {
    for (std::string_view known : kKnownKeys)
        if (EqualsIgnoringCase(known, key)) return known;
    return {};
}
