// Feeds arbitrary bytes to the service's request entry as a KVP query string (a GET request).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wcsfuzz::MapService();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wcsfuzz::Ask(wcsfuzz::MapService(), wcsfuzz::kMethodQuery,
                 std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
