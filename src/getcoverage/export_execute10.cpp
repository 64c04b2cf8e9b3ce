// The WCS 1.0.0 execute operation: the encoded image alone.
#include "getcoverage/export_coverage.h"
#include "host/raster/interfaces.h"
#include "server/wcs_base_server.h"

HRESULT PrepareExport(WCSBaseServer& server, const CoverageRequest& request,
                      ExportPreparation* preparation) {
    if (request.coverageIndex < 1 || request.coverageIndex > server.m_coverageCount)
        return E_INVALIDARG;
    IUnknown* catalogSource = server.GetCoverageSource(request.coverageIndex);
    if (catalogSource == nullptr) return E_INVALIDARG;
    // The catalog's raster may be answering other requests at the same time: a raster that can
    // be copied is exported through a copy of its own, others through their saved view.
    ComPtr<IRaster> copy;
    if (auto copier = ComPtr<IUnknown>(catalogSource).As<IRasterCopy>()) {
        if (HRESULT hr = copier->CopyRaster(copy.Out()); FAILED(hr)) return hr;
        preparation->copy = copy;
    }
    IUnknown* source = copy ? static_cast<IUnknown*>(copy.Get()) : catalogSource;
    preparation->filterKeeper =
        std::make_unique<DimensionFilterScope>(server, source, request.dimensionSelection);
    ComPtr<IRasterProps> props = ComPtr<IUnknown>(source).As<IRasterProps>();
    if (!props) return E_NOINTERFACE;
    if (!copy) preparation->viewKeeper = std::make_unique<RasterPropertyHelper>(props.Get(), 4);
    return BuildExportRaster(server, source, request, &preparation->raster);
}

HRESULT WCSBaseServer::ExecuteGetCoverage10(CoverageRequest& request) {
    ExportPreparation preparation;
    HRESULT hr = PrepareExport(*this, request, &preparation);
    if (SUCCEEDED(hr) && request.output != nullptr)
        hr = WriteCoverageData(*this, preparation.raster.Get(), request.format, request.width,
                               request.height, *request.output);
    else if (SUCCEEDED(hr))
        hr = E_POINTER;
    ClearSourceValue(request);
    return hr;
}
