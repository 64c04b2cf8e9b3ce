#pragma once
// What the XML dispatcher reads from a loaded request document: the walks over the root
// element and its children. The reader is left on the root element.

#include <optional>
#include <string>

struct IXmlReader;

// The value of an attribute of the current element; nothing when it is absent.
std::optional<std::u16string> ReadAttribute(IXmlReader* reader, const char16_t* name);
// Name (without prefix) and text content of the current element.
std::u16string ElementName(IXmlReader* reader);
std::u16string ElementValue(IXmlReader* reader);

// The texts of the children named "version" (any letter case) of every root child named
// exactly "AcceptVersions", joined with "," in document order.
std::u16string ReadAcceptVersions(IXmlReader* reader);

// The text of the last root child named exactly "section"; nothing when there is none.
std::optional<std::u16string> ReadLastSection(IXmlReader* reader);
