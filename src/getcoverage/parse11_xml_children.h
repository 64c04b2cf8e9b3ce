#pragma once
// Reading of XML GetCoverage requests (1.0.0, 1.1.x and 2.0.1): the children of an element in
// document order, their names, texts and attributes.

#include <functional>
#include <string>
#include <string_view>

struct IXmlReader;

// Name of the current element without its prefix, its text content and one of its attributes
// (empty when absent).
std::u16string XmlElementName(IXmlReader* reader);
std::u16string XmlElementText(IXmlReader* reader);
std::u16string XmlAttributeText(IXmlReader* reader, std::u16string_view attribute);

// Calls visit with the name of each child of the current element (the reader is on the child
// during the call) and returns to the current element.
void ForEachXmlChild(IXmlReader* reader, const std::function<void(const std::u16string&)>& visit);
