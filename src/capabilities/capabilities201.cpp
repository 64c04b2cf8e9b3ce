// The WCS 2.0.1 capabilities document.

#include <string>

#include "capabilities/capabilities.h"
#include "capabilities/coverage_summary201.h"
#include "documents/document_text.h"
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
    Capabilities201Writer(WCSBaseServer& server, XmlWriter& xml, ResponseWriter& out)
        : m_server(server), m_out(out), m_xml(xml) {}

    void ServiceIdentification() {
        XmlScope identification(m_xml, ows::kServiceIdentification);
        WriteConfiguredElement(m_server, m_xml, ows::kTitle, u"Title");
        WriteConfiguredElement(m_server, m_xml, ows::kAbstract, u"Abstraction");
        std::string keywords = EscapedConfig(m_server, u"Keywords");
        if (!keywords.empty()) {
            XmlScope list(m_xml, ows::kKeywords);
            m_xml.ElementMarkup(ows::kKeyword, keywords);
        }
        // The service type and the elements after it stand at the section's own indentation.
        XmlShift outdented(m_xml, -kXmlStep);
        m_xml.Element(ows::kServiceType, "OGC WCS");
        for (std::string_view version : kServiceTypeVersions)
            m_xml.Element(ows::kServiceTypeVersion, version);
        m_xml.Element(ows::kProfile, kCoreProfile);
        for (const Profile& profile : kProfiles) {
            if (profile.earthObservationOnly && !m_server.m_supportEOProfile) continue;
            XmlScope element(m_xml, ows::kProfile);
            m_xml.TextLine(profile.uri);
        }
        WriteConfiguredElement(m_server, m_xml, ows::kFees, u"Fees");
        WriteConfiguredElement(m_server, m_xml, ows::kAccessConstraints, u"AccessConstraints");
    }

    void OperationsMetadata() {
        const std::u16string url = m_server.GetConfigText(u"OnlineResource");
        XmlScope metadata(m_xml, ows::kOperationsMetadata);
        for (std::string_view name :
             {operation::kGetCapabilities, operation::kDescribeCoverage, operation::kGetCoverage})
            Operation(name, url);
        if (m_server.m_supportEOProfile) Operation(operation::kDescribeEOCoverageSet, url);
        {
            XmlScope constraint(m_xml, ows::kConstraint,
                                {{names::attribute::kName, "CountDefault"}});
            m_xml.EmptyElement(ows::kNoValues);
            m_xml.Element(ows::kDefaultValue, "100");
        }
        XmlScope constraint(m_xml, ows::kConstraint, {{names::attribute::kName, "PostEncoding"}});
        XmlScope allowed(m_xml, ows::kAllowedValues);
        m_xml.Element(ows::kValue, "XML");
    }

    void ServiceMetadata() {
        XmlScope metadata(m_xml, wcs::kServiceMetadata);
        m_xml.Element(wcs::kFormatSupported, "image/tiff");
        m_xml.Element(wcs::kFormatSupported, "image/netcdf");
        XmlScope extension(m_xml, wcs::kExtension);
        {
            XmlScope crsMetadata(m_xml, crs::kCrsMetadata);
            // The first supported CRS is indented by three tabs and three blanks.
            m_xml.LinePrefix("\t\t\t   ");
            m_xml.Element(crs::kCrsSupported, EpsgCrsUri(4326));
            for (LONG i = 0; i < m_server.m_nativeCrsCodes.Count(); ++i)
                m_xml.Element(crs::kCrsSupported, EpsgCrsUri(m_server.m_nativeCrsCodes[i]));
        }
        XmlScope methods(m_xml, interpolation::kInterpolationMetadata);
        for (std::string_view method : kInterpolations)
            m_xml.Element(interpolation::kInterpolationSupported, method);
    }

    void Contents(std::u16string_view sections) {
        const bool all = sections.empty() || EqualsIgnoreAsciiCase(sections, u"All");
        const bool summaries =
            all || Contains(sections, u"CoverageSummary") || Contains(sections, u"Contents");
        const bool series =
            m_server.m_supportEOProfile &&
            (all || Contains(sections, u"DatasetSeriesSummary") || Contains(sections, u"Contents"));
        if (!summaries && !series) return;
        XmlScope contents(m_xml, wcs::kContents);
        if (summaries)
            for (LONG coverage = 1; coverage <= m_server.m_coverageCount; ++coverage)
                m_server.WriteCoverageSummary201(coverage, m_out);
        if (series && m_server.m_coverageCount > 0) {
            XmlScope extension(m_xml, wcs::kExtension);
            for (LONG coverage = 1; coverage <= m_server.m_coverageCount; ++coverage)
                WriteDatasetSeriesSummary(m_server, coverage, m_xml);
        }
    }

  private:
    void Operation(std::string_view name, const std::u16string& url) {
        XmlScope element(m_xml, ows::kOperation, {{names::attribute::kName, name}});
        XmlScope dcp(m_xml, ows::kDcp);
        XmlScope http(m_xml, ows::kHttp);
        if (url.empty()) return;
        m_xml.EmptyElement(ows::kGet, {{names::xlink::kHref, url}});
        // The Post link has a separate end tag: an empty scope.
        XmlScope post(m_xml, ows::kPost, {{names::xlink::kHref, url}});
    }

    WCSBaseServer& m_server;
    ResponseWriter& m_out;
    XmlWriter& m_xml;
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
    XmlScope root(xml, XmlScope::StartWritten{}, wcs::kCapabilities);
    Capabilities201Writer writer(server, xml, out);
    if (Selected(sections, u"ServiceIdentification")) writer.ServiceIdentification();
    if (Selected(sections, u"ServiceProvider")) WriteServiceProvider(server, xml);
    if (Selected(sections, u"OperationsMetadata")) writer.OperationsMetadata();
    if (Selected(sections, u"ServiceMetadata")) writer.ServiceMetadata();
    writer.Contents(sections);
    return S_OK;
}

HRESULT GetCapabilities201Xml(RequestContext& context, IXmlReader* reader) {
    return WriteCapabilities201(context, CollectXmlSections(reader));
}
