#pragma once
// The streaming XML writer every document goes through.
//
// Lines are written whole: the indentation (a number of blanks) is given per call and every
// line call ends with a line feed. Text and attribute values pass one escaping rule (below);
// finished markup goes through Raw unchanged. Odd lines have their own calls (EndTag for a
// separate end tag, CrLf, Tab, StartTagOpen for a start tag that is followed by text on the
// same line).
//
//     XmlScope summary(out, "wcs:CoverageSummary", 2);   // "  <wcs:CoverageSummary>\n"
//     out.Element("wcs:CoverageId", id, 4);              // "
//     <wcs:CoverageId>..</wcs:CoverageId>\n"
//     // leaving the block writes "  </wcs:CoverageSummary>\n"
//
// Escaping rule: "&", "<", ">" and the double quote become entity references; the apostrophe is
// kept (values are always in double quotes); C0 control characters other than tab, line feed and
// carriage return become U+FFFD, since XML 1.0 cannot carry them. Wide text is written as UTF-8.

#include <initializer_list>
#include <string>
#include <string_view>

#include "util/byte_sink.h"

// The declaration line of the documents, and the one of the exception reports (which has a
// blank before "?>").
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
inline constexpr std::string_view kReportXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Escapes UTF-8 text (or UTF-16 text, converted first) by the writer's rule.
std::string XmlEscapeUtf8(std::string_view utf8);
std::string XmlEscapeUtf8(std::u16string_view text);

// One attribute: its name and its unescaped value as UTF-8.
struct XmlAttribute {
    XmlAttribute(std::string_view attributeName, std::string_view utf8Value)
        : name(attributeName), value(utf8Value) {}
    XmlAttribute(std::string_view attributeName, const char* utf8Value)
        : name(attributeName), value(utf8Value ? utf8Value : "") {}
    XmlAttribute(std::string_view attributeName, std::u16string_view wideValue);
    XmlAttribute(std::string_view attributeName, const char16_t* wideValue)
        : XmlAttribute(attributeName, std::u16string_view(wideValue ? wideValue : u"")) {}

    std::string_view name;
    std::string value;
};
using XmlAttributes = std::initializer_list<XmlAttribute>;

class XmlWriter {
  public:
    explicit XmlWriter(ByteSink& sink) : m_sink(sink) {}
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // Finished markup (or already escaped text), written as it stands.
    void Raw(std::string_view markup) { m_sink.Append(markup); }
    // Escaped text, no line end.
    void Text(std::string_view utf8);
    void Text(std::u16string_view text);

    void Indent(int blanks);
    void LineFeed() { Raw("\n"); }
    void CrLf() { Raw("\r\n"); }
    void Tab() { Raw("\t"); }

    // "<name a="v">" and a line feed.
    void StartTag(std::string_view name, int indent, XmlAttributes attributes = {});
    // "<name a="v">" with no line end; the caller continues the line.
    void StartTagOpen(std::string_view name, int indent, XmlAttributes attributes = {});
    // "</name>" and a line feed.
    void EndTag(std::string_view name, int indent);
    // "<name a="v"/>" and a line feed.
    void EmptyElement(std::string_view name, int indent, XmlAttributes attributes = {});
    // "<name a="v">text</name>" and a line feed, the text escaped.
    void Element(std::string_view name, std::u16string_view text, int indent,
                 XmlAttributes attributes = {});
    void Element(std::string_view name, std::string_view utf8, int indent,
                 XmlAttributes attributes = {});
    void Element(std::string_view name, const char* utf8, int indent,
                 XmlAttributes attributes = {}) {
        Element(name, std::string_view(utf8 ? utf8 : ""), indent, attributes);
    }
    void Element(std::string_view name, const char16_t* text, int indent,
                 XmlAttributes attributes = {}) {
        Element(name, std::u16string_view(text ? text : u""), indent, attributes);
    }
    // As Element, but the content is finished markup (or text escaped elsewhere).
    void ElementMarkup(std::string_view name, std::string_view markup, int indent,
                       XmlAttributes attributes = {});

  private:
    void OpenTag(std::string_view name, int indent, XmlAttributes attributes);

    ByteSink& m_sink;
};

// Writes the start tag on creation and the end tag, at the same indentation, when it leaves scope.
class XmlScope {
  public:
    XmlScope(XmlWriter& writer, std::string_view name, int indent, XmlAttributes attributes = {})
        : m_writer(writer), m_name(name), m_indent(indent) {
        m_writer.StartTag(name, indent, attributes);
    }
    ~XmlScope() { m_writer.EndTag(m_name, m_indent); }
    XmlScope(const XmlScope&) = delete;
    XmlScope& operator=(const XmlScope&) = delete;

  private:
    XmlWriter& m_writer;
    std::string m_name;
    int m_indent;
};
