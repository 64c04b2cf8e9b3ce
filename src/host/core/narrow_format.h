#pragma once
// printf-style formatting into a narrow text whose buffer is sized from the formatted length,
// so no value is cut ("%lf" of -1.8e308 has more than 300 characters). Uses the numeric
// conventions of the calling thread (see LocaleC).

#include <cstdarg>
#include <string>

// Replaces *out with the formatted text; the number of characters, or -1 on a formatting error
// (then *out is empty).
int FormatNarrow(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int VFormatNarrow(std::string* out, const char* format, va_list args);
// The formatted text (empty on a formatting error).
std::string FormatNarrowText(const char* format, ...) __attribute__((format(printf, 1, 2)));
