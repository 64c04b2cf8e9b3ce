#include "protocol/namespace_prologue.h"

#include <string>

#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "protocol/wcs_version.h"
#include "server/response_writer.h"
#include "util/xml_writer.h"

namespace {

struct Namespace {
    std::string_view prefix;  // empty for a default namespace
    std::string_view uri;
};

constexpr Namespace kXsi{"xsi", "http://www.w3.org/2001/XMLSchema-instance"};
constexpr Namespace kXlink{"xlink", "http://www.w3.org/1999/xlink"};
constexpr Namespace kGml32Default{"", "http://www.opengis.net/gml/3.2"};
constexpr Namespace kGml32{"gml", "http://www.opengis.net/gml/3.2"};
constexpr Namespace kWcs20{"wcs", "http://www.opengis.net/wcs/2.0"};
constexpr Namespace kOws20{"ows", "http://www.opengis.net/ows/2.0"};
constexpr Namespace kOws20Default{"", "http://www.opengis.net/ows/2.0"};
constexpr Namespace kGmlCov{"gmlcov", "http://www.opengis.net/gmlcov/1.0"};
constexpr Namespace kSwe{"swe", "http://www.opengis.net/swe/2.0"};
constexpr Namespace kWcsEo{"wcseo", "http://www.opengis.net/wcs/wcseo/1.0"};
constexpr Namespace kEop{"eop", "http://www.opengis.net/eop/2.0"};
constexpr Namespace kOm{"om", "http://www.opengis.net/om/2.0"};
constexpr Namespace kCrs{"crs", "http://www.opengis.net/wcs/service-extension/crs/1.0"};
constexpr Namespace kInt{"int", "http://www.opengis.net/WCS_service-extension_interpolation/1.0"};
constexpr Namespace kWcs11Default{"", "http://www.opengis.net/wcs/1.1"};
constexpr Namespace kOwsPlain{"ows", "http://www.opengis.net/ows"};
constexpr Namespace kOwcs{"owcs", "http://www.opengis.net/wcs/1.1/ows"};
constexpr Namespace kOws11{"ows", "http://www.opengis.net/ows/1.1"};
constexpr Namespace kGmlPlain{"gml", "http://www.opengis.net/gml"};
constexpr Namespace kWcs10Default{"", "http://www.opengis.net/wcs"};

class PrologueBuilder {
public:
    PrologueBuilder& Add(const Namespace& ns) {
        m_text += " xmlns";
        if (!ns.prefix.empty()) {
            m_text += ':';
            m_text += ns.prefix;
        }
        // The om declaration has always been written with a blank before the equals sign.
        if (ns.prefix == kOm.prefix) m_text += ' ';
        m_text += "=\"";
        m_text += ns.uri;
        m_text += "\"\n";
        return *this;
    }
    PrologueBuilder& AddIf(bool condition, const Namespace& ns) { return condition ? Add(ns) : *this; }
    std::u16string SchemaLocation(std::string_view value) {
        m_text += " xsi:schemaLocation=\"";
        m_text += value;
        m_text += '"';
        return AsciiToUtf16(m_text);
    }

private:
    std::string m_text;
};

constexpr std::string_view kDescribe11SchemaLocation =
    "http://www.opengis.net/wcs/1.1 http://schemas.opengis.net/wcs/1.1/wcsDescribeCoverage.xsd "
    "http://www.opengis.net/ows/1.1/ http://schemas.opengis.net/ows/1.1.0/owsAll.xsd";

std::u16string Prologue201(bool eo, DocumentKind kind) {
    PrologueBuilder b;
    b.Add(kXsi);
    switch (kind) {
    case DocumentKind::DescribeCoverage:
        b.Add(kGml32Default).Add(kWcs20).Add(kOws20).Add(kGml32).Add(kGmlCov).Add(kSwe);
        b.AddIf(eo, kWcsEo).AddIf(eo, kEop).AddIf(eo, kOm).Add(kCrs).Add(kXlink);
        return b.SchemaLocation(
            "http://www.opengis.net/wcs/2.0 http://schemas.opengis.net/wcs/2.0/wcsDescribeCoverage.xsd "
            "http://www.opengis.net/swe/2.0 http://schemas.opengis.net/sweCommon/2.0/swe.xsd");
    case DocumentKind::Capabilities:
        b.Add(kOws20).Add(kWcs20).Add(kGml32).AddIf(eo, kWcsEo).Add(kCrs).Add(kInt).Add(kOws20Default).Add(kXlink);
        return b.SchemaLocation("http://www.opengis.net/wcs/2.0 http://schemas.opengis.net/wcs/2.0/wcsAll.xsd");
    case DocumentKind::EOCoverageSetDescription:
        b.Add(kGml32Default).Add(kWcs20).Add(kOws20).Add(kGml32).Add(kGmlCov).Add(kSwe);
        b.Add(kWcsEo).Add(kEop).Add(kOm).Add(kXlink);
        return b.SchemaLocation(
            "http://www.opengis.net/ows/2.0 http://schemas.opengis.net/ows/2.0/owsAll.xsd "
            "http://www.opengis.net/wcs/wcseo/1.0 http://schemas.opengis.net/wcs/wcseo/1.0/wcsEOAll.xsd");
    case DocumentKind::Coverages:
        break;
    }
    return {};
}

std::u16string Prologue110(DocumentKind kind) {
    PrologueBuilder b;
    b.Add(kWcs11Default).Add(kOwsPlain).Add(kOwcs).Add(kXsi);
    switch (kind) {
    case DocumentKind::DescribeCoverage:
        b.Add(kGmlPlain);
        return b.SchemaLocation(
            "http://schemas.opengis.net/wcs/1.1/wcsDescribeCoverage.xsd "
            "http://www.opengis.net/wcs/1.1/ows ../owsDataIdentification.xsd");
    case DocumentKind::Capabilities:
        b.Add(kXlink);
        return b.SchemaLocation(
            "http://www.opengis.net/wcs/1.1 http://schemas.opengis.net/wcs/1.1/wcsGetCapabilities.xsd "
            "http://www.opengis.net/wcs/1.1/ows http://schemas.opengis.net/ows/1.1.0/owsDataIdentification.xsd");
    case DocumentKind::Coverages:
        b.Add(kXlink);
        return b.SchemaLocation("http://www.opengis.net/ows/1.1 http://schemas.opengis.net/wcs/1.1.0/owsCoverages.xsd");
    case DocumentKind::EOCoverageSetDescription:
        break;
    }
    return {};
}

// 1.1.1 and 1.1.2 differ only in the namespace named first in two schema locations.
std::u16string Prologue111Or112(bool is111, DocumentKind kind) {
    PrologueBuilder b;
    b.Add(kWcs11Default).Add(kOws11).Add(kXsi);
    switch (kind) {
    case DocumentKind::DescribeCoverage:
        return b.SchemaLocation(kDescribe11SchemaLocation);
    case DocumentKind::Capabilities:
        b.Add(kXlink);
        return b.SchemaLocation(
            is111 ? "http://www.opengis.net/wcs/1.1.1 http://schemas.opengis.net/wcs/1.1/wcsGetCapabilities.xsd "
                    "http://www.opengis.net/ows/1.1/ http://schemas.opengis.net/ows/1.1.0/owsAll.xsd"
                  : "http://www.opengis.net/wcs/1.1 http://schemas.opengis.net/wcs/1.1/wcsGetCapabilities.xsd "
                    "http://www.opengis.net/ows/1.1/ http://schemas.opengis.net/ows/1.1.0/owsAll.xsd");
    case DocumentKind::Coverages:
        b.Add(kXlink);
        return b.SchemaLocation(
            is111 ? "http://www.opengis.net/wcs/1.1.1 http://schemas.opengis.net/wcs/1.1.0/owsCoverages.xsd "
                    "http://www.opengis.net/ows/1.1 http://schemas.opengis.net/ows/1.1.0/owsAll.xsd"
                  : "http://www.opengis.net/wcs/1.1 http://schemas.opengis.net/wcs/1.1.0/owsCoverages.xsd "
                    "http://www.opengis.net/ows/1.1 http://schemas.opengis.net/ows/1.1.0/owsAll.xsd");
    case DocumentKind::EOCoverageSetDescription:
        break;
    }
    return {};
}

std::u16string Prologue100(DocumentKind kind) {
    PrologueBuilder b;
    b.Add(kWcs10Default).Add(kGmlPlain).Add(kXlink).Add(kXsi);
    switch (kind) {
    case DocumentKind::DescribeCoverage:
        return b.SchemaLocation("http://www.opengis.net/wcs http://schemas.opengis.net/wcs/1.0.0/describeCoverage.xsd");
    case DocumentKind::Capabilities:
        return b.SchemaLocation("http://www.opengis.net/wcs http://schemas.opengis.net/wcs/1.0.0/wcsCapabilities.xsd");
    case DocumentKind::Coverages:
    case DocumentKind::EOCoverageSetDescription:
        break;
    }
    return {};
}

}  // namespace

