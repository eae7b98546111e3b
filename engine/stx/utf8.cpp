// UTF-8 code-point editing.
#include "stx/utf8.h"

#include <algorithm>
#include <cstring>

namespace stx {

namespace {

const char* text_end(const std::string& text) {
    return text.data() + text.size();
}

const char* past_continuations(const char* at, const char* end) {
    while (at < end && utf8_is_continuation(*at))
        ++at;
    return at;
}

const char* past_code_point(const char* at, const char* end) {
    // The first byte is passed whatever it is, so even a stray continuation byte lets the callers'
    // loops advance.
    return at < end ? past_continuations(at + 1, end) : end;
}

// The byte range of count code points from position.
std::string_view code_point_range(const std::string& text, uint32_t position, uint32_t count) {
    // In "aéb", position 1 and count 1 give bytes 1 to 3. The view points into text, and the
    // editing functions below rely on that to work out byte offsets.
    const char* begin = utf8_skip(text, text.data(), position);
    const char* end = count == utf8_npos ? text_end(text) : utf8_skip(text, begin, count);
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

uint32_t count_code_points(const char* begin, const char* end) {
    return static_cast<uint32_t>(std::count_if(begin, end, [](char c) { return !utf8_is_continuation(c); }));
}

} // namespace

utf8_iterator& utf8_iterator::operator++() {
    at_ = past_code_point(at_, text_end(*text_));
    return *this;
}

utf8_iterator utf8_iterator::operator+(int32_t n) const {
    utf8_iterator moved = *this;
    // Stops at the end, so a huge n costs no more steps than the text has code points.
    for (int32_t i = 0; i < n && !moved.at_end(); ++i)
        ++moved;
    return moved;
}

int32_t utf8_iterator::operator-(const utf8_iterator& other) const {
    // Counting needs the lower address first, so the order is tested here and the sign applied
    // afterwards. Both iterators must belong to the same text.
    if (at_ >= other.at_) return static_cast<int32_t>(count_code_points(other.at_, at_));
    return -static_cast<int32_t>(count_code_points(at_, other.at_));
}

uint32_t utf8_iterator::operator*() const {
    return at_end() ? 0 : utf8_decode(at_);
}

uint32_t utf8_decode(const char* at) {
    const unsigned char lead = static_cast<unsigned char>(*at);
    if (lead < 0x80) return lead;
    // The leading one bits of the first byte give the sequence length. For C3 A9 there are two,
    // the mask 0x1F leaves 3, and (3 << 6) | 0x29 is 0xE9.
    int ones = 0;
    while (ones < 8 && (lead & (0x80u >> ones)))
        ++ones;
    // A continuation byte standing alone decodes to its own value, 0x80 to 0xBF.
    if (ones == 1) return lead;
    // FE and FF have no payload bits, and for FF the shift count would be negative, so both start
    // from 0.
    uint32_t value = ones < 7 ? lead & ((1u << (7 - ones)) - 1) : 0;
    // A sequence cut short ends at the first other byte: E2 82 followed by "a" gives (2 << 6) | 2,
    // which is 0x82.
    for (int i = 1; i < ones && utf8_is_continuation(at[i]); ++i)
        value = (value << 6) | (static_cast<unsigned char>(at[i]) & 0x3Fu);
    return value;
}

uint32_t utf8_encode(uint32_t codePoint, char out[4]) {
    auto byte = [](uint32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    // Each continuation byte carries six bits: 0x20AC is split into 2, 0x02 and 0x2C and becomes
    // E2 82 AC.
    auto continuation = [&](int shift) { return byte(0x80 | ((codePoint >> shift) & 0x3F)); };
    if (codePoint < 0x80) {
        out[0] = byte(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = byte(0xC0 | (codePoint >> 6));
        out[1] = continuation(0);
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = byte(0xE0 | (codePoint >> 12));
        out[1] = continuation(6);
        out[2] = continuation(0);
        return 3;
    }
    // The mask keeps the lead byte within F0 to F7; bits of codePoint above the lowest 21 are
    // dropped.
    out[0] = byte(0xF0 | ((codePoint >> 18) & 0x07));
    out[1] = continuation(12);
    out[2] = continuation(6);
    out[3] = continuation(0);
    return 4;
}

std::string utf8_encode(uint32_t codePoint) {
    char bytes[4];
    return std::string(bytes, utf8_encode(codePoint, bytes));
}

const char* utf8_skip(const std::string& text, const char* start, uint32_t n) {
    const char* end = text_end(text);
    // A start outside the text is pulled to its nearest edge before any byte is read.
    const char* at = std::clamp(start, text.data(), end);
    for (uint32_t i = 0; i < n && at < end; ++i)
        at = past_code_point(at, end);
    // Matters mostly for n of 0, where a start inside a code point moves on to the beginning of
    // the next one.
    return past_continuations(at, end);
}

uint32_t utf8_length(const std::string& text) {
    return count_code_points(text.data(), text_end(text));
}

uint32_t utf8_index_of_byte(const std::string& text, uint32_t byteOffset) {
    if (byteOffset == utf8_npos) return utf8_npos;
    // An offset inside a code point counts that code point too: for "é", offset 1 gives 1.
    const std::size_t end = std::min<std::size_t>(byteOffset, text.size());
    return count_code_points(text.data(), text.data() + end);
}

int32_t utf8_prev(const std::string& text, int32_t byteIndex) {
    // For "aé" and byteIndex 3 this starts at byte 2, a continuation byte, and the loop steps back
    // to 1. An index past the end is treated as the end.
    int32_t at = std::min<int64_t>(byteIndex, static_cast<int64_t>(text.size())) - 1;
    while (at > 0 && utf8_is_continuation(text[at]))
        --at;
    return std::max(at, -1);
}

void utf8_substr_bytes(std::string& destination, const std::string& source, uint32_t position,
                       uint32_t count) {
    destination += code_point_range(source, position, count);
}

std::string_view utf8_substr_bytes(const std::string& text, uint32_t position, uint32_t count) {
    // The view is valid only while text lives and is not modified.
    return code_point_range(text, position, count);
}

std::string utf8_substr(const std::string& text, uint32_t position, uint32_t count) {
    return std::string(code_point_range(text, position, count));
}

uint32_t utf8_copy(const std::string& text, char* buffer, uint32_t count, uint32_t position) {
    const std::string_view range = code_point_range(text, position, count);
    // count is in code points but the buffer receives bytes: two code points, "é€", fill 5 bytes.
    // For an empty range buffer is not touched.
    if (!range.empty()) std::memcpy(buffer, range.data(), range.size());
    return static_cast<uint32_t>(range.size());
}

void utf8_insert(std::string& text, uint32_t position, uint32_t codePoint) {
    const std::size_t offset =
        position == utf8_npos
            ? text.size()
            : static_cast<std::size_t>(utf8_skip(text, text.data(), position) - text.data());
    text.insert(offset, utf8_encode(codePoint));
}

void utf8_erase(std::string& text, uint32_t position, uint32_t count) {
    const std::string_view range = code_point_range(text, position, count);
    // Offset and size are both worked out before the erase, after which the view no longer
    // describes the text.
    text.erase(static_cast<std::size_t>(range.data() - text.data()), range.size());
}

void utf8_replace(std::string& text, uint32_t position, uint32_t count, uint32_t codePoint) {
    const std::string_view range = code_point_range(text, position, count);
    // The byte length may change: "é" replaced by "€" makes the text one byte longer. An empty
    // range, from count 0 or a position past the end, turns this into an insertion.
    text.replace(static_cast<std::size_t>(range.data() - text.data()), range.size(), utf8_encode(codePoint));
}

} // namespace stx
