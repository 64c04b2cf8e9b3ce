// Placeholders of the capabilities writers until they land: nothing is written.
#include "capabilities/capabilities.h"

HRESULT WriteCapabilities10(WCSBaseServer&, std::u16string_view, ResponseWriter&) { return E_NOTIMPL; }
HRESULT WriteCapabilities11(WCSBaseServer&, std::u16string_view, ResponseWriter&) { return E_NOTIMPL; }
HRESULT WriteCapabilities201(WCSBaseServer&, std::u16string_view, ResponseWriter&) { return E_NOTIMPL; }
HRESULT GetCapabilities11Xml(WCSBaseServer&, IXmlReader*, ResponseWriter&) { return E_NOTIMPL; }
HRESULT GetCapabilities201Xml(WCSBaseServer&, IXmlReader*, ResponseWriter&) { return E_NOTIMPL; }
LONG ServeCustomCapabilities(WCSBaseServer&, ResponseWriter&, LONG) { return 1; }
