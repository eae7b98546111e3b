// Fuzzes the UTF-8 helpers with malformed text and positions and counts from the input.
#include "stx/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads position, count and code point from the front of the input, takes the rest as text, and
// traps when the UTF-8 helpers contradict each other or break a size bound. The reader moves the
// caller's pointer and size forward, so the order of its calls decides which bytes feed which
// number. Input that runs out leaves the missing bytes zero.
uint32_t read_u32(const uint8_t*& data, size_t& size) {
    uint32_t value = 0;
    const size_t taken = size < 4 ? size : 4;
    std::memcpy(&value, data, taken);
    data += taken;
    size -= taken;
    // Small numbers most of the time, npos and huge values sometimes.
    if ((value & 0xF0000000u) == 0xF0000000u) return stx::utf8_npos;
    // With the top bit clear the result is 0 to 63, so 100 becomes 36; 0x80000000 to 0xEFFFFFFF
    // pass unchanged.
    return (value & 0x80000000u) ? value : value % 64;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t position = read_u32(data, size);
    const uint32_t count = read_u32(data, size);
    const uint32_t codePoint = read_u32(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    const uint32_t length = stx::utf8_length(text);
    const std::string piece = stx::utf8_substr(text, position, count);
    if (piece.size() > text.size()) __builtin_trap();
    std::vector<char> buffer(text.size() + 1);
    if (stx::utf8_copy(text, buffer.data(), count, position) != piece.size()) __builtin_trap();
    if (stx::utf8_substr_bytes(text, position, count) != piece) __builtin_trap();

    std::string edited = text;
    stx::utf8_insert(edited, position, codePoint);
    // Inserting must lengthen the text whatever the position or code point.
    if (edited.size() <= text.size()) __builtin_trap();
    stx::utf8_erase(edited, position, count);
    stx::utf8_replace(edited, position, count, codePoint);

    for (stx::utf8_iterator it(text); !it.at_end(); ++it)
        (void)*it;
    const stx::utf8_iterator begin(text);
    const stx::utf8_iterator moved = begin + static_cast<int32_t>(position);
    // Positions from 0x80000000 up turn negative in the cast, so this checks clamping at both
    // ends.
    if (moved - begin < 0 || static_cast<uint32_t>(moved - begin) > length) __builtin_trap();
    // Ends only if utf8_prev keeps moving back; the break avoids calling it at 0.
    for (int32_t at = static_cast<int32_t>(text.size()); at >= 0; at = stx::utf8_prev(text, at)) {
        if (at == 0) break;
    }
    (void)stx::utf8_index_of_byte(text, position);
    (void)stx::utf8_skip(text, text.data() + text.size() / 2, count);
    if (!text.empty()) (void)stx::utf8_decode(text.c_str() + text.size() - 1);
    return 0;
}
