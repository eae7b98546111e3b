// Character classes of the C locale for plain bytes: bytes from 0x80 up are never letters, digits or
// blanks. Shared by the tokenizer and the readers that scan text beside it.
#pragma once

namespace stx::ascii {

inline bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Letters, digits and '_': what the tokenizer's words are made of.
inline bool is_word_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '_';
}
inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace stx::ascii
