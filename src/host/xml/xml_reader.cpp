// The request reader: a parsed document and the element the walk stands on.

#include <new>
#include <string>

#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "host/xml/xml_bstr.h"
#include "host/xml/xml_objects.h"
#include "host/xml/xml_parse.h"

namespace {

bool SameName(const xmlChar* name, std::string_view wanted) {
    return name != nullptr && std::string_view(reinterpret_cast<const char*>(name)) == wanted;
}

// "prefix:local" matches prefix and local name; "local" an attribute without namespace
// first, else the first with that local name.
xmlAttr* FindAttributeNode(xmlNode* element, std::string_view name, LONG* index) {
    // For "xlink:href" the colon is at 5, which splits the name into prefix "xlink" and local name
    // "href".
    const std::size_t colon = name.find(':');
    LONG position = 0;
    xmlAttr* anyNamespace = nullptr;
    LONG anyNamespaceIndex = -1;
    for (xmlAttr* attribute = element->properties; attribute != nullptr;
         attribute = attribute->next, ++position) {
        // The prefix is compared as text, not by its namespace URI, so an attribute bound to the
        // same namespace under another prefix does not match.
        if (colon != std::string_view::npos) {
            if (attribute->ns != nullptr &&
                SameName(attribute->ns->prefix, name.substr(0, colon)) &&
                SameName(attribute->name, name.substr(colon + 1))) {
                *index = position;
                return attribute;
            }
            // A name with a prefix has no fallback: an attribute that merely shares the local name
            // is passed over.
            continue;
        }
        if (!SameName(attribute->name, name)) continue;
        if (attribute->ns == nullptr) {
            *index = position;
            return attribute;
        }
        // Remembers only the first namespaced match and keeps looking for a plain one. With
        // xlink:href followed by href, "href" gives index 1; with xlink:href alone it gives 0.
        if (anyNamespace == nullptr) {
            anyNamespace = attribute;
            anyNamespaceIndex = position;
        }
    }
    *index = anyNamespaceIndex;
    return anyNamespace;
}

// A cursor over a parsed tree. Load puts it on the root, Enter, Next and Leave move it between
// elements, and the getters read the element it stands on, except get_RootXml, which needs only
// the document.
class XmlReader : public ComObject<IXmlReader> {
  public:
    HRESULT Load(IXmlTextStream* stream) override {
        if (stream == nullptr) return E_POINTER;
        // The tree and the cursor are cleared together, because m_current points into the tree and
        // would dangle once it is freed. A failed Load therefore leaves the reader unloaded, not
        // on the previous document.
        m_doc.reset();
        m_current = nullptr;
        zo::BString text;
        const HRESULT hr = stream->get_Text(text.Out());
        if (FAILED(hr)) return hr;
        try {
            m_doc = ParseXmlSafely(Utf16ToUtf8(text.View()), XmlEncoding::kForceUtf8);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (!m_doc) return E_FAIL;
        // Not null here, since ParseXmlSafely returns no document without a root element.
        m_current = xmlDocGetRootElement(m_doc.get());
        return S_OK;
    }

    HRESULT FindAttribute(BSTR name, LONG* index) override {
        if (index == nullptr) return E_POINTER;
        *index = -1;
        if (m_current == nullptr) return E_FAIL;
        try {
            // The returned node is not needed, only the index. An absent attribute is a normal
            // answer: S_OK with *index at -1.
            FindAttributeNode(m_current, Utf16ToUtf8(BstrView(name)), index);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT get_AttributeValue(LONG index, BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (m_current == nullptr) return E_FAIL;
        xmlAttr* attribute = AttributeAt(index);
        if (attribute == nullptr) return E_INVALIDARG;
        // An xmlAttr begins with the same fields as an xmlNode, and libxml2's content function
        // accepts either, so the cast lets both kinds of text share one path.
        return HandOutText(reinterpret_cast<xmlNode*>(attribute), value);
    }

    HRESULT get_AttributeCount(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        if (m_current == nullptr) return E_FAIL;
        // libxml2 keeps namespace declarations in a separate list, so xmlns attributes are not
        // counted here and have no index in the other attribute calls either.
        for (xmlAttr* attribute = m_current->properties; attribute != nullptr;
             attribute = attribute->next)
            ++*count;
        return S_OK;
    }

    HRESULT get_Name(BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        if (m_current == nullptr) return E_FAIL;
        return HandOutUtf8(reinterpret_cast<const char*>(m_current->name), name);
    }

    HRESULT get_QualifiedName(BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        if (m_current == nullptr) return E_FAIL;
        std::string qualified;
        try {
            // An element in a default namespace has a namespace but no prefix; it gets its bare
            // name, without a leading colon.
            if (m_current->ns != nullptr && m_current->ns->prefix != nullptr)
                qualified.append(reinterpret_cast<const char*>(m_current->ns->prefix))
                    .push_back(':');
            qualified.append(reinterpret_cast<const char*>(m_current->name));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return HandOutUtf8(qualified, name);
    }

    HRESULT get_NamespaceURI(BSTR* uri) override {
        if (uri == nullptr) return E_POINTER;
        *uri = nullptr;
        if (m_current == nullptr) return E_FAIL;
        // An element without a namespace is no failure: the caller gets S_OK and an empty string.
        const bool hasNamespace = m_current->ns != nullptr && m_current->ns->href != nullptr;
        return HandOutUtf8(hasNamespace ? reinterpret_cast<const char*>(m_current->ns->href) : "",
                           uri);
    }

    HRESULT get_Value(BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (m_current == nullptr) return E_FAIL;
        return HandOutText(m_current, value);
    }

    HRESULT Enter() override {
        // The first child is often whitespace text between tags, so the search for an element
        // starts there instead of taking the child as it is.
        return MoveTo(m_current ? FirstElement(m_current->children) : nullptr);
    }
    HRESULT Next() override { return MoveTo(NextElement(m_current)); }
    HRESULT Leave() override {
        // The null test must come first, because m_doc may be null as well before a Load. The root
        // needs its own test because its parent is the document node, not an element.
        if (m_current == nullptr || m_current == xmlDocGetRootElement(m_doc.get())) return E_FAIL;
        return MoveTo(m_current->parent);
    }

    HRESULT get_RootXml(BSTR* xml) override {
        if (xml == nullptr) return E_POINTER;
        *xml = nullptr;
        if (!m_doc) return E_FAIL;
        try {
            // Serialises from the root wherever the walk stands, and does not move the cursor.
            const auto text = SerializeXmlNode(m_doc.get(), xmlDocGetRootElement(m_doc.get()));
            if (!text) return E_FAIL;
            return HandOutUtf8(*text, xml);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

  private:
    // The one place where a walking call changes the position. It does so only after the target is
    // known to be an element, so at the last sibling Next gives E_FAIL and the cursor stays there.
    HRESULT MoveTo(xmlNode* node) {
        if (node == nullptr || node->type != XML_ELEMENT_NODE) return E_FAIL;
        m_current = node;
        return S_OK;
    }

    xmlAttr* AttributeAt(LONG index) const {
        if (index < 0) return nullptr;
        xmlAttr* attribute = m_current->properties;
        // Walks the list from its start, counting as FindAttributeNode does, so its indexes fit
        // here. With two attributes, index 2 steps to the second, then to null, and
        // get_AttributeValue answers E_INVALIDARG.
        for (LONG i = 0; attribute != nullptr && i < index; ++i) attribute = attribute->next;
        return attribute;
    }

    // Copying the node's text into a string can throw before HandOutUtf8 is entered, so that case
    // is caught here.
    static HRESULT HandOutText(xmlNode* node, BSTR* out) {
        try {
            return HandOutUtf8(XmlNodeText(node), out);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Owns every node that m_current can point to.
    XmlDocPtr m_doc;
    xmlNode* m_current = nullptr;  // an element of m_doc, null before a successful Load
};

// Ties the class id to the same factory function that C++ callers use directly, so both ways
// create the same class.
const HostClassRegistrar g_readerClass(CLSID_XmlReader, CreateXmlReader);

}  // namespace

HRESULT CreateXmlReader(REFIID riid, void** object) {
    return CreateComObjectFor<XmlReader>(riid, object);
}
