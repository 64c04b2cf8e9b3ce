// Placeholders of the capabilities writers until they land: nothing is written.
#include "capabilities/capabilities.h"

HRESULT WriteCapabilities201(WCSBaseServer&, std::u16string_view, ResponseWriter&) { return E_NOTIMPL; }
HRESULT GetCapabilities201Xml(WCSBaseServer&, IXmlReader*, ResponseWriter&) { return E_NOTIMPL; }
