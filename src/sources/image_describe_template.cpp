// What a template coverage's processing template puts out, asked of the image service by the
// template's own name.
#include <optional>
#include <string>
#include <vector>

#include "host/com/bstr.h"

#include "host/core/wide_compare.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "sources/image_describe.h"
#include "sources/wcs_image_server.h"
#include "util/host_object.h"
#include "util/text_escape.h"

namespace {

constexpr std::u16string_view kNoTemplate = u"None";

// The configured names of the templates published as coverages, in catalog order.
std::vector<std::u16string> PublishedTemplates(IImageServer* service) {
    std::vector<std::u16string> names;
    ComPtr<IImageServiceInfoSource> source = ComPtr<IImageServer>(service).As<IImageServiceInfoSource>();
    ComPtr<IImageServiceInfo> info;
    if (!source || FAILED(source->GetServiceInfo(info.Out())) || !info) return names;
    ComPtr<IImageServiceExtendedInfo> extended = info.As<IImageServiceExtendedInfo>();
    ComPtr<IStringList> templates;
    LONG count = 0;
    if (!extended || FAILED(extended->get_ProcessingTemplates(templates.Out())) || !templates ||
        FAILED(templates->get_Count(&count)))
        return names;
    for (LONG i = 0; i < count; ++i) {
        zo::BString name;
        if (FAILED(templates->get_Element(i, name.Out()))) continue;
        if (!EqualsIgnoreAsciiCase(name.View(), kNoTemplate)) names.emplace_back(name.View());
    }
    return names;
}

// The configured name behind a template coverage: the catalog holds the sanitised name, which
// the service does not know. Coverage n stands for the (n-1)-th published template; a catalog
// that was built otherwise is matched by the sanitised name.
std::optional<std::u16string> ConfiguredTemplateName(WCSImageServer& server, LONG coverage) {
    const std::vector<std::u16string> names = PublishedTemplates(server.m_imageServer.Get());
    const std::u16string_view catalogName = BstrView(server.m_coverageSourceNames[coverage - 1]);
    const std::size_t position = static_cast<std::size_t>(coverage - 2);
    if (position < names.size() && SanitizeCoverageName(names[position]) == catalogName)
        return names[position];
    for (const std::u16string& name : names)
        if (SanitizeCoverageName(name) == catalogName) return name;
    return std::nullopt;
}

}  // namespace

std::optional<TemplateOutput> TemplateOutputOf(WCSImageServer& server, LONG coverage) {
    if (server.m_sharedSourceCount < 2 || coverage < 2 || coverage > server.m_coverageCount ||
        coverage > server.m_coverageSourceNames.Count() || !server.m_imageServer)
        return std::nullopt;
    ComPtr<IImageServiceExport> service = server.m_imageServer.As<IImageServiceExport>();
    const std::optional<std::u16string> name = ConfiguredTemplateName(server, coverage);
    if (!service || !name) return std::nullopt;
    ComPtr<IProcessingTemplate> processing =
        CreateHostObject<IProcessingTemplate>(CLSID_ProcessingTemplate);
    zo::BString text(*name);
    if (!processing || FAILED(processing->put_Name(text.Get()))) return std::nullopt;
    TemplateOutput output;
    if (service->GetTemplateResultInfo(processing.Get(), &output.bandCount, &output.pixelType) != S_OK ||
        output.bandCount < 1)
        return std::nullopt;
    if (service->GetTemplateNoDataValue(processing.Get(), output.noData.Out()) != S_OK)
        output.noData = zo::Variant();
    return output;
}
