#pragma once
// Numbers of request parameters, read strictly: a text is one complete number or it is none
// (ReadLeadingInteger is the one lenient reader).
// A number is an optional sign, decimal digits with an optional fraction and an optional
// exponent ("12", "-0.5", "2.5e1"), with nothing before or after it but white space. Units,
// a second number, hex forms, "nan" and "inf" make a text no number; "." is always the decimal
// point, whatever the locale.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The value of one finite number; empty for any other text (also one beyond the double range).
std::optional<double> ReadNumber(std::u16string_view text);

// One number whose value is a whole number within 32 bits: "256", "256.0" and "2.56e2" all give
// 256; "12.5", "1e12" and any other text give none.
std::optional<std::int32_t> ReadWholeNumber(std::u16string_view text);

// The integer a text starts with, whatever follows it: white space (blank, tab, line breaks),
// an optional sign and decimal digits. "12 rest" and " -7" are 12 and -7; empty when no digit
// follows and when the number is beyond 32 bits (never clamped). This is the lenient reading of
// configuration values and numeric coverage identifiers; request numbers use the strict ones.
std::optional<std::int32_t> ReadLeadingInteger(std::u16string_view text);

// A list of numbers: items separated by separator, or by runs of white space when separator is
// a blank (white space around the list is allowed then). Empty when an item is no number.
std::optional<std::vector<double>> ReadNumberList(std::u16string_view text, char16_t separator);
