// Placeholders of the coverage catalog until it lands. ReleaseCatalog is complete already,
// since destruction and deactivation depend on it.
#include "server/wcs_base_server.h"

// Adds nothing, so the catalog stays empty.
void WCSBaseServer::AddCoverage(std::u16string_view, std::u16string_view, IRaster*) {}
HRESULT WCSBaseServer::AddDatasetCoverage(IDataset*) { return E_NOTIMPL; }
// 0 means that no coverage was found; neither string list receives an entry.
LONG WCSBaseServer::ResolveCoverageId(std::u16string_view, IStringList*, IStringList*) { return 0; }
LONG WCSBaseServer::ResolveCoverageId201(std::u16string_view, IStringList*, IStringList*) { return 0; }
IUnknown* WCSBaseServer::GetCoverageSource(LONG) { return nullptr; }
// Reports failure with 1 and clears the output, so a caller does not read an unset pointer.
LONG WCSBaseServer::CreateSpatialReference(LONG, ISpatialReference** reference) {
    if (reference != nullptr) *reference = nullptr;
    return 1;
}
LONG WCSBaseServer::ParseCrsCode(std::u16string_view, std::u16string_view, LONG) { return 0; }
// This and PixelValueRange return empty text rather than null, so the result can be used as a
// string unchecked.
const OLECHAR* WCSBaseServer::PixelTypeName(LONG) { return u""; }
const OLECHAR* WCSBaseServer::PixelValueRange(LONG) { return u""; }

namespace {
void FreeTexts(BaseArray<BSTR>& texts) {
    for (BSTR text : texts) SysFreeString(text);
    texts.Clear();
}
}  // namespace

// Releases the references and strings before their lists are cleared, since the lists hold plain
// pointers. Calling it again is harmless: the lists are then empty and the counts already 0, as
// when destruction follows deactivation.
void WCSBaseServer::ReleaseCatalog() {
    for (IUnknown* source : m_coverageSources)
        if (source != nullptr) source->Release();
    m_coverageSources.Clear();
    FreeTexts(m_coverageDescriptions);
    FreeTexts(m_coverageSourceNames);
    FreeTexts(m_coverageFormats);
    FreeTexts(m_coverageNames);
    FreeTexts(m_bandNames);
    m_coverageCrsCodes.Clear();
    m_nativeCrsCodes.Clear();
    m_coverageCount = 0;
    m_sharedSourceCount = 0;
}
