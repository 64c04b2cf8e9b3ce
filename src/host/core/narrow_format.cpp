#include "host/core/narrow_format.h"

#include <cstdio>
#include <new>

int VFormatNarrow(std::string* out, const char* format, va_list args) {
    if (out == nullptr) return -1;
    out->clear();
    if (format == nullptr) return -1;
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return -1;
    try {
        out->resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The string's buffer always has room for the terminating zero after its size.
    int written = std::vsnprintf(out->data(), static_cast<std::size_t>(length) + 1, format, args);
    if (written != length) {
        out->clear();
        return -1;
    }
    return length;
}

int FormatNarrow(std::string* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = VFormatNarrow(out, format, args);
    va_end(args);
    return length;
}

std::string FormatNarrowText(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    VFormatNarrow(&text, format, args);
    va_end(args);
    return text;
}
