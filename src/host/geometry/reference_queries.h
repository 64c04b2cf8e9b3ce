#pragma once
// Two questions callers ask of any spatial reference.

#include "host/geometry/interfaces.h"

// The reference's factory code (EPSG), 0 for a null reference or one without a code.
inline LONG FactoryCode(ISpatialReference* reference) {
    LONG code = 0;
    if (reference != nullptr) reference->get_FactoryCode(&code);
    return code;
}

// True when both are null or both describe the same system.
inline bool SameReference(ISpatialReference* a, ISpatialReference* b) {
    if (a == nullptr || b == nullptr) return a == b;
    VARIANT_BOOL same = VARIANT_FALSE;
    return SUCCEEDED(a->IsSame(b, &same)) && same != VARIANT_FALSE;
}
