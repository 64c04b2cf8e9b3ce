#pragma once
// A stored XML document as text, for answers that send it unchanged.

#include <string>
#include <string_view>

// Seconds a remote document may take to arrive.
inline constexpr int kRemoteDocumentTimeoutSeconds = 20;

// The XML declaration (UTF-8, with its line feed) followed by the document's root element
// serialised on its own; the declaration alone when the document cannot be read, is not
// well-formed or has no root element. A location without a scheme is a local file ("file://"
// is assumed). "http://", "https://" and "ftp://" locations are fetched anew on every call, with
// a timeout, and parsed by the same safe reader as local files (no DTD, no entities, no
// network access of the parser itself).
std::u16string LoadXmlDocumentText(std::u16string_view location);
