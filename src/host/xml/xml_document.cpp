// Stored documents: loaded from a local file or a text, serialised whole or as the root alone.

#include <new>
#include <optional>
#include <string>

#include "host/core/object_factory.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_file.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "host/xml/xml_bstr.h"
#include "host/xml/xml_objects.h"
#include "host/xml/xml_parse.h"
#include "host/xml/zo_xml.h"

namespace {

enum class LocationKind { kLocal, kNetwork };

// The file path a location names: "file://" and a "localhost" host are taken off.
LocationKind ClassifyLocation(std::u16string_view location, std::u16string_view* path) {
    for (std::u16string_view scheme : {u"http://", u"https://", u"ftp://"})
        if (StartsWithIgnoreAsciiCase(location, scheme)) return LocationKind::kNetwork;
    constexpr std::u16string_view kFileScheme = u"file://";
    constexpr std::u16string_view kLocalHost = u"localhost/";
    if (StartsWithIgnoreAsciiCase(location, kFileScheme)) {
        location.remove_prefix(kFileScheme.size());
        if (StartsWithIgnoreAsciiCase(location, kLocalHost))
            location.remove_prefix(kLocalHost.size() - 1);
    }
    *path = location;
    return LocationKind::kLocal;
}

// The file's bytes, or nothing when it cannot be read or exceeds the document size bound.
std::optional<std::string> ReadBoundedFile(std::u16string_view path) {
    zo::File file;
    if (path.empty() || !file.Open(path, "rb")) return std::nullopt;
    std::string bytes;
    char chunk[64 * 1024];
    while (true) {
        const std::size_t count = file.Read(chunk, sizeof chunk);
        bytes.append(chunk, count);
        // Checked after each chunk, so an oversized file costs at most one chunk of 64 KiB beyond
        // the bound before reading stops.
        if (bytes.size() > kMaxXmlDocumentBytes) return std::nullopt;
        // A short count means the end of the file or a read error; HasError below tells them
        // apart. A file of exactly 65536 bytes takes a second read, which returns 0 and ends the
        // loop.
        if (count < sizeof chunk) break;
    }
    if (file.HasError()) return std::nullopt;
    return bytes;
}

// Holds at most one parsed tree. Both loading calls replace it, and the serialising calls read it
// without changing which document is held.
class XmlDocument : public ComObject<IXmlDocument> {
  public:
    HRESULT Load(BSTR location) override {
        // Dropped before the location is even looked at, so every failure below, a refused network
        // location included, leaves the document empty.
        m_doc.reset();
        std::u16string_view path;
        if (ClassifyLocation(BstrView(location), &path) == LocationKind::kNetwork)
            return E_INVALIDARG;
        try {
            const auto bytes = ReadBoundedFile(path);
            if (!bytes) return E_FAIL;
            // These bytes come from the file unconverted, so only the document itself can say how
            // they are encoded.
            m_doc = ParseXmlSafely(*bytes, XmlEncoding::kDeclared);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return m_doc ? S_OK : E_FAIL;
    }

    HRESULT LoadXml(BSTR text) override {
        m_doc.reset();
        try {
            // The text is UTF-8 by the time it is parsed. A declaration such as encoding="UTF-16"
            // no longer describes the bytes, and following it would misread them.
            m_doc = ParseXmlSafely(Utf16ToUtf8(BstrView(text)), XmlEncoding::kForceUtf8);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return m_doc ? S_OK : E_FAIL;
    }

    HRESULT get_Loaded(VARIANT_BOOL* loaded) override {
        if (loaded == nullptr) return E_POINTER;
        *loaded = m_doc ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT get_RootXml(BSTR* xml) override {
        // The lambda runs inside HandOut after its check of m_doc, so the root is not looked up in
        // a null document.
        return HandOut(
            [this] { return SerializeXmlNode(m_doc.get(), xmlDocGetRootElement(m_doc.get())); },
            xml);
    }

    HRESULT get_Xml(BSTR* xml) override {
        return HandOut([this] { return SerializeXmlDocument(m_doc.get()); }, xml);
    }

  private:
    // The common path of both serialising calls: check the out pointer, clear it, check that a
    // document is held, and only then run serialize. An empty result from serialize becomes
    // E_FAIL, and *xml stays null on failure.
    template <class Serialize>
    HRESULT HandOut(Serialize serialize, BSTR* xml) {
        if (xml == nullptr) return E_POINTER;
        *xml = nullptr;
        if (!m_doc) return E_FAIL;
        try {
            const std::optional<std::string> text = serialize();
            if (!text) return E_FAIL;
            return HandOutUtf8(*text, xml);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    XmlDocPtr m_doc;  // always holds a root element when set
};

const HostClassRegistrar g_documentClass(CLSID_XmlDocument, CreateXmlDocument);

}  // namespace

HRESULT CreateXmlDocument(REFIID riid, void** object) {
    return CreateComObjectFor<XmlDocument>(riid, object);
}

// Typed shortcut past the class id: it asks the factory for IXmlDocument directly, so callers need
// no cast.
HRESULT ZoCreateXML(IXmlDocument** document) {
    if (document == nullptr) return E_POINTER;
    return CreateXmlDocument(IidOf<IXmlDocument>(), reinterpret_cast<void**>(document));
}
