// The WCS 1.1.0, 1.1.1 and 1.1.2 GetCapabilities document.
#include <string>
#include <vector>

#include "capabilities/capabilities.h"
#include "documents/document_text.h"
#include "documents/ows_prefix.h"
#include "capabilities/section_selection.h"
#include "capabilities/service_provider.h"
#include "capabilities/stored_capabilities.h"
#include "host/com/utf.h"
#include "protocol/namespace_prologue.h"
#include "server/catalog_identity.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace names = document_names;
namespace ows = document_names::ows;
namespace operation = document_names::operation;
using namespace document_names::wcs11;

constexpr std::string_view kServedVersions[] = {"1.0.0", "1.1.0", "1.1.1", "1.1.2", "2.0.1"};
constexpr std::string_view kRequestVersions[] = {"1.0.0", "1.1.0", "1.1.1", "1.1.2"};

LONG VersionCode(std::u16string_view version) {
    if (version == u"1.1.1") return 111;
    if (version == u"1.1.2") return 112;
    return 110;
}

// The formats of the service: those of coverage 1, none without coverages.
std::vector<std::string> ServiceFormats(const WCSBaseServer& server) {
    if (server.m_coverageCount < 1) return {};
    return ImageFormatTypes(CoverageFormats(server, 1));
}

class Capabilities11Writer {
  public:
    Capabilities11Writer(WCSBaseServer& server, XmlWriter& xml, ResponseWriter& out)
        : m_server(server), m_xml(xml), m_out(out), m_p(OwsPrefix11(server)) {}

    void ServiceIdentification() {
        XmlScope identification(m_xml, Ows(ows::kServiceIdentification));
        Optional(ows::kTitle, EscapedConfig(m_server, u"Title"));
        Optional(ows::kAbstract, EscapedConfig(m_server, u"Abstraction"));
        std::string keywords = EscapedConfig(m_server, u"Keywords");
        if (!keywords.empty()) {
            XmlScope list(m_xml, ows::kKeywords);
            m_xml.ElementMarkup(ows::kKeyword, keywords);
        }
        // The service type and the elements after it stand at the section's own indentation.
        XmlShift outdented(m_xml, -kXmlStep);
        m_xml.Element(Ows(ows::kServiceType), "WCS");
        for (std::string_view version : kServedVersions)
            m_xml.Element(Ows(ows::kServiceTypeVersion), version);
        Optional(Ows(ows::kFees), EscapedConfig(m_server, u"Fees"));
        Optional(Ows(ows::kAccessConstraints), EscapedConfig(m_server, u"AccessConstraints"));
    }

    void OperationsMetadata() {
        const std::string url = EscapedConfig(m_server, u"OnlineResource");
        const std::vector<std::string> identifiers = IdentifierValues();
        XmlScope metadata(m_xml, Ows(ows::kOperationsMetadata));
        Operation(operation::kGetCapabilities, url, [&] {
            Parameter("service", {"WCS"});
            Parameter("AcceptVersions", Texts(kRequestVersions));
        });
        Operation(operation::kDescribeCoverage, url, [&] { CoverageParameters(identifiers); });
        Operation(operation::kGetCoverage, url, [&] {
            CoverageParameters(identifiers);
            Parameter("InterpolationType", {"nearest", "linear", "cubic"});
            Parameter("format", ServiceFormats(m_server));
            Parameter("store", {"False", "True"});
        });
    }

    void Contents() {
        XmlScope contents(m_xml, kContents);
        for (LONG coverage = 1; coverage <= m_server.m_coverageCount; ++coverage)
            m_server.WriteCoverageSummary11(coverage, m_out);
        m_xml.Element(kSupportedCrs, EpsgUrn(4326));
        for (LONG code : m_server.m_nativeCrsCodes) m_xml.Element(kSupportedCrs, EpsgUrn(code));
        for (const std::string& format : ServiceFormats(m_server))
            m_xml.ElementMarkup(kSupportedFormat, format);
    }

