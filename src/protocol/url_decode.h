#pragma once
// Decoding of a URL-encoded request text.

#include <string>
#include <string_view>

// "+" becomes a blank; "%uXXXX" becomes that UTF-16 code unit (a lone surrogate becomes U+FFFD);
// a run of "%XX" escapes is read as UTF-8 where its bytes form UTF-8 sequences, and every other
// escaped byte becomes the character of that value. A "%" that does not start a complete escape
// is kept as it stands.
std::u16string UrlDecode(std::u16string_view text);
