// The WCS 2.0.1 capabilities document.

#include <string>

#include "capabilities/capabilities.h"
#include "capabilities/coverage_summary201.h"
#include "capabilities/document_text.h"
#include "capabilities/section_selection.h"
#include "capabilities/service_provider.h"
#include "capabilities/stored_capabilities.h"
#include "host/core/wide_compare.h"
#include "protocol/namespace_prologue.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace names = document_names;
namespace ows = document_names::ows;
namespace wcs = document_names::wcs20;
namespace operation = document_names::operation;
namespace crs = document_names::crs_extension;
namespace interpolation = document_names::interpolation_extension;

constexpr std::string_view kCoreProfile = "http://www.opengis.net/spec/WCS/2.0/conf/core";

struct Profile {
    std::string_view uri;
    bool earthObservationOnly;
};

constexpr Profile kProfiles[] = {
    {"http://www.opengis.net/spec/WCS_protocol-binding_get-kvp/1.0.1", false},
    {"http://www.opengis.net/spec/WCS_protocol-binding_post-xml/1.0", false},
    {"http://www.opengis.net/spec/WCS_service-extension_crs/1.0/conf/crs-gridded-coverage", false},
    {"http://www.opengis.net/spec/WCS_geotiff-coverages/1.0/conf/geotiff-coverage", false},
    {"http://www.opengis.net/spec/GMLCOV_geotiff-coverages/1.0/conf/geotiff-coverage", true},
    {"http://www.opengis.net/spec/WCS_protocol-binding_get-kvp/1.0/conf/get-kvp", true},
    {"http://www.opengis.net/spec/GMLCOV/1.0/conf/gml", false},
    {"http://www.opengis.net/spec/GMLCOV/1.0/conf/special-format", false},
    {"http://www.opengis.net/spec/GMLCOV/1.0/conf/multipart", false},
    {"http://www.opengis.net/spec/WCS_service-extension_scaling/1.0/conf/scaling", false},
    {"http://www.opengis.net/spec/WCS_service-extension_crs/1.0/conf/crs", false},
    {"http://www.opengis.net/spec/WCS_service-extension_interpolation/1.0/conf/interpolation",
     false},
    {"http://www.opengis.net/spec/WCS_service-extension_interpolation/1.0/conf/nearest-neighbor",
     false},
    {"http://www.opengis.net/spec/WCS_service-extension_interpolation/1.0/conf/linear", false},
    {"http://www.opengis.net/spec/WCS_service-extension_interpolation/1.0/conf/cubic", false},
    {"http://www.opengis.net/spec/WCS_service-extension_range-subsetting/1.0/conf/"
     "record-subsetting",
     false},
    {"http://www.opengis.net/spec/WCS_application-profile_earth-observation/1.0/conf/eowcs", true},
    {"http://www.opengis.net/spec/WCS_application-profile_earth-observation/1.0/conf/eowcs_get-kvp",
     true},
};

constexpr std::string_view kServiceTypeVersions[] = {"2.0.1", "1.1.2", "1.1.1", "1.1.0", "1.0.0"};

constexpr std::string_view kInterpolations[] = {
    "http://www.opengis.net/def/interpolation/OGC/1/nearest-neighbor",
    "http://www.opengis.net/def/interpolation/OGC/1/linear",
    "http://www.opengis.net/def/interpolation/OGC/1/cubic",
};

bool Contains(std::u16string_view sections, std::u16string_view name) {
    return FindIgnoreAsciiCase(sections, name) != std::u16string_view::npos;
}

// The 2.0.1 choice: every section for an empty text or "All", otherwise the sections the text
// names, letter case ignored.
bool Selected(std::u16string_view sections, std::u16string_view name) {
    return sections.empty() || EqualsIgnoreAsciiCase(sections, u"All") || Contains(sections, name);
}

class Capabilities201Writer {
  public:
    Capabilities201Writer(WCSBaseServer& server, ResponseWriter& out)
        : m_server(server), m_out(out), m_xml(out) {}

    void ServiceIdentification() {
        XmlScope identification(m_xml, ows::kServiceIdentification, 2);
        WriteConfiguredElement(m_server, m_xml, ows::kTitle, u"Title", 4);
        WriteConfiguredElement(m_server, m_xml, ows::kAbstract, u"Abstraction", 4);
        std::string keywords = EscapedConfig(m_server, u"Keywords");
        if (!keywords.empty()) {
            XmlScope list(m_xml, ows::kKeywords, 4);
            m_xml.ElementMarkup(ows::kKeyword, keywords, 6);
        }
        m_xml.Element(ows::kServiceType, "OGC WCS", 2);
        for (std::string_view version : kServiceTypeVersions)
            m_xml.Element(ows::kServiceTypeVersion, version, 2);
        m_xml.Element(ows::kProfile, kCoreProfile, 2);
        for (const Profile& profile : kProfiles) {
            if (profile.earthObservationOnly && !m_server.m_supportEOProfile) continue;
            XmlScope element(m_xml, ows::kProfile, 2);
            m_xml.Indent(4);
            m_xml.Text(profile.uri);
            m_xml.LineFeed();
        }
        WriteConfiguredElement(m_server, m_xml, ows::kFees, u"Fees", 2);
        WriteConfiguredElement(m_server, m_xml, ows::kAccessConstraints, u"AccessConstraints", 2);
    }

