#include "host/workspace/fgdc_metadata.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "host/com/com_guard.h"
#include "host/raster/gdal_support.h"

namespace {

// Metadata documents are small; anything larger is not read.
constexpr std::uintmax_t kMaxSidecarBytes = 16u * 1024u * 1024u;

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> steps;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) steps.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return steps;
}

// The element's text; entity references are left out, never expanded.
void AppendText(xmlNode* node, std::string& text) {
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content != nullptr)
            text += reinterpret_cast<const char*>(child->content);
        else if (child->type == XML_ELEMENT_NODE)
            AppendText(child, text);
    }
}

void Collect(xmlNode* node, const std::vector<std::string>& steps, size_t depth,
             std::vector<std::string>& found) {
    for (xmlNode* child = node; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (std::string_view(reinterpret_cast<const char*>(child->name)) != steps[depth]) continue;
        if (depth + 1 == steps.size()) {
            std::string text;
            AppendText(child, text);
            found.push_back(std::move(text));
        } else {
            Collect(child->children, steps, depth + 1, found);
        }
    }
}

class XmlPropertySet final : public ComObject<IXmlPropertySet> {
  public:
    explicit XmlPropertySet(XmlDocPtr doc) : m_doc(std::move(doc)) {}

    HRESULT GetPropertyByPath(BSTR path, VARIANT* values) override {
        return GuardComCall([&]() -> HRESULT {
            if (values == nullptr) return E_POINTER;
            VariantInit(values);
            std::vector<std::string> found;
            const std::vector<std::string> steps = SplitPath(Utf16ToUtf8(BstrView(path)));
            // Paths start below the root element ("idinfo/..." under <metadata>); a path that names
            // the root itself is taken as well.
            if (xmlNode* root = m_doc ? xmlDocGetRootElement(m_doc.get()) : nullptr;
                root && !steps.empty()) {
                Collect(root->children, steps, 0, found);
                if (found.empty()) Collect(root, steps, 0, found);
            }
            SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(found.size()));
            if (array == nullptr) return E_OUTOFMEMORY;
            for (LONG i = 0; i < static_cast<LONG>(found.size()); ++i) {
                BSTR text = SysAllocStringView(Utf8ToUtf16(found[i]));
                SafeArrayPutElement(array, &i, text);
                SysFreeString(text);
            }
            values->vt = VT_ARRAY | VT_BSTR;
            values->parray = array;
            return S_OK;
        });
    }

  private:
    XmlDocPtr m_doc;
};

XmlDocPtr ParseSidecar(const std::string& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return {};
    if (size > kMaxSidecarBytes) {
        LogHostFailure("metadata sidecar too large", file);
        return {};
    }
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    // No network, no entity substitution, no DTD loading.
    XmlDocPtr doc(xmlReadFile(file.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) LogHostFailure("metadata sidecar is not well-formed", file);
    return doc;
}

}  // namespace

ComPtr<IXmlPropertySet> LoadSidecarMetadata(const std::string& rasterPath) {
    XmlDocPtr doc;
    if (!rasterPath.empty()) doc = ParseSidecar(rasterPath + ".xml");
    return MakeComInterface<IXmlPropertySet, XmlPropertySet>(std::move(doc));
}
