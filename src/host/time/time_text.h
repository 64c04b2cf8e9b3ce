#pragma once
// Time texts: parsing the classified shapes of a time parameter and formatting with a pattern.

#include <optional>
#include <string>
#include <string_view>

#include "host/com/types.h"

// The date that text of the given shape (TimeTextShape) names; empty when the text does not
// have that shape or names no calendar time. 'T' or blanks separate date and time, a closing
// 'Z' or blanks may follow, blanks around the text are ignored.
std::optional<DATE> ParseTimeText(std::u16string_view text, LONG shape);

// The date rounded to the nearest second and written with a pattern of the fields yyyy, yy,
// MM, M, dd, d, HH, H, mm, m, ss, s; other characters are copied. Empty for an invalid date.
std::optional<std::u16string> FormatTime(DATE date, std::u16string_view pattern);
