#pragma once
// Golden documents: a text compared with its stored copy under tests/golden.

#include <string>

namespace wcstest {

// Compares text with tests/golden/<folder>/<name>; WCS_UPDATE_GOLDEN=1 rewrites the file.
void ExpectGolden(const std::string& folder, const std::string& name, const std::string& text);

}  // namespace wcstest
