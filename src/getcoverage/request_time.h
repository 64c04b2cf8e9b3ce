#pragma once
// The pure half of the time parameter: the blanks that replace 'T' and 'Z', the split into a
// start and an optional end, and the classification handed to the host time parser.

#include <optional>
#include <string>
#include <string_view>

struct TimeParameterParts {
    std::u16string start;
    std::optional<std::u16string> end;
};

// Replaces 'T' and 'Z' by blanks and splits at '/': one part is a list of instants (the first
// counts), two or three parts are start, end and an ignored resolution. Empty result for more
// than three parts or an empty start.
std::optional<TimeParameterParts> SplitTimeParameter(std::u16string_view text);
