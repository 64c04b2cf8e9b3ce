// Placeholders of DescribeEOCoverageSet until it lands: nothing is written.
#include "eo/describe_eo_coverage_set.h"

HRESULT DescribeEOCoverageSet(RequestContext&, std::u16string_view, std::u16string_view,
                              std::u16string_view, std::u16string_view, std::u16string_view) {
    return E_NOTIMPL;
}
HRESULT ReadEOCoverageSetXml(RequestContext&, IXmlReader*) {
    return E_NOTIMPL;
}
