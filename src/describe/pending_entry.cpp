// Placeholders of the DescribeCoverage front ends until they land: nothing is written.
#include "describe/describe.h"

HRESULT DescribeCoverage10Kvp(WCSBaseServer&, std::u16string_view, ResponseWriter&) { return E_NOTIMPL; }
HRESULT DescribeCoverage10Xml(WCSBaseServer&, IXmlReader*, ResponseWriter&) { return E_NOTIMPL; }
HRESULT DescribeCoverage11Xml(WCSBaseServer&, IXmlReader*, ResponseWriter&) { return E_NOTIMPL; }
HRESULT DescribeCoverage201Xml(WCSBaseServer&, IXmlReader*, ResponseWriter&) { return E_NOTIMPL; }
