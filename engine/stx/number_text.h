// Conversions between numbers and text that fail loudly with cast_exception.
#pragma once

#include <cstdint>
#include <string>

namespace stx {

// The C library's decimal conversion narrowed to float; the whole text must be consumed, except
// that an empty text gives 0.
float string_to_float(const std::string& text);
// An optional '-' and one or more digits of base 10 or 16, magnitude at most 2147483647.
int32_t string_to_int(const std::string& text, int base = 10);
// Fixed notation with 6 digits after the point, as "%f" writes it.
std::string float_to_string(float value);

} // namespace stx