    void OperationsMetadata() {
        const std::u16string url = m_server.GetConfigText(u"OnlineResource");
        XmlScope metadata(m_xml, ows::kOperationsMetadata, 2);
        for (std::string_view name :
             {operation::kGetCapabilities, operation::kDescribeCoverage, operation::kGetCoverage})
            Operation(name, url);
        if (m_server.m_supportEOProfile) Operation(operation::kDescribeEOCoverageSet, url);
        {
            XmlScope constraint(m_xml, ows::kConstraint, 4,
                                {{names::attribute::kName, "CountDefault"}});
            m_xml.EmptyElement(ows::kNoValues, 6);
            m_xml.Element(ows::kDefaultValue, "100", 6);
        }
        XmlScope constraint(m_xml, ows::kConstraint, 4,
                            {{names::attribute::kName, "PostEncoding"}});
        XmlScope allowed(m_xml, ows::kAllowedValues, 6);
        m_xml.Element(ows::kValue, "XML", 8);
    }

    void ServiceMetadata() {
        XmlScope metadata(m_xml, wcs::kServiceMetadata, 2);
        m_xml.Element(wcs::kFormatSupported, "image/tiff", 4);
        m_xml.Element(wcs::kFormatSupported, "image/netcdf", 4);
        XmlScope extension(m_xml, wcs::kExtension, 4);
        {
            XmlScope crsMetadata(m_xml, crs::kCrsMetadata, 6);
            m_xml.Tab();
            m_xml.Tab();
            m_xml.Tab();
            m_xml.Element(crs::kCrsSupported, EpsgCrsUri(4326), 3);
            for (LONG i = 0; i < m_server.m_nativeCrsCodes.Count(); ++i)
                m_xml.Element(crs::kCrsSupported, EpsgCrsUri(m_server.m_nativeCrsCodes[i]), 8);
        }
        XmlScope methods(m_xml, interpolation::kInterpolationMetadata, 6);
        for (std::string_view method : kInterpolations)
            m_xml.Element(interpolation::kInterpolationSupported, method, 8);
    }

    void Contents(std::u16string_view sections) {
        const bool all = sections.empty() || EqualsIgnoreAsciiCase(sections, u"All");
        const bool summaries =
            all || Contains(sections, u"CoverageSummary") || Contains(sections, u"Contents");
        const bool series =
            m_server.m_supportEOProfile &&
            (all || Contains(sections, u"DatasetSeriesSummary") || Contains(sections, u"Contents"));
        if (!summaries && !series) return;
        XmlScope contents(m_xml, wcs::kContents, 2);
        if (summaries)
            for (LONG coverage = 1; coverage <= m_server.m_coverageCount; ++coverage)
                m_server.WriteCoverageSummary201(coverage, m_out);
        if (series && m_server.m_coverageCount > 0) {
            XmlScope extension(m_xml, wcs::kExtension, 4);
            for (LONG coverage = 1; coverage <= m_server.m_coverageCount; ++coverage)
                WriteDatasetSeriesSummary(m_server, coverage, m_xml);
        }
    }

  private:
    void Operation(std::string_view name, const std::u16string& url) {
        XmlScope element(m_xml, ows::kOperation, 4, {{names::attribute::kName, name}});
        XmlScope dcp(m_xml, ows::kDcp, 6);
        XmlScope http(m_xml, ows::kHttp, 8);
        if (url.empty()) return;
        m_xml.EmptyElement(ows::kGet, 10, {{names::xlink::kHref, url}});
        // The Post link has a separate end tag.
        m_xml.StartTag(ows::kPost, 10, {{names::xlink::kHref, url}});
        m_xml.EndTag(ows::kPost, 10);
    }

    WCSBaseServer& m_server;
    ResponseWriter& m_out;
    XmlWriter m_xml;
};

}  // namespace

HRESULT WriteCapabilities201(RequestContext& context, std::u16string_view sections) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    StoredCapabilities stored = AnswerWithStoredCapabilities(server, out, 201);
    if (stored != StoredCapabilities::Off) return StoredCapabilitiesResult(stored);
    if (ValidateSections(server, sections, SectionsKind::Wcs201, out)) return E_INVALIDARG;

    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    std::u16string prologue = BuildNamespacePrologue(server, DocumentKind::Capabilities);
    WriteRootStart(out, wcs::kCapabilities, prologue, "");
    xml.Raw(VersionAttribute(EscapedText(RequestVersionOf(server))) + ">\n");
    Capabilities201Writer writer(server, out);
    if (Selected(sections, u"ServiceIdentification")) writer.ServiceIdentification();
    if (Selected(sections, u"ServiceProvider")) WriteServiceProvider(server, xml);
    if (Selected(sections, u"OperationsMetadata")) writer.OperationsMetadata();
    if (Selected(sections, u"ServiceMetadata")) writer.ServiceMetadata();
    writer.Contents(sections);
    xml.EndTag(wcs::kCapabilities, 0);
    return S_OK;
}

HRESULT GetCapabilities201Xml(RequestContext& context, IXmlReader* reader) {
    return WriteCapabilities201(context, CollectXmlSections(reader));
}
