#pragma once
// Walks over the elements of a loaded XML request.

#include <functional>
#include <string>

struct IXmlReader;

// Calls visit for every element below the current one, in document order (the reader is on
// the visited element during the call), and returns to the current element.
void ForEachDescendant(IXmlReader* reader, const std::function<void()>& visit);

// Name (without prefix) and text content of the current element.
std::u16string CurrentElementName(IXmlReader* reader);
std::u16string CurrentElementText(IXmlReader* reader);
