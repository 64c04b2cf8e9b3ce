// Feeds arbitrary bytes to a service class's request entry as a KVP query string (a GET request).
// A first byte below the length of the class table chooses that class and is left out of the
// query; any other input is the whole query of the first class, WCSServer.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const wcsfuzz::ServiceClass& entry : wcsfuzz::ServiceClasses()) entry.service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto classes = wcsfuzz::ServiceClasses();
    std::size_t row = 0;
    if (!text.empty() && static_cast<unsigned char>(text.front()) < classes.size()) {
        row = static_cast<unsigned char>(text.front());
        text.remove_prefix(1);
    }
    wcsfuzz::Ask(classes[row].service(), wcsfuzz::kMethodQuery, text);
    return 0;
}
