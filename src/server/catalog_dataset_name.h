#pragma once
// Coverage names of file datasets.

#include <string>
#include <string_view>

// The name without a file extension of at most three letters after the last dot ("dem.tif"
// gives "dem"; "dem.jpeg" and ".hidden" stay as they are).
std::u16string StripFileExtension(std::u16string_view name);
