#include "util/xml_writer.h"

#include "host/com/utf.h"

namespace {
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsForbiddenControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}
}  // namespace

std::string XmlEscapeUtf8(std::string_view utf8) {
    std::string escaped;
    escaped.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                if (IsForbiddenControl(static_cast<unsigned char>(c)))
                    escaped += kReplacementCharacter;
                else
                    escaped += c;
        }
    }
    return escaped;
}

std::string XmlEscapeUtf8(std::u16string_view text) {
    return XmlEscapeUtf8(Utf16ToUtf8(text));
}

XmlAttribute::XmlAttribute(std::string_view attributeName, std::u16string_view wideValue)
    : name(attributeName), value(Utf16ToUtf8(wideValue)) {}

void XmlWriter::Text(std::string_view utf8) {
    Raw(XmlEscapeUtf8(utf8));
}
void XmlWriter::Text(std::u16string_view text) {
    Raw(XmlEscapeUtf8(text));
}

void XmlWriter::Indent(int blanks) {
    if (blanks > 0) Raw(std::string(static_cast<std::size_t>(blanks), ' '));
}

void XmlWriter::OpenTag(std::string_view name, int indent, XmlAttributes attributes) {
    std::string line(indent > 0 ? static_cast<std::size_t>(indent) : 0, ' ');
    line += '<';
    line += name;
    for (const XmlAttribute& attribute : attributes) {
        line += ' ';
        line += attribute.name;
        line += "=\"";
        line += XmlEscapeUtf8(attribute.value);
        line += '"';
    }
    Raw(line);
}

void XmlWriter::StartTag(std::string_view name, int indent, XmlAttributes attributes) {
    OpenTag(name, indent, attributes);
    Raw(">\n");
}

void XmlWriter::StartTagOpen(std::string_view name, int indent, XmlAttributes attributes) {
    OpenTag(name, indent, attributes);
    Raw(">");
}

void XmlWriter::EndTag(std::string_view name, int indent) {
    Indent(indent);
    std::string line = "</";
    line += name;
    line += ">\n";
    Raw(line);
}

void XmlWriter::EmptyElement(std::string_view name, int indent, XmlAttributes attributes) {
    OpenTag(name, indent, attributes);
    Raw("/>\n");
}

void XmlWriter::ElementMarkup(std::string_view name, std::string_view markup, int indent,
                              XmlAttributes attributes) {
    StartTagOpen(name, indent, attributes);
    Raw(markup);
    EndTag(name, 0);
}

void XmlWriter::Element(std::string_view name, std::u16string_view text, int indent,
                        XmlAttributes attributes) {
    ElementMarkup(name, XmlEscapeUtf8(text), indent, attributes);
}

void XmlWriter::Element(std::string_view name, std::string_view utf8, int indent,
                        XmlAttributes attributes) {
    ElementMarkup(name, XmlEscapeUtf8(utf8), indent, attributes);
}
