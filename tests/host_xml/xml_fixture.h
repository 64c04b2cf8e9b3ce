/*
 * Lets the XML tests drive the reader and document objects with plain C++ values. Text goes into a
 * stream object and the stream into a reader, and getters come back through Read as UTF-8 strings.
 * A failed getter gives a marker text, so tests can compare failures with EXPECT_EQ as well.
 */
#pragma once
// Makers for the XML tests: a reader loaded from a text, and short reads of its position.

#include <gtest/gtest.h>

#include <string>

#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"

namespace xmltest {

template <class T>
ComPtr<T> Create(REFCLSID clsid) {
    ComPtr<T> object;
    // EXPECT is needed because the ASSERT macros of GoogleTest return without a value and do not
    // compile in a function that returns an object.
    EXPECT_EQ(ZoCreateInstance(clsid, IidOf<T>(), object.OutVoid()), S_OK);
    return object;
}

// Fills a text stream with text and loads it; the Load result goes to *result.
inline ComPtr<IXmlReader> ReaderFor(std::u16string_view text, HRESULT* result) {
    auto stream = Create<IXmlTextStream>(CLSID_XmlTextStream);
    EXPECT_EQ(stream->put_Text(zo::BString(text).Get()), S_OK);
    auto reader = Create<IXmlReader>(CLSID_XmlReader);
    *result = reader->Load(stream.Get());
    return reader;
}

inline ComPtr<IXmlReader> LoadedReader(std::u16string_view text) {
    HRESULT result = E_FAIL;
    auto reader = ReaderFor(text, &result);
    EXPECT_EQ(result, S_OK);
    return reader;
}

template <class Get>
std::string Read(Get get) {
    zo::BString text;
    if (get(text.Out()) != S_OK) return "<failed>";
    return text.ToUtf8();
}

inline std::string Name(IXmlReader* reader) {
    return Read([&](BSTR* out) { return reader->get_Name(out); });
}
inline std::string Value(IXmlReader* reader) {
    return Read([&](BSTR* out) { return reader->get_Value(out); });
}
inline std::string RootXml(IXmlReader* reader) {
    return Read([&](BSTR* out) { return reader->get_RootXml(out); });
}
inline LONG AttributeIndex(IXmlReader* reader, const char16_t* name) {
    // -7 is neither an index nor the -1 for a missing attribute, so an out parameter left
    // unwritten shows up in the comparison.
    LONG index = -7;
    EXPECT_EQ(reader->FindAttribute(zo::BString(name).Get(), &index), S_OK);
    return index;
}
inline std::string AttributeValue(IXmlReader* reader, LONG index) {
    return Read([&](BSTR* out) { return reader->get_AttributeValue(index, out); });
}

}  // namespace xmltest
