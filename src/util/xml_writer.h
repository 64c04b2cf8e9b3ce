#pragma once
// The streaming XML writer every document goes through.
//
// The writer keeps the indentation itself: a scope writes its start tag at the current
// indentation, its content one step (two blanks) further in, and its end tag back at the start
// tag's place when it leaves the block. Every line call ends with a line feed. A writer starts at
// indentation 0, or where the fragment it writes sits in its document.
//
//     XmlWriter out(sink, kXmlStep);
//     XmlScope summary(out, "wcs:CoverageSummary");   // "  <wcs:CoverageSummary>\n"
//     out.Element("wcs:CoverageId", id);              // "    <wcs:CoverageId>..</wcs:CoverageId>\n"
//     // leaving the block writes "  </wcs:CoverageSummary>\n"
//
// The documents' odd lines have their own calls, so each oddity is visible where it is written:
// a scope's layout (content at another step, an end tag off its start tag, a start tag followed by
// something else than a line end), XmlShift for lines that stand off their parent's content,
// LinePrefix for a line that starts with something else than blanks, CrLf and Tab, and
// StartTagOpen for a start tag the caller continues on the same line.
//
// Escaping rule: "&", "<", ">" and the double quote become entity references; the apostrophe is
// kept (values are always in double quotes); C0 control characters other than tab, line feed and
// carriage return become U+FFFD, since XML 1.0 cannot carry them. Wide text is written as UTF-8.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_sink.h"

// The declaration line of the documents, and the one of the exception reports (which has a
// blank before "?>").
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
inline constexpr std::string_view kReportXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// The blanks an element's content stands in from its tags.
inline constexpr int kXmlStep = 2;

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

// The attributes of a tag, in writing order: a braced list at the call or a list built at run
// time. It refers to the caller's attributes and lives no longer than the call it is given to.
class XmlAttributes {
  public:
    XmlAttributes() = default;
    XmlAttributes(std::initializer_list<XmlAttribute> list) : m_items(list.begin(), list.size()) {}
    XmlAttributes(std::span<const XmlAttribute> items) : m_items(items) {}
    XmlAttributes(const std::vector<XmlAttribute>& items) : m_items(items) {}

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

  private:
    std::span<const XmlAttribute> m_items;
};

// Where a scope's lines stand, for the documents whose elements are not indented by the rule.
struct XmlLayout {
    int step = kXmlStep;                   // the content's blanks in from the start tag
    int end = 0;                           // the end tag's blanks off the start tag
    std::string_view afterStart = "\n";    // what follows the start tag on its line
};

class XmlWriter {
  public:
    explicit XmlWriter(ByteSink& sink, int indent = 0) : m_sink(sink), m_indent(indent) {}
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // Finished markup (or already escaped text), written as it stands.
    void Raw(std::string_view markup) { m_sink.Append(markup); }
    // Escaped text, no line end.
    void Text(std::string_view utf8);
    void Text(std::u16string_view text);

    // The current indentation, for a line the caller finishes.
    void Indent();
    // The next line starts with prefix in place of the indentation.
    void LinePrefix(std::string_view prefix) { m_linePrefix = prefix; }
    void LineFeed() { Raw("\n"); }
    void CrLf() { Raw("\r\n"); }
    void Tab() { Raw("\t"); }

    // A line of escaped text.
    void TextLine(std::string_view utf8);
    // A line of finished markup, ending in a line feed or in CR LF.
    void MarkupLine(std::string_view markup);
    void MarkupLineCrLf(std::string_view markup);

    // "<name a="v">" with no line end; the caller continues the line.
    void StartTagOpen(std::string_view name, XmlAttributes attributes = {});
    // "<name a="v"/>" and a line feed.
    void EmptyElement(std::string_view name, XmlAttributes attributes = {});
    // "<name a="v">text</name>" and a line feed, the text escaped.
    void Element(std::string_view name, std::u16string_view text, XmlAttributes attributes = {});
    void Element(std::string_view name, std::string_view utf8, XmlAttributes attributes = {});
    void Element(std::string_view name, const char* utf8, XmlAttributes attributes = {}) {
        Element(name, std::string_view(utf8 ? utf8 : ""), attributes);
    }
    void Element(std::string_view name, const char16_t* text, XmlAttributes attributes = {}) {
        Element(name, std::u16string_view(text ? text : u""), attributes);
    }
    // As Element, but the content is finished markup (or text escaped elsewhere).
    void ElementMarkup(std::string_view name, std::string_view markup,
                       XmlAttributes attributes = {});

  private:
    friend class XmlScope;
    friend class XmlShift;

    void OpenTag(std::string_view name, XmlAttributes attributes);
    void EndTagLine(std::string_view name);

    ByteSink& m_sink;
    int m_indent;
    std::string m_linePrefix;
};

// An element around the lines written while it is in scope: the start tag on creation, the end
// tag when it leaves scope.
class XmlScope {
  public:
    XmlScope(XmlWriter& writer, std::string_view name, XmlAttributes attributes = {},
             XmlLayout layout = {});
    // For a root element whose start tag (with its namespace declarations) is written elsewhere:
    // only the content's indentation and the end tag.
    struct StartWritten {};
    XmlScope(XmlWriter& writer, StartWritten, std::string_view name, XmlLayout layout = {});
    ~XmlScope();
    XmlScope(const XmlScope&) = delete;
    XmlScope& operator=(const XmlScope&) = delete;

  private:
    XmlWriter& m_writer;
    std::string m_name;
    int m_startIndent;
    int m_endOffset;
};

// Moves the lines written while it is in scope by blanks (negative: to the left), for lines a
// document puts off their parent's content.
class XmlShift {
  public:
    XmlShift(XmlWriter& writer, int blanks) : m_writer(writer), m_blanks(blanks) {
        m_writer.m_indent += blanks;
    }
    ~XmlShift() { m_writer.m_indent -= m_blanks; }
    XmlShift(const XmlShift&) = delete;
    XmlShift& operator=(const XmlShift&) = delete;

  private:
    XmlWriter& m_writer;
    int m_blanks;
};
