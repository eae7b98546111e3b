// Number text conversions.
#include "stx/number_text.h"

#include "stx/exceptions.h"

#include <cstdio>
#include <cstdlib>

namespace stx {

namespace {

int digit_value(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

float string_to_float(const std::string& text) {
    if (text.empty()) return 0.0f;
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // An embedded zero byte also stops the conversion before the text's end.
    if (end != begin + text.size()) throw cast_exception();
    return static_cast<float>(value);
}

int32_t string_to_int(const std::string& text, int base) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    if (i == text.size()) throw cast_exception();
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digit_value(text[i], base);
        if (digit < 0) throw cast_exception();
        magnitude = magnitude * base + digit;
        // Checked per digit, so the 64-bit accumulator never wraps however long the text is.
        if (magnitude > 2147483647) throw cast_exception();
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::string float_to_string(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

} // namespace stx
