// Placeholder of the request dispatch (everything GetData does after its argument checks)
// until it lands.
#include "server/wcs_base_server.h"

HRESULT WCSBaseServer::DispatchRequest(LPCOLESTR, BSTR*, SAFEARRAY**, BSTR*) { return E_NOTIMPL; }
