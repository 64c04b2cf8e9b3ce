/*
 * Builds the coverage server on its base class and reports its class id.
 */
#include "sources/wcs_server.h"

WCSServer::WCSServer(IUnknown* outer) : WCSBaseServer(outer) {}

WCSServer::~WCSServer() = default;

HRESULT WCSServer::GetClassId(CLSID* clsid) const {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_WCSServer;
    return S_OK;
}
