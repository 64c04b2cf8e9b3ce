#pragma once
// Scanning of wide text with a scanf-style format, in place of the C library's wide scanning.
//
// Conversions: %d %i %u %x %ld %lu %lld %llu (integers), %f %lf %e %le %g %lg (floating point),
// %n, %%, an assignment-suppressing '*' and a field width. A blank in the format matches any
// amount of white space; other characters match themselves. Numbers are read under the numeric
// conventions of the calling thread (see LocaleC).
//
// An integer outside the range of its target type is not converted: scanning stops there, so
// "%d" of 4294967297 converts nothing. Returns the number of fields assigned, or -1 when the
// text ends (or is null) before the first conversion.

#include <cstdarg>
#include <string_view>

int ScanWide(const char16_t* text, const char16_t* format, ...);
int ScanWide(const char16_t* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int VScanWide(const char16_t* text, const char* format, va_list args);

// The integer "%d" reads at the start of text, 0 when it reads none (a number beyond the 32-bit
// range included).
int LeadingInteger(std::u16string_view text);
