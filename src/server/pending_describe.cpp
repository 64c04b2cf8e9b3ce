// Placeholders of the coverage descriptions until their writers land.
#include "server/wcs_base_server.h"

HRESULT WCSBaseServer::DescribeCoverage10(LONG, ResponseWriter&) {
    return E_NOTIMPL;
}
HRESULT WCSBaseServer::DescribeCoverage11(LONG, ResponseWriter&) {
    return E_NOTIMPL;
}
HRESULT WCSBaseServer::DescribeCoverage201(LONG, ResponseWriter&) {
    return E_NOTIMPL;
}
