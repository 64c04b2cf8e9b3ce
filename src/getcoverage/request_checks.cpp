// The shared checks of the GetCoverage parsers that need the service object.
#include <string>

#include "getcoverage/coverage_request.h"
#include "getcoverage/export_size_limit.h"
#include "getcoverage/request_log.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "util/message_texts.h"
#include "protocol/parameter_checks.h"
#include "server/wcs_base_server.h"

void ClearSourceValue(CoverageRequest& request) { VariantClear(&request.sourceValue); }

void CheckImageSizeLimit(WCSBaseServer& server, double width, double height, Problems& problems) {
    if (server.m_maxImageWidth <= 0 || server.m_maxImageHeight <= 0) return;
    if (!(server.m_maxImageWidth < width || server.m_maxImageHeight < height)) return;
    problems.Add(u"UnSupportedCombination", u"Request image size exceeds allowed limit.");
    const std::u16string limits = AsciiToUtf16(std::to_string(server.m_maxImageWidth) + " x " +
                                               std::to_string(server.m_maxImageHeight));
    LogGetCoverage(server, kGetCoverageProgressLevel, kMsgDimensionLimit,
                   FillMessage(kMsgDimensionLimit, limits));
}

void CheckExportSize(WCSBaseServer& server, LONG coverageIndex, ILongList* bands, double width,
                     double height, std::u16string_view code, std::u16string_view locator,
                     Problems& problems) {
    LONG bandCount = 0;
    if (bands != nullptr) bands->get_Count(&bandCount);
    if (bandCount == 0) bandCount = CoverageBandCount(server, coverageIndex);
    LONG pixelType = server.m_pixelType;
    if (ComPtr<IRasterProps> props = CoverageRasterProps(server, coverageIndex)) props->get_PixelType(&pixelType);
    if (!FitsExportSizeLimit(width, height, bandCount, pixelType)) problems.Add(code, locator);
}

void CheckAreaTouchesCoverage(WCSBaseServer& server, LONG coverageIndex, IEnvelope* area,
                              std::u16string_view locator, Problems& problems) {
    ComPtr<IEnvelope> extent;
    ComPtr<IEnvelope> copy;
    bool touches = false;
    if (area != nullptr && SUCCEEDED(server.GetCoverageExtent(coverageIndex, extent.Out())) &&
        extent && SUCCEEDED(area->Clone(copy.Out())) && copy) {
        ComPtr<ISpatialReference> extentReference;
        extent->get_SpatialReference(extentReference.Out());
        ComPtr<ISpatialReference> areaReference;
        copy->get_SpatialReference(areaReference.Out());
        // An area without a reference is taken to be in the coverage's own CRS.
        bool sameReference = !areaReference || !extentReference;
        if (!sameReference) {
            VARIANT_BOOL same = VARIANT_FALSE;
            sameReference = SUCCEEDED(areaReference->IsSame(extentReference.Get(), &same)) &&
                            same != VARIANT_FALSE;
        }
        const bool projected = sameReference || SUCCEEDED(copy->Project(extentReference.Get()));
        if (projected && SUCCEEDED(copy->Intersect(extent.Get()))) {
            VARIANT_BOOL empty = VARIANT_TRUE;
            touches = SUCCEEDED(copy->get_IsEmpty(&empty)) && empty == VARIANT_FALSE;
        }
    }
    if (!touches) problems.Add(u"InvalidParameterValue", locator);
}
