// The base bodies of the checks WCSImageServer replaces: band numbers, cell size and extent of
// a coverage, read from the coverage's source raster.
#include <cmath>
#include <cstdint>
#include <limits>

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

void CoverageGridSize(WCSBaseServer& server, LONG coverageIndex, LONG* columns, LONG* rows) {
    *columns = 0;
    *rows = 0;
    if (ComPtr<IRasterProps> props = CoverageRasterProps(server, coverageIndex)) {
        props->get_Width(columns);
        props->get_Height(rows);
        return;
    }
    double cellWidth = 0, cellHeight = 0, width = 0, height = 0;
    ComPtr<IEnvelope> extent;
    if (FAILED(server.GetCoverageCellSize(coverageIndex, &cellWidth, &cellHeight)) ||
        FAILED(server.GetCoverageExtent(coverageIndex, extent.Out())) || !extent ||
        !(cellWidth > 0) || !(cellHeight > 0))
        return;
    extent->get_Width(&width);
    extent->get_Height(&height);
    const double across = std::round(width / cellWidth);
    const double down = std::round(height / cellHeight);
    constexpr double kMaxCount = std::numeric_limits<std::int32_t>::max();
    if (!(across >= 1 && across <= kMaxCount && down >= 1 && down <= kMaxCount)) return;
    *columns = static_cast<LONG>(across);
    *rows = static_cast<LONG>(down);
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

void CheckBandNumbers(ILongList* bands, LONG bandCount, Problems& problems) {
    for (LONG i = 0; i < BandListCount(bands); ++i) {
        LONG band = 0;
        bands->get_Element(i, &band);
        if (band > bandCount || band < 1) {
            problems.Add(u"InvalidParameterValue", u"Invalid Band Value");
            break;
        }
    }
}

LONG BandListCount(ILongList* bands) {
    LONG count = 0;
    if (bands != nullptr && FAILED(bands->get_Count(&count))) count = 0;
    return count;
}

HRESULT WCSBaseServer::ValidateBands(LONG coverageIndex, ILongList* bands, IStringList* codes,
                                     IStringList* locators) {
    if (bands == nullptr) return S_OK;
    Problems problems(codes, locators);
    CheckBandNumbers(bands, CoverageBandCount(*this, coverageIndex), problems);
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
