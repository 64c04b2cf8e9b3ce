#pragma once
// The configuration properties the extension reads (the rest are passed on but unused).

#include <string_view>

// The known spelling of key: itself when known exactly, the known spelling when it differs
// only in case, empty when the extension does not know the key.
std::string_view KnownPropertySpelling(std::string_view key);
