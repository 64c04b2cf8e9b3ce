#include "protocol/xml_request_fields.h"

#include <functional>

#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "host/xml/interfaces.h"

std::optional<std::u16string> ReadAttribute(IXmlReader* reader, const char16_t* name) {
    zo::BString attributeName(name);
    LONG index = -1;
    if (FAILED(reader->FindAttribute(attributeName.Get(), &index)) || index < 0) return std::nullopt;
    zo::BString value;
    if (FAILED(reader->get_AttributeValue(index, value.Out()))) return std::nullopt;
    return std::u16string(value.View());
}

std::u16string ElementName(IXmlReader* reader) {
    zo::BString name;
    reader->get_Name(name.Out());
    return std::u16string(name.View());
}

std::u16string ElementValue(IXmlReader* reader) {
    zo::BString value;
    reader->get_Value(value.Out());
    return std::u16string(value.View());
}

namespace {

// Calls visit on every child of the current element, in order, and returns to the element.
void ForEachChild(IXmlReader* reader, const std::function<void()>& visit) {
    if (FAILED(reader->Enter())) return;
    do {
        visit();
    } while (SUCCEEDED(reader->Next()));
    reader->Leave();
}

}  // namespace

std::u16string ReadAcceptVersions(IXmlReader* reader) {
    std::u16string joined;
    bool first = true;
    ForEachChild(reader, [&] {
        if (ElementName(reader) != u"AcceptVersions") return;
        ForEachChild(reader, [&] {
            if (!EqualsIgnoreAsciiCase(ElementName(reader), u"version")) return;
            if (!first) joined.push_back(u',');
            joined += ElementValue(reader);
            first = false;
        });
    });
    return joined;
}

std::optional<std::u16string> ReadLastSection(IXmlReader* reader) {
    std::optional<std::u16string> section;
    ForEachChild(reader, [&] {
        if (ElementName(reader) == u"section") section = ElementValue(reader);
    });
    return section;
}
