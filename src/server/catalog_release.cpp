// Emptying the catalog.

#include "server/shared_catalog.h"
#include "server/wcs_base_server.h"

namespace {
// The array holds plain BSTR pointers, so the strings must be freed before Clear forgets them.
void FreeTexts(BaseArray<BSTR>& texts) {
    for (BSTR text : texts) SysFreeString(text);
    texts.Clear();
}
}  // namespace

void WCSBaseServer::ReleaseCatalog() {
    // When this returns true the release is done, and the lists below are left alone.
    if (DropSharedCatalog(*this)) return;
    for (IUnknown* source : m_coverageSources)
        if (source != nullptr) source->Release();
    m_coverageSources.Clear();
    FreeTexts(m_coverageDescriptions);
    FreeTexts(m_coverageSourceNames);
    FreeTexts(m_coverageFormats);
    FreeTexts(m_coverageNames);
    m_bandNames.clear();
    m_lonLatBoxes.clear();
    m_coverageCrsCodes.Clear();
    m_nativeCrsCodes.Clear();
    // With the counts and the lists both emptied, GetCoverageSource returns null for any number.
    m_coverageCount = 0;
    m_sharedSourceCount = 0;
}
