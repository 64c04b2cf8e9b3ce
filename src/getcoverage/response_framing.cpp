#include "getcoverage/response_framing.h"

namespace {

std::string RootEndTag(bool eoProfile) {
    return eoProfile ? "</wcseo:RectifiedDataset>\n" : "</gmlcov:RectifiedGridCoverage>\n";
}

}  // namespace

std::string ManifestPartHead11() {
    return "--wcs\nContent-Type: text/xml\nContent-ID: wcs.xml\n\n";
}

std::string CoveragePartHead11(std::string_view extension, std::string_view mimeType) {
    std::string head = "--wcs\nContent-Type: ";
    head += mimeType;
    head += "\nContent-Description: coverage data\nContent-Transfer-Encoding: binary\n";
    head += "Content-ID: coverage/wcs.";
    head += extension;
    head += "\nContent-Disposition: INLINE\n\n";
    return head;
}

std::string CoverageReference11(std::string_view extension) {
    return "cid:coverage/wcs." + std::string(extension);
}

std::string GmlPartStart201(const GmlFraming201& framing, std::string_view gmlId) {
    std::string text;
    if (!framing.inlineData) text += "--wcs\nContent-Type: text/xml\nContent-ID: GML-Part\n\n";
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += framing.eoProfile ? "<wcseo:RectifiedDataset" : "<gmlcov:RectifiedGridCoverage";
    text += " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
            "xmlns=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:swe=\"http://www.opengis.net/swe/2.0\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "xmlns:gmlcov=\"http://www.opengis.net/gmlcov/1.0\" ";
    if (framing.eoProfile) {
        text += "xmlns:ows=\"http://www.opengis.net/ows/2.0\" "
                "xmlns:wcseo=\"http://www.opengis.net/wcs/wcseo/1.0\" "
                "xmlns:eop=\"http://www.opengis.net/eop/2.0\" "
                "xmlns:om =\"http://www.opengis.net/om/2.0\" "
                "xsi:schemaLocation=\"http://www.opengis.net/wcs/wcseo/1.0 "
                "http://www.opengis.net/wcs/wcseo/1.0/wcsEOGetCoverage.xsd "
                "http://www.opengis.net/swe/2.0 http://schemas.opengis.net/sweCommon/2.0/swe.xsd\" ";
    } else {
        text += "xsi:schemaLocation=\"http://www.opengis.net/swe/2.0 "
                "http://schemas.opengis.net/sweCommon/2.0/swe.xsd "
                "http://www.opengis.net/gmlcov/1.0 "
                "http://schemas.opengis.net/gmlcov/1.0/gmlcovAll.xsd\" ";
    }
    text += "gml:id=\"";
    text += gmlId;
    text += "\">\n";
    return text;
}

std::string DataPartStart201(const GmlFraming201& framing, std::string_view contentId,
                             std::string_view mimeType) {
    if (framing.inlineData)
        return "  <gml:rangeSet>\n    <gml:DataBlock>\n      <gml:rangeParameters/>\n"
               "      <gml:tupleList>\n";
    std::string text = RootEndTag(framing.eoProfile);
    text += "--wcs\nContent-Type: ";
    text += mimeType;
    text += "\nContent-Description: coverage data\nContent-Transfer-Encoding: binary\n";
    text += "Content-ID: ";
    text += contentId;
    text += "\nContent-Disposition: inline\n\n";
    return text;
}

std::string GmlPartEnd201(const GmlFraming201& framing) {
    if (!framing.inlineData) return std::string(kMultipartClose);
    return "\n      </gml:tupleList>\n    </gml:DataBlock>\n  </gml:rangeSet>\n" +
           RootEndTag(framing.eoProfile);
}
