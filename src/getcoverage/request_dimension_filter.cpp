#include "getcoverage/coverage_request.h"

HRESULT ApplyDimensionFilter(WCSBaseServer& /*server*/, IUnknown* coverageSource,
                             IUnknown* dimensionSelection) {
    if (dimensionSelection == nullptr || coverageSource == nullptr) return S_OK;
    ComPtr<IDimensionFilterTarget> target;
    if (SUCCEEDED(coverageSource->QueryInterface(IidOf<IDimensionFilterTarget>(), target.OutVoid())) &&
        target)
        target->put_DimensionFilter(dimensionSelection);
    return S_OK;
}

DimensionFilterScope::DimensionFilterScope(WCSBaseServer& server, IUnknown* coverageSource,
                                           IUnknown* dimensionSelection) {
    if (dimensionSelection == nullptr || coverageSource == nullptr) return;
    ApplyDimensionFilter(server, coverageSource, dimensionSelection);
    coverageSource->QueryInterface(IidOf<IDimensionFilterTarget>(), m_target.OutVoid());
}

DimensionFilterScope::~DimensionFilterScope() {
    if (m_target) m_target->put_DimensionFilter(nullptr);
}
