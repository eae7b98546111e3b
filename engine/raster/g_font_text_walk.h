// Walking UTF-8 text a code point at a time, ASCII without a call; the same steps as stx::utf8_iterator.
#pragma once

#include "stx/utf8.h"

#include <cstdint>

// The code point at `at`, moving `at` past it and its continuation bytes (never beyond end).
inline uint32_t TakeCodePoint(const char*& at, const char* end) {
    const auto lead = static_cast<unsigned char>(*at);
    ++at;
    if (lead < 0x80) return lead;
    const uint32_t codePoint = stx::utf8_decode(at - 1);
    while (at < end && stx::utf8_is_continuation(*at))
        ++at;
    return codePoint;
}
