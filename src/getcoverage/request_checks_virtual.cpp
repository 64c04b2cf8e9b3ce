// The base bodies of the checks WCSImageServer replaces: band numbers, cell size and extent of
// a coverage, read from the coverage's source raster.
#include "getcoverage/coverage_request.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "protocol/parameter_checks.h"
#include "server/wcs_base_server.h"

ComPtr<IRasterProps> CoverageRasterProps(WCSBaseServer& server, LONG coverageIndex) {
    IUnknown* source = server.GetCoverageSource(coverageIndex);
    ComPtr<IRasterProps> props;
    if (source != nullptr) source->QueryInterface(IidOf<IRasterProps>(), props.OutVoid());
    return props;
}

void ReadSourceValue(WCSBaseServer& server, CoverageRequest& request) {
    VariantInit(&request.sourceValue);
    if (ComPtr<IRasterProps> props = CoverageRasterProps(server, request.coverageIndex))
        props->get_NoDataValue(&request.sourceValue);
}

LONG CoverageBandCount(WCSBaseServer& server, LONG coverageIndex) {
    if (server.m_bandCount != 0) return server.m_bandCount;
    IUnknown* source = server.GetCoverageSource(coverageIndex);
    ComPtr<IRasterBandCollection> bands;
    LONG count = 0;
    if (source != nullptr &&
        SUCCEEDED(source->QueryInterface(IidOf<IRasterBandCollection>(), bands.OutVoid())) && bands)
        bands->get_Count(&count);
    return count;
}

HRESULT WCSBaseServer::ValidateBands(LONG coverageIndex, ILongList* bands, IStringList* codes,
                                     IStringList* locators) {
    Problems problems(codes, locators);
    if (bands == nullptr) return S_OK;
    const LONG bandCount = CoverageBandCount(*this, coverageIndex);
    LONG count = 0;
    bands->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        LONG band = 0;
        bands->get_Element(i, &band);
        if (band > bandCount || band < 1) {
            problems.Add(u"InvalidParameterValue", u"Invalid Band Value");
            break;
        }
    }
    return S_OK;
}

HRESULT WCSBaseServer::GetCoverageCellSize(LONG coverageIndex, double* cellWidth, double* cellHeight) {
    if (cellWidth == nullptr || cellHeight == nullptr) return E_POINTER;
    *cellWidth = 0.0;
    *cellHeight = 0.0;
    ComPtr<IRasterProps> props = CoverageRasterProps(*this, coverageIndex);
    if (!props) return E_INVALIDARG;
    return props->get_MeanCellSize(cellWidth, cellHeight);
}

HRESULT WCSBaseServer::GetCoverageExtent(LONG coverageIndex, IEnvelope** extent) {
    if (extent == nullptr) return E_POINTER;
    *extent = nullptr;
    ComPtr<IRasterProps> props = CoverageRasterProps(*this, coverageIndex);
    if (!props) return E_INVALIDARG;
    return props->get_Extent(extent);
}
