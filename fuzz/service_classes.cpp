// The table of service classes the request targets choose from.

#include <iterator>

#include "fuzz_service.h"
#include "image_fuzz_service.h"

namespace wcsfuzz {

namespace {

constexpr ServiceClass kServiceClasses[] = {
    {"WCSServer", &MapService},
    {"WCSImageServer (scene)", +[]() -> WCSBaseServer& { return SceneService(); }},
    {"WCSImageServer (cube)", +[]() -> WCSBaseServer& { return CubeService(); }},
};

}  // namespace

std::span<const ServiceClass> ServiceClasses() { return kServiceClasses; }

}  // namespace wcsfuzz
