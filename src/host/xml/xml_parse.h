#pragma once
// Safe parsing of whole XML documents with libxml2: no network, no DTD loading, no entity
// expansion, no DOCTYPE at all, bounded depth and size.

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

struct XmlCharDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharDeleter>;

// How the bytes are decoded.
enum class XmlEncoding {
    kForceUtf8,  // text converted from UTF-16: the declaration's encoding is ignored
    kDeclared,   // a stored file: its declaration (or byte-order mark) decides
};

inline constexpr std::size_t kMaxXmlDocumentBytes = 64u * 1024u * 1024u;
inline constexpr int kMaxXmlDepth = 128;

// The parsed document with its root element, or null when the bytes are too many, not
// well-formed, without a root, with a DOCTYPE or nested deeper than kMaxXmlDepth.
XmlDocPtr ParseXmlSafely(std::string_view bytes, XmlEncoding encoding);

// node and everything below it as UTF-8 markup, without XML declaration; empty on failure.
std::optional<std::string> SerializeXmlNode(xmlDoc* doc, xmlNode* node);

// The whole document with a UTF-8 declaration; empty on failure.
std::optional<std::string> SerializeXmlDocument(xmlDoc* doc);

// The element's root or first element child, skipping text, comments and instructions.
xmlNode* FirstElement(xmlNode* node);
xmlNode* NextElement(xmlNode* node);

// The text content of a node (element or attribute); empty text for none.
std::string XmlNodeText(xmlNode* node);