  private:
    // An OWS element with the version's prefix.
    std::string Ows(std::string_view qualified) const {
        return m_p + std::string(names::LocalName(qualified));
    }

    void Optional(std::string_view name, const std::string& markup) {
        if (!markup.empty()) m_xml.ElementMarkup(name, markup);
    }

    static std::vector<std::string> Texts(const auto& list) {
        return {std::begin(list), std::end(list)};
    }

    // A single coverage is listed as "1"; otherwise every coverage name in catalog order.
    // The identifiers a request may name: each coverage's, as its summary writes it, so that
    // every listed value resolves.
    std::vector<std::string> IdentifierValues() const {
        std::vector<std::string> identifiers;
        for (LONG coverage = 1; coverage <= m_server.m_coverageCount; ++coverage)
            identifiers.push_back(EscapedText(CoverageIdentifier10(m_server, coverage)));
        return identifiers;
    }

    // The operation element: its DCP block, then the parameters that writeParameters writes.
    template <class Parameters>
    void Operation(std::string_view name, const std::string& url, Parameters writeParameters) {
        XmlScope element(m_xml, Ows(ows::kOperation), {{names::attribute::kName, name}});
        {
            XmlScope dcp(m_xml, Ows(ows::kDcp));
            XmlScope http(m_xml, Ows(ows::kHttp));
            if (!url.empty()) {
                // The link is written as it stands: the URL is escaped already.
                for (std::string_view method : {ows::kGet, ows::kPost})
                    m_xml.MarkupLine(std::string("<")
                                         .append(Ows(method))
                                         .append(" ")
                                         .append(names::xlink::kHref)
                                         .append("=\"")
                                         .append(url)
                                         .append("\"/>"));
            }
        }
        writeParameters();
    }

    void CoverageParameters(const std::vector<std::string>& identifiers) {
        Parameter("service", {"WCS"});
        Parameter("version", Texts(kRequestVersions));
        Parameter("Identifier", identifiers);
    }

    // A parameter and its allowed values (markup); any value when there are none to list.
    void Parameter(std::string_view name, const std::vector<std::string>& values) {
        XmlScope parameter(m_xml, Ows(ows::kParameter), {{names::attribute::kName, name}});
        if (values.empty()) {
            m_xml.EmptyElement(Ows(ows::kAnyValue));
            return;
        }
        XmlScope allowed(m_xml, Ows(ows::kAllowedValues));
        for (const std::string& value : values) m_xml.ElementMarkup(Ows(ows::kValue), value);
    }

    WCSBaseServer& m_server;
    XmlWriter& m_xml;
    ResponseWriter& m_out;
    const std::string m_p;
};

}  // namespace

HRESULT WriteCapabilities11(RequestContext& context, std::u16string_view sections) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    const std::u16string version(RequestVersionOf(server));
    StoredCapabilities stored = AnswerWithStoredCapabilities(server, out, VersionCode(version));
    if (stored != StoredCapabilities::Off) return StoredCapabilitiesResult(stored);
    if (ValidateSections(server, sections, SectionsKind::Wcs11, out)) return E_INVALIDARG;

    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    std::u16string prologue = BuildNamespacePrologue(server, DocumentKind::Capabilities);
    WriteRootStart(out, kCapabilities, prologue, "");
    xml.Raw(VersionAttribute(EscapedText(version)) + ">\n");
    XmlScope root(xml, XmlScope::StartWritten{}, kCapabilities);
    Capabilities11Writer writer(server, xml, out);
    if (SectionSelected11(sections, u"ServiceIdentification")) writer.ServiceIdentification();
    if (SectionSelected11(sections, u"ServiceProvider")) WriteServiceProvider(server, xml);
    if (SectionSelected11(sections, u"OperationsMetadata")) writer.OperationsMetadata();
    if (SectionSelected11(sections, u"Contents")) writer.Contents();
    return S_OK;
}

HRESULT GetCapabilities11Xml(RequestContext& context, IXmlReader* reader) {
    return WriteCapabilities11(context, CollectXmlSections(reader));
}
