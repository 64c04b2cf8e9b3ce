#include "documents/xml_walk.h"

#include "host/core/zo_string.h"
#include "host/xml/interfaces.h"

void ForEachDescendant(IXmlReader* reader, const std::function<void()>& visit) {
    if (reader == nullptr || FAILED(reader->Enter())) return;
    do {
        visit();
        ForEachDescendant(reader, visit);
    } while (SUCCEEDED(reader->Next()));
    reader->Leave();
}

std::u16string CurrentElementName(IXmlReader* reader) {
    zo::BString name;
    reader->get_Name(name.Out());
    return std::u16string(name.View());
}

std::u16string CurrentElementText(IXmlReader* reader) {
    zo::BString value;
    reader->get_Value(value.Out());
    return std::u16string(value.View());
}
