/*
 * Supplies the default heap, a constant malloc and free pair.
 */
#include "util/base_array.h"

const BaseArrayHeap* ProcessHeap() {
    static constexpr BaseArrayHeap heap{std::malloc, std::free};
    return &heap;
}
