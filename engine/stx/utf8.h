// Editing of UTF-8 text by code-point positions, and code-point encoding and decoding.
//
// A continuation byte is 10xxxxxx; every other byte begins a code point. Malformed text is never
// rejected: lengths count the bytes that begin code points and decoding returns partial values.
// Positions and counts are in code points; npos as a count means "to the end". Positions past the
// end of the text are clamped to it, so no input can reach outside the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stx {

inline constexpr uint32_t utf8_npos = 0xFFFFFFFFu;

inline bool utf8_is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

class utf8_iterator {
public:
    utf8_iterator(const std::string& text, const char* at) : at_(at), text_(&text) {}
    explicit utf8_iterator(const std::string& text) : utf8_iterator(text, text.data()) {}

    // Past the current code point: one byte and the continuation bytes that follow, up to the end.
    utf8_iterator& operator++();
    // n code points further, never past the end; n below 1 gives an unmoved copy.
    utf8_iterator operator+(int32_t n) const;
    // Code points beginning between the two positions; positive when this one lies after other.
    int32_t operator-(const utf8_iterator& other) const;
    bool operator==(const utf8_iterator& other) const { return at_ == other.at_; }

    uint32_t operator*() const;
    const char* byte() const { return at_; }
    bool at_end() const { return at_ >= text_->data() + text_->size(); }

private:
    const char* at_;
    const std::string* text_;
};

// The code point beginning at at. Reads continuation bytes only, so the terminating zero of a
// std::string always stops it.
uint32_t utf8_decode(const char* at);
// Writes 1 to 4 bytes into out and returns their count.
uint32_t utf8_encode(uint32_t codePoint, char out[4]);
std::string utf8_encode(uint32_t codePoint);

// Moves past n code points from start and then past any continuation bytes, never beyond the end.
const char* utf8_skip(const std::string& text, const char* start, uint32_t n);
uint32_t utf8_length(const std::string& text);
// The code points beginning before byteOffset; npos passes through.
uint32_t utf8_index_of_byte(const std::string& text, uint32_t byteOffset);
// The byte index of the code point before byteIndex; -1 (and 0) give -1.
int32_t utf8_prev(const std::string& text, int32_t byteIndex);

// The bytes of count code points from position, appended to destination.
void utf8_substr_bytes(std::string& destination, const std::string& source, uint32_t position,
                       uint32_t count);
// The same bytes as a view into text.
std::string_view utf8_substr_bytes(const std::string& text, uint32_t position, uint32_t count);
std::string utf8_substr(const std::string& text, uint32_t position, uint32_t count);
// Copies the bytes without a terminating zero and returns their number; the caller sizes buffer.
uint32_t utf8_copy(const std::string& text, char* buffer, uint32_t count, uint32_t position);

// position npos inserts at the end.
void utf8_insert(std::string& text, uint32_t position, uint32_t codePoint);
void utf8_erase(std::string& text, uint32_t position, uint32_t count);
void utf8_replace(std::string& text, uint32_t position, uint32_t count, uint32_t codePoint);

} // namespace stx
