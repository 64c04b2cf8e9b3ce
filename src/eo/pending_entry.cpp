// Placeholders of DescribeEOCoverageSet until it lands: nothing is written.
#include "eo/describe_eo_coverage_set.h"

HRESULT DescribeEOCoverageSet(WCSBaseServer&, std::u16string_view, std::u16string_view, std::u16string_view,
                              std::u16string_view, std::u16string_view, ResponseWriter&) {
    return E_NOTIMPL;
}
HRESULT ReadEOCoverageSetXml(WCSBaseServer&, IXmlReader*, ResponseWriter&) { return E_NOTIMPL; }
