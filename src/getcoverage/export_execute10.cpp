// The WCS 1.0.0 execute operation: the encoded image alone.
#include "getcoverage/export_coverage.h"
#include "host/raster/interfaces.h"
#include "server/wcs_base_server.h"

HRESULT PrepareExport(WCSBaseServer& server, const CoverageRequest& request,
                      ExportPreparation* preparation) {
    if (request.coverageIndex < 1 || request.coverageIndex > server.m_coverageCount)
        return E_INVALIDARG;
    IUnknown* source = server.GetCoverageSource(request.coverageIndex);
    if (source == nullptr) return E_INVALIDARG;
    preparation->filterKeeper =
        std::make_unique<DimensionFilterScope>(server, source, request.dimensionSelection);
    ComPtr<IRasterProps> props = CoverageRasterProps(server, request.coverageIndex);
    if (!props) return E_NOINTERFACE;
    preparation->viewKeeper = std::make_unique<RasterPropertyHelper>(props.Get(), 4);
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
