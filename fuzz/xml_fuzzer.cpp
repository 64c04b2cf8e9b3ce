// Feeds arbitrary bytes to a service class's request entry as a request body (a POST request,
// mostly an XML document). The first byte chooses the class from the table, modulo its length,
// so a seed made for the first class keeps meaning it when classes are added; the rest is the
// body.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const wcsfuzz::ServiceClass& entry : wcsfuzz::ServiceClasses()) entry.service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto classes = wcsfuzz::ServiceClasses();
    const wcsfuzz::ServiceClass& entry = classes[data[0] % classes.size()];
    wcsfuzz::Ask(entry.service(), wcsfuzz::kMethodBody,
                 std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
