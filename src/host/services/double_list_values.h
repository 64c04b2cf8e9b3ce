#pragma once
// The values of a host list of doubles as a vector, in list order; elements that cannot be read
// are left out, and a missing list gives an empty vector.

#include <vector>

#include "host/services/image_interfaces.h"

inline std::vector<double> DoubleListValues(IDoubleList* list) {
    std::vector<double> values;
    LONG count = 0;
    if (list == nullptr || FAILED(list->get_Count(&count))) return values;
    values.reserve(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) {
        double value = 0;
        if (SUCCEEDED(list->get_Element(i, &value))) values.push_back(value);
    }
    return values;
}
