#include "protocol/namespace_prologue.h"

#include <string>

#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "protocol/wcs_version.h"
#include "server/response_writer.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

struct Namespace {
    std::string_view prefix;  // empty for a default namespace
    std::string_view uri;
};

namespace names = document_names;

constexpr Namespace kXsi{names::xsi::kPrefix, names::xsi::kUri};
constexpr Namespace kXlink{names::xlink::kPrefix, names::xlink::kUri};
constexpr Namespace kGml32Default{"", names::gml::kUri32};
constexpr Namespace kGml32{names::gml::kPrefix, names::gml::kUri32};
constexpr Namespace kWcs20{names::wcs20::kPrefix, names::wcs20::kUri};
constexpr Namespace kOws20{names::ows::kPrefix, names::ows::kUri20};
constexpr Namespace kOws20Default{"", names::ows::kUri20};
constexpr Namespace kGmlCov{names::gmlcov::kPrefix, names::gmlcov::kUri};
constexpr Namespace kSwe{names::swe::kPrefix, names::swe::kUri};
constexpr Namespace kWcsEo{names::wcseo::kPrefix, names::wcseo::kUri};
constexpr Namespace kEop{names::eop::kPrefix, names::eop::kUri};
constexpr Namespace kOm{names::om::kPrefix, names::om::kUri};
constexpr Namespace kCrs{names::crs_extension::kPrefix, names::crs_extension::kUri};
constexpr Namespace kInt{names::interpolation_extension::kPrefix,
                         names::interpolation_extension::kUri};
constexpr Namespace kWcs11Default{"", names::wcs11::kUri};
constexpr Namespace kOwsPlain{names::ows::kPrefix, names::ows::kUri};
constexpr Namespace kOwcs{names::ows::kPrefixWcs110, names::ows::kUriWcs110};
constexpr Namespace kOws11{names::ows::kPrefix, names::ows::kUri11};
constexpr Namespace kGmlPlain{names::gml::kPrefix, names::gml::kUri};
constexpr Namespace kWcs10Default{"", names::wcs10::kUri};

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
        m_text += ' ';
        m_text += names::xsi::kSchemaLocation;
        m_text += "=\"";
        m_text += value;
        m_text += '"';
        return AsciiToUtf16(m_text);
    }

private:
    std::string m_text;
};

namespace location = names::schema_location;

std::u16string Prologue201(bool eo, DocumentKind kind) {
    PrologueBuilder b;
    b.Add(kXsi);
    switch (kind) {
    case DocumentKind::DescribeCoverage:
        b.Add(kGml32Default).Add(kWcs20).Add(kOws20).Add(kGml32).Add(kGmlCov).Add(kSwe);
        b.AddIf(eo, kWcsEo).AddIf(eo, kEop).AddIf(eo, kOm).Add(kCrs).Add(kXlink);
        return b.SchemaLocation(location::kDescribeCoverage201);
    case DocumentKind::Capabilities:
        b.Add(kOws20).Add(kWcs20).Add(kGml32).AddIf(eo, kWcsEo).Add(kCrs).Add(kInt).Add(kOws20Default).Add(kXlink);
        return b.SchemaLocation(location::kCapabilities201);
    case DocumentKind::EOCoverageSetDescription:
        b.Add(kGml32Default).Add(kWcs20).Add(kOws20).Add(kGml32).Add(kGmlCov).Add(kSwe);
        b.Add(kWcsEo).Add(kEop).Add(kOm).Add(kXlink);
        return b.SchemaLocation(location::kEOCoverageSetDescription201);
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
        return b.SchemaLocation(location::kDescribeCoverage110);
    case DocumentKind::Capabilities:
        b.Add(kXlink);
        return b.SchemaLocation(location::kCapabilities110);
    case DocumentKind::Coverages:
        b.Add(kXlink);
        return b.SchemaLocation(location::kCoverages110);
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
        return b.SchemaLocation(location::kDescribeCoverage111);
    case DocumentKind::Capabilities:
        b.Add(kXlink);
        return b.SchemaLocation(is111 ? location::kCapabilities111 : location::kCapabilities112);
    case DocumentKind::Coverages:
        b.Add(kXlink);
        return b.SchemaLocation(is111 ? location::kCoverages111 : location::kCoverages112);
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
        return b.SchemaLocation(location::kDescribeCoverage100);
    case DocumentKind::Capabilities:
        return b.SchemaLocation(location::kCapabilities100);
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

void WriteRootStart(ResponseWriter& out, std::string_view name, const std::u16string& prologue,
                    std::string_view end) {
    const std::string start = std::string("<").append(name);
    WriteElementStart(out, start.c_str(), prologue.c_str(), std::string(end).c_str());
}

std::string VersionAttribute(std::string_view text) {
    return std::string(" ").append(names::attribute::kVersion).append("=\"").append(text).append("\"");
}

void WriteCoveragesManifest(std::u16string_view version, ResponseWriter& out, std::u16string_view reference) {
    std::u16string prologue = BuildNamespacePrologue(version, false, DocumentKind::Coverages);
    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    WriteRootStart(out, names::wcs11::kCoverages, prologue, ">");
    XmlScope root(xml, XmlScope::StartWritten{}, names::wcs11::kCoverages);
    // 1.1.1 and 1.1.2 take the reference element from OWS 1.1; the 1.1.0 manifest keeps it in
    // the default namespace.
    const bool owsReference =
        EqualsIgnoreAsciiCase(version, kVersion111) || EqualsIgnoreAsciiCase(version, kVersion112);
    const std::string_view referenceName =
        owsReference ? names::ows::kReference : names::wcs11::kReference;
    {
        XmlScope coverage(xml, names::wcs11::kCoverage);
        // A part of a multipart answer is referenced without the coverage role.
        if (reference.find(u"cid:") != std::u16string_view::npos) {
            xml.EmptyElement(referenceName, {{names::xlink::kHref, reference}});
        } else {
            xml.EmptyElement(referenceName,
                             {{names::xlink::kHref, reference},
                              {names::xlink::kRole, kCoverageRole11}});
        }
    }
}
