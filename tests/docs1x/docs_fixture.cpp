#include "docs_fixture.h"

#include <fstream>
#include <sstream>

#include "capabilities/capabilities.h"
#include "describe/describe.h"
#include "host/com/utf.h"
#include "host/core/zo_locale.h"
#include "host/core/zo_string.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "describe/describe_coverage_list.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "util/host_object.h"

namespace docs1x {
namespace {

ComPtr<IXmlReader> LoadRequest(const std::string& document) {
    ComPtr<IXmlTextStream> stream = CreateHostObject<IXmlTextStream>(CLSID_XmlTextStream);
    ComPtr<IXmlReader> reader = CreateHostObject<IXmlReader>(CLSID_XmlReader);
    zo::BString text(zo::String::FromUtf8(document));
    if (!stream || !reader || FAILED(stream->put_Text(text.Get())) ||
        FAILED(reader->Load(stream.Get())))
        return {};
    return reader;
}

template <class Operation>
Answer Run(WCSBaseServer& server, Operation operation) {
    LocaleC locale;
    RequestContext context(server);
    Answer answer;
    answer.hr = operation(context);
    answer.bytes = std::string(context.Output().Contents());
    return answer;
}

}  // namespace

std::vector<RasterSpec> FiveCoverages() {
    RasterSpec dem{.name = "dem",
                   .description = "Heights & depths",
                   .width = 20,
                   .height = 10,
                   .cellX = 0.5,
                   .cellY = 0.5};
    RasterSpec utm{.name = "utm",
                   .description = "",
                   .epsg = 32611,
                   .width = 20,
                   .height = 10,
                   .type = GDT_Int16,
                   .originX = 500000,
                   .originY = 4000000,
                   .cellX = 30,
                   .cellY = 30,
                   .hasNoData = true,
                   .noData = -9999};
    RasterSpec rgb{.name = "rgb",
                   .description = "Three bands",
                   .width = 8,
                   .height = 4,
                   .bands = 3,
                   .type = GDT_UInt16,
                   .originX = -117.5,
                   .originY = 34,
                   .cellX = 0.25,
                   .cellY = 0.25};
    RasterSpec palette{.name = "palette",
                       .description = "Classes",
                       .width = 4,
                       .height = 2,
                       .originX = 0,
                       .originY = 1,
                       .cellX = 0.5,
                       .cellY = 0.5,
                       .palette = true};
    RasterSpec nodata{.name = "nodata",
                      .description = "Float values",
                      .width = 5,
                      .height = 4,
                      .type = GDT_Float32,
                      .originX = -10,
                      .originY = 0.1,
                      .cellX = 0.1,
                      .cellY = 0.025,
                      .hasNoData = true,
                      .noData = -3.5,
                      .hasStatistics = true,
                      .minimum = 0,
                      .maximum = 255};
    return {dem, utm, rgb, palette, nodata};
}

Config FullConfig() {
    return {
        {u"Name", u"WCS"},
        {u"Title", u"Rivers & Lakes <WCS>"},
        {u"Abstraction", u"Water \"bodies\" of the region"},
        {u"Keywords", u"water, rivers, lakes"},
        {u"ProviderName", u"Survey & Co"},
        {u"ProviderWebsite", u"http://example.org/about?a=1&b=2"},
        {u"ResponsiblePerson", u"Ann Smith"},
        {u"ResponsiblePosition", u"Chief <data> officer"},
        {u"Phone", u"+1 555 0100"},
        {u"Fax", u"+1 555 0101"},
        {u"Email", u"ann@example.org"},
        {u"Address", u"1 Main St"},
        {u"City", u"Springfield"},
        {u"Province", u"Oregon"},
        {u"Zipcode", u"97477"},
        {u"Country", u"USA"},
        {u"OnlineResource", u"http://example.org/wcs?map=a&svc=b"},
        {u"ServiceHour", u"9-17"},
        {u"ContactInstructions", u"Mail first"},
        {u"Role", u"pointOfContact"},
    };
}

DocsService::DocsService(const std::vector<RasterSpec>& rasters, const Config& config)
    : wcstest::DocsService(config, "docs1x_data") {
    AddRasters(rasters);
    // No service is attached: the base fills in the "Name" and "Title" defaults.
    Server().WCSBaseServer::BuildCatalog();
}

Answer DocsService::Capabilities10(const std::u16string& sections) {
    Server().m_requestVersion.Assign(u"1.0.0");
    return Run(Server(),
               [&](RequestContext& context) { return WriteCapabilities10(context, sections); });
}

Answer DocsService::Capabilities11(const std::u16string& version, const std::u16string& sections) {
    Server().m_requestVersion.Assign(version);
    return Run(Server(),
               [&](RequestContext& context) { return WriteCapabilities11(context, sections); });
}

Answer DocsService::Capabilities11Xml(const std::u16string& version, const std::string& document) {
    Server().m_requestVersion.Assign(version);
    ComPtr<IXmlReader> reader = LoadRequest(document);
    return Run(Server(), [&](RequestContext& context) {
        return GetCapabilities11Xml(context, reader.Get());
    });
}

Answer DocsService::Describe10(const std::u16string& coverage) {
    Server().m_requestVersion.Assign(u"1.0.0");
    return Run(Server(),
               [&](RequestContext& context) { return DescribeCoverage10Kvp(context, coverage); });
}

Answer DocsService::Describe10Xml(const std::string& document) {
    Server().m_requestVersion.Assign(u"1.0.0");
    ComPtr<IXmlReader> reader = LoadRequest(document);
    return Run(Server(), [&](RequestContext& context) {
        return DescribeCoverage10Xml(context, reader.Get());
    });
}

Answer DocsService::Describe11(const std::u16string& version, const std::u16string& identifiers) {
    Server().m_requestVersion.Assign(version);
    return Run(Server(), [&](RequestContext& context) {
        return DescribeCoverage11Kvp(context, identifiers);
    });
}

Answer DocsService::Describe11Xml(const std::u16string& version, const std::string& document) {
    Server().m_requestVersion.Assign(version);
    ComPtr<IXmlReader> reader = LoadRequest(document);
    return Run(Server(), [&](RequestContext& context) {
        return DescribeCoverage11Xml(context, reader.Get());
    });
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace docs1x
