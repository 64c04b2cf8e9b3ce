// Placeholders of the capabilities content entries until their writers land.
#include "server/wcs_base_server.h"

HRESULT WCSBaseServer::WriteCoverageSummary201(LONG, ResponseWriter&) {
    return E_NOTIMPL;
}
