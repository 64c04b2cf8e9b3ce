// Placeholders of the GetCoverage parsers until they land: nothing is written. Each is removed
// here when its parser lands.
#include "getcoverage/getcoverage.h"

HRESULT ParseGetCoverage11Kvp(WCSBaseServer&, const KvpList&, ResponseWriter&, std::string& contentType) {
    contentType.clear();
    return E_NOTIMPL;
}
HRESULT ParseGetCoverage201Kvp(WCSBaseServer&, const KvpList&, ResponseWriter&, std::string& contentType) {
    contentType.clear();
    return E_NOTIMPL;
}
HRESULT ParseGetCoverage11Xml(WCSBaseServer&, IXmlReader*, ResponseWriter&, std::string& contentType) {
    contentType.clear();
    return E_NOTIMPL;
}
HRESULT ParseGetCoverage201Xml(WCSBaseServer&, IXmlReader*, ResponseWriter&, std::string& contentType) {
    contentType.clear();
    return E_NOTIMPL;
}
