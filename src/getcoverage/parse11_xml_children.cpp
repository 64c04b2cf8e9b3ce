/*
 * Wraps the XML reader's cursor so that parsers can take names, texts and attributes as strings
 * and walk children through a callback.
 */
#include "getcoverage/parse11_xml_children.h"

#include "host/core/zo_string.h"
#include "host/xml/interfaces.h"

std::u16string XmlElementName(IXmlReader* reader) {
    zo::BString name;
    reader->get_Name(name.Out());
    return std::u16string(name.View());
}

std::u16string XmlElementText(IXmlReader* reader) {
    zo::BString value;
    reader->get_Value(value.Out());
    return std::u16string(value.View());
}

std::u16string XmlAttributeText(IXmlReader* reader, std::u16string_view attribute) {
    zo::BString name(attribute);
    LONG index = -1;
    // A failed lookup and a negative index both count as an absent attribute.
    if (FAILED(reader->FindAttribute(name.Get(), &index)) || index < 0) return {};
    zo::BString value;
    reader->get_AttributeValue(index, value.Out());
    return std::u16string(value.View());
}

void ForEachXmlChild(IXmlReader* reader, const std::function<void(const std::u16string&)>& visit) {
    // An element that cannot be entered gets no visits and needs no Leave.
    if (FAILED(reader->Enter())) return;
    do {
        // Visits may nest, but each must end with the reader back on this child, or Next would
        // continue from the wrong element.
        visit(XmlElementName(reader));
    } while (SUCCEEDED(reader->Next()));
    reader->Leave();
}
