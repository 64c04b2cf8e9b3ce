#pragma once
// Escaping used by the GetCoverage writers for texts that reach a document.

#include <string>
#include <string_view>

// '<', '>', '&', '\'' and '"' as entities (UTF-8 in, UTF-8 out).
std::string XmlEscapeUtf8(std::string_view text);

// A band name as a swe:field name: the characters that are not allowed in coverage and file
// names become '_'.
std::u16string SanitizeFieldName(std::u16string_view name);
