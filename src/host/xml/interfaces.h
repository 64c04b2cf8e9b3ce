#pragma once
// Interfaces of the host's XML objects: a text stream that holds a document, a reader that
// walks a parsed request one element at a time, and a document loaded from a stored file.
//
// Parsing never touches the network, never loads a DTD and never expands entities; documents
// with a DOCTYPE are refused, and depth and size are bounded.

#include "host/com/com.h"

// The text of one XML document, as received (UTF-16).
struct IXmlTextStream : IUnknown {
    static constexpr GUID Iid = {
        0x30491B78, 0x200A, 0x48CD, {0x9C, 0x07, 0x9A, 0x55, 0x50, 0x1B, 0x6B, 0x53}};
    // Replaces the text (null empties it).
    virtual HRESULT put_Text(BSTR text) = 0;
    virtual HRESULT get_Text(BSTR* text) = 0;
};

// Walks a parsed request document over its element nodes only (text, comments and processing
// instructions are never current). Element and attribute names are compared as given (case
// matters). Every walking call fails with E_FAIL before a successful Load.
struct IXmlReader : IUnknown {
    static constexpr GUID Iid = {
        0x2AE9F48B, 0x84A0, 0x4BA9, {0xAB, 0x79, 0x66, 0x25, 0x42, 0x9F, 0x15, 0x07}};
    // Parses the stream's whole text, read as UTF-8 whatever its declaration says (the text
    // came from UTF-16). E_FAIL when it is not well-formed, has a DOCTYPE, nests too deep or is
    // too large; E_POINTER for a null stream. The root element is current afterwards.
    virtual HRESULT Load(IXmlTextStream* stream) = 0;
    // *index is the attribute's index on the current element, -1 when absent. A name with a
    // prefix ("xlink:href") matches prefix and local name; a name without one matches the
    // local name of the first attribute that has it.
    virtual HRESULT FindAttribute(BSTR name, LONG* index) = 0;
    // E_INVALIDARG for an index outside 0 .. count - 1.
    virtual HRESULT get_AttributeValue(LONG index, BSTR* value) = 0;
    virtual HRESULT get_AttributeCount(LONG* count) = 0;
    // Name of the current element without its namespace prefix.
    virtual HRESULT get_Name(BSTR* name) = 0;
    // Name as written, with its prefix.
    virtual HRESULT get_QualifiedName(BSTR* name) = 0;
    // Namespace URI of the current element (empty when it has none).
    virtual HRESULT get_NamespaceURI(BSTR* uri) = 0;
    // Text content of the current element (all its descendant text, in document order).
    virtual HRESULT get_Value(BSTR* value) = 0;
    // Moves to the first child element; E_FAIL (position unchanged) when there is none.
    virtual HRESULT Enter() = 0;
    // Moves to the next sibling element; E_FAIL (position unchanged) when there is none.
    virtual HRESULT Next() = 0;
    // Returns to the parent element after an Enter; E_FAIL on the root.
    virtual HRESULT Leave() = 0;
    // The root element serialised on its own, without XML declaration or DOCTYPE, with the
    // namespace declarations it uses, so it can be embedded in another document.
    virtual HRESULT get_RootXml(BSTR* xml) = 0;
};

// A stored document (for example a capabilities file).
struct IXmlDocument : IUnknown {
    static constexpr GUID Iid = {
        0x5FA4E09E, 0x79AF, 0x4DF9, {0x9A, 0xDD, 0xF3, 0x83, 0x84, 0x10, 0x56, 0xF3}};
    // Loads a local file, named by a path or a "file://" location, synchronously and without
    // validation; the file's declared encoding is honoured. E_INVALIDARG for network locations
    // ("http://", "https://", "ftp://"), E_FAIL for a file that is missing, unreadable, too
    // large, not well-formed, without a root element or with a DOCTYPE. A failed load leaves
    // the document empty.
    virtual HRESULT Load(BSTR location) = 0;
    // Parses a document held as text, read as UTF-8 whatever its declaration says.
    virtual HRESULT LoadXml(BSTR text) = 0;
    // *loaded VARIANT_TRUE when a document with a root element is held.
    virtual HRESULT get_Loaded(VARIANT_BOOL* loaded) = 0;
    // The root element serialised on its own (no declaration, DOCTYPE or processing
    // instructions outside it); E_FAIL when nothing is loaded.
    virtual HRESULT get_RootXml(BSTR* xml) = 0;
    // The whole document serialised with a UTF-8 declaration; E_FAIL when nothing is loaded.
    virtual HRESULT get_Xml(BSTR* xml) = 0;
};
