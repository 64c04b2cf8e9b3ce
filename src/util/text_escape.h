#pragma once
// Escaping and sanitising of wide text.

#include <string>
#include <string_view>

// For XML text and attribute values: ">" "<" "&" "'" and the double quote become entity
// references; C0 control characters other than tab, LF and CR (never allowed in XML) become
// U+FFFD; everything else is copied.
std::u16string XmlEscape(std::u16string_view text);

// The request-reference escape: only "&" becomes "&amp;".
std::u16string EscapeAmpersands(std::u16string_view text);

// Each of the 24 characters \ / : * ? " < > | blank # $ % ' & @ ; = ^ [ ] } { ~ becomes "_".
std::u16string SanitizeCoverageName(std::u16string_view name);