std::u16string BuildNamespacePrologue(std::u16string_view version, bool supportEOProfile, DocumentKind kind) {
    if (EqualsIgnoreAsciiCase(version, kVersion201)) return Prologue201(supportEOProfile, kind);
    if (EqualsIgnoreAsciiCase(version, kVersion110)) return Prologue110(kind);
    if (EqualsIgnoreAsciiCase(version, kVersion111)) return Prologue111Or112(true, kind);
    if (EqualsIgnoreAsciiCase(version, kVersion112)) return Prologue111Or112(false, kind);
    return Prologue100(kind);
}

void WriteCoveragesManifest(std::u16string_view version, ResponseWriter& out, std::u16string_view reference) {
    std::u16string prologue = BuildNamespacePrologue(version, false, DocumentKind::Coverages);
    out.Write(kXmlDeclaration);
    WriteElementStart(out, "<Coverages", prologue.c_str(), ">");
    out.Write("  <Coverage>\n");
    out.Write("    <Reference xlink:href=\"");
    out.Write(XmlEscapeUtf8(reference));
    if (reference.find(u"cid:") != std::u16string_view::npos) {
        out.Write("\"/>\n");
    } else {
        out.Write("\" xlink:role=\"urn:ogc:def:role:WCS:1.1:coverage\"/>\n");
    }
    out.Write("  </Coverage>\n");
    out.Write("</Coverages>\n");
}
