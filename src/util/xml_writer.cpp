/*
 * Writes XML as UTF-8 through Raw, with helpers for whole lines, tags, elements and nested scopes.
 * Text and attribute values are escaped on the way, while names and markup go out as given. Line
 * starts pass through Indent, which relies on the writer's current indent and a one-time prefix.
 * XmlScope changes that indent for its lifetime and writes the end tag when destroyed.
 */
#include "util/xml_writer.h"

#include "host/com/utf.h"

namespace {
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Takes an unsigned char because a signed one would make UTF-8 bytes from 0x80 up negative, and
// they would count as controls.
bool IsForbiddenControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}
}  // namespace

// Working by bytes is enough, since every byte of a multi-byte UTF-8 sequence is at least 0x80 and
// matches no case. Apostrophes are left alone, so attribute values must stand in double quotes, as
// OpenTag writes them.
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

void XmlWriter::Indent() {
    // A pending prefix replaces the indent for one line only and is then cleared.
    if (!m_linePrefix.empty()) {
        Raw(m_linePrefix);
        m_linePrefix.clear();
        return;
    }
    // The test also keeps a negative indent from turning into a huge size in the cast.
    if (m_indent > 0) Raw(std::string(static_cast<std::size_t>(m_indent), ' '));
}

void XmlWriter::TextLine(std::string_view utf8) {
    Indent();
    Text(utf8);
    LineFeed();
}

void XmlWriter::MarkupLine(std::string_view markup) {
    Indent();
    Raw(markup);
    LineFeed();
}

void XmlWriter::MarkupLineCrLf(std::string_view markup) {
    Indent();
    Raw(markup);
    CrLf();
}

// Leaves the tag without its closing bracket so that callers can finish it with ">" or "/>".
// Attribute values are escaped here and must be passed unescaped.
void XmlWriter::OpenTag(std::string_view name, XmlAttributes attributes) {
    Indent();
    std::string tag = "<";
    tag += name;
    for (const XmlAttribute& attribute : attributes) {
        tag += ' ';
        tag += attribute.name;
        tag += "=\"";
        tag += XmlEscapeUtf8(attribute.value);
        tag += '"';
    }
    Raw(tag);
}

void XmlWriter::EndTagLine(std::string_view name) {
    Indent();
    std::string tag = "</";
    tag += name;
    tag += ">\n";
    Raw(tag);
}

void XmlWriter::StartTagOpen(std::string_view name, XmlAttributes attributes) {
    OpenTag(name, attributes);
    Raw(">");
}

void XmlWriter::EmptyElement(std::string_view name, XmlAttributes attributes) {
    OpenTag(name, attributes);
    Raw("/>\n");
}

// The content is written unescaped and directly between the tags, without line breaks of its own.
// Plain text belongs in Element, which escapes it first.
void XmlWriter::ElementMarkup(std::string_view name, std::string_view markup,
                              XmlAttributes attributes) {
    StartTagOpen(name, attributes);
    std::string rest(markup);
    rest += "</";
    rest += name;
    rest += ">\n";
    Raw(rest);
}

void XmlWriter::Element(std::string_view name, std::u16string_view text,
                        XmlAttributes attributes) {
    ElementMarkup(name, XmlEscapeUtf8(text), attributes);
}

void XmlWriter::Element(std::string_view name, std::string_view utf8, XmlAttributes attributes) {
    ElementMarkup(name, XmlEscapeUtf8(utf8), attributes);
}

// With a start indent of 2, a step of 2 and an end offset of 0, children are written at 4, the end
// tag at 2, and the indent returns to 2.
XmlScope::XmlScope(XmlWriter& writer, std::string_view name, XmlAttributes attributes,
                   XmlLayout layout)
    : m_writer(writer), m_name(name), m_startIndent(writer.m_indent), m_endOffset(layout.end) {
    m_writer.OpenTag(name, attributes);
    m_writer.Raw(">");
    m_writer.Raw(layout.afterStart);
    m_writer.m_indent = m_startIndent + layout.step;
}

// For a start tag the caller has already written: nothing is output here, only the indent changes.
XmlScope::XmlScope(XmlWriter& writer, StartWritten, std::string_view name, XmlLayout layout)
    : m_writer(writer), m_name(name), m_startIndent(writer.m_indent), m_endOffset(layout.end) {
    m_writer.m_indent = m_startIndent + layout.step;
}

// Restores the indent saved at construction, so scopes on one writer must end in reverse order of
// creation.
XmlScope::~XmlScope() {
    m_writer.m_indent = m_startIndent + m_endOffset;
    m_writer.EndTagLine(m_name);
    m_writer.m_indent = m_startIndent;
}
