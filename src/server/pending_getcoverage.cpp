// Placeholders of the GetCoverage operations until they land.
#include "getcoverage/coverage_request.h"
#include "server/wcs_base_server.h"

// Only the interface result is nulled before the failure is returned, so a caller that releases it
// whatever the outcome finds null; the texts and lists stay as they came.
HRESULT WCSBaseServer::ParseRangeSubset11(LONG, std::u16string_view, std::u16string&, ILongList*,
                                          std::u16string&, IUnknown** dimensionSelection,
                                          IStringList*, IStringList*) {
    if (dimensionSelection != nullptr) *dimensionSelection = nullptr;
    return E_NOTIMPL;
}
HRESULT WCSBaseServer::ParseSubsets201(LONG, std::u16string_view, std::u16string_view,
                                       ISpatialReference*, ISpatialReference*, ILongList*, LONG,
                                       LONG, std::u16string&, IUnknown** dimensionSelection,
                                       std::string&, IEnvelope** area, IStringList*, IStringList*) {
    // Each interface result is nulled behind its own check, so either address may be null.
    if (dimensionSelection != nullptr) *dimensionSelection = nullptr;
    if (area != nullptr) *area = nullptr;
    return E_NOTIMPL;
}
