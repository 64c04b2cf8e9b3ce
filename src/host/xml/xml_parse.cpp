/*
 * Parses XML held in memory with libxml2 and turns trees back into UTF-8 text. ParseXmlSafely
 * swaps some of the parser's SAX handlers for hooks, so that depth and DOCTYPE limits act while
 * the tree is being built, not afterwards. The hooks share one ParseWatch, reached through the
 * parser context, and pass accepted elements on to libxml2's own handlers, which build the tree. A
 * refusal stops the parser and sets a flag that is checked once parsing returns.
 */
#include "host/xml/xml_parse.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <mutex>

namespace {

struct ParserContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, ParserContextDeleter>;

struct BufferDeleter {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// What the SAX hooks below watch while one document is parsed.
struct ParseWatch {
    // The handlers libxml2 installed itself, saved before the hooks take their place. They create
    // the tree nodes, so a hook that did not call them would leave elements out of the document.
    startElementNsSAX2Func startElement = nullptr;
    endElementNsSAX2Func endElement = nullptr;
    int depth = 0;
    bool refused = false;
};

// The context a SAX handler receives is the parser context itself, as libxml2 sets it by default.
// Its _private field must point to the watch before parsing starts.
ParseWatch& WatchOf(void* context) {
    return *static_cast<ParseWatch*>(static_cast<xmlParserCtxt*>(context)->_private);
}

void Refuse(void* context) {
    // The flag is needed besides the stop: nodes built before the refusal may exist, and
    // ParseXmlSafely uses the flag to reject them.
    WatchOf(context).refused = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(context));
}

// A DOCTYPE is refused before its internal subset is read, so no entity is ever declared.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    Refuse(context);
}

void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                  const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                  int attributeCount, int defaultedCount, const xmlChar** attributes) {
    ParseWatch& watch = WatchOf(context);
    // The root counts as depth 1, so 128 nested levels pass and the 129th is refused before a node
    // is made for it.
    if (++watch.depth > kMaxXmlDepth) {
        Refuse(context);
        return;
    }
    watch.startElement(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                       defaultedCount, attributes);
}

void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                const xmlChar* uri) {
    ParseWatch& watch = WatchOf(context);
    // Undoes the count of the matching start, so depth measures nesting and not the number of
    // elements: a thousand siblings under the root stay at depth 2.
    --watch.depth;
    watch.endElement(context, localName, prefix, uri);
}

// Parse errors are answered by the caller's result, never printed.
void IgnoreError(void*, xmlError*) {}

void InitializeParserOnce() {
    // libxml2 is shared with GDAL in this process: initialise once, never clean up.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

XmlDocPtr ParseXmlSafely(std::string_view bytes, XmlEncoding encoding) {
    // This bound also keeps the cast to int below in range: 64 MiB is 67108864, far under the
    // largest int.
    if (bytes.size() > kMaxXmlDocumentBytes) return nullptr;
    InitializeParserOnce();
    ParserContextPtr context(xmlNewParserCtxt());
    if (!context || context->sax == nullptr) return nullptr;

    // Lives on this stack frame. The hooks run only during xmlCtxtReadMemory below, so the pointer
    // stored in the context is valid whenever they use it.
    ParseWatch watch;
    watch.startElement = context->sax->startElementNs;
    watch.endElement = context->sax->endElementNs;
    if (watch.startElement == nullptr || watch.endElement == nullptr) return nullptr;
    context->_private = &watch;
    context->sax->internalSubset = RefuseDocumentType;
    context->sax->startElementNs = StartElement;
    context->sax->endElementNs = EndElement;
    context->sax->serror = IgnoreError;

    // Never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const char* forcedEncoding = nullptr;
    if (encoding == XmlEncoding::kForceUtf8) {
        // Both settings are needed: this one makes the parser disregard the declaration, and the
        // name passed below tells it what the bytes are instead.
        options |= XML_PARSE_IGNORE_ENC;
        forcedEncoding = "UTF-8";
    }
    XmlDocPtr doc(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, forcedEncoding, options));
    // A returned tree is not enough by itself: the refusal flag and the parser's own verdict must
    // agree before it is handed out.
    if (!doc || watch.refused || !context->wellFormed) return nullptr;
    // A second barrier behind the DOCTYPE hook: a tree that has a subset is rejected however it
    // got there.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) return nullptr;
    if (xmlDocGetRootElement(doc.get()) == nullptr) return nullptr;
    return doc;
}

std::optional<std::string> SerializeXmlNode(xmlDoc* doc, xmlNode* node) {
    if (doc == nullptr || node == nullptr) return std::nullopt;
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    if (!buffer) return std::nullopt;
    xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL);
    if (save == nullptr) return std::nullopt;
    const long written = xmlSaveTree(save, node);
    // xmlSaveClose stands first so that it runs even when writing failed, since it frees the save
    // context. It also flushes pending output, so the buffer is complete only after it.
    if (xmlSaveClose(save) < 0 || written < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

std::optional<std::string> SerializeXmlDocument(xmlDoc* doc) {
    if (doc == nullptr) return std::nullopt;
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &memory, &size, "UTF-8");
    // The dump allocates its result with libxml2's allocator, so ownership goes to XmlCharPtr at
    // once and is released on every return. A failed dump leaves the pointer null.
    XmlCharPtr owned(memory);
    if (!owned || size < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(owned.get()), static_cast<std::size_t>(size));
}

// Returns node itself when it already is an element, otherwise the first element among its later
// siblings.
xmlNode* FirstElement(xmlNode* node) {
    while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

xmlNode* NextElement(xmlNode* node) {
    // Starts one node further on; starting at node would return the same element again.
    return node == nullptr ? nullptr : FirstElement(node->next);
}

std::string XmlNodeText(xmlNode* node) {
    // xmlNodeGetContent returns a newly allocated copy, which XmlCharPtr frees after the text is
    // copied into the string.
    XmlCharPtr content(xmlNodeGetContent(node));
    if (!content) return {};
    return reinterpret_cast<const char*>(content.get());
}
