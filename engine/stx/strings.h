// Byte-wise text helpers: case conversion, replacement and splitting at commas.
#pragma once

#include <string>
#include <vector>

namespace stx {

// All of these work byte by byte in the C locale: only ASCII letters change case.
std::string to_upper(const std::string& text);
std::string to_lower(const std::string& text);
// The first byte of each run of ASCII letters and digits upper-cased, the rest of the run lower-cased.
std::string capitalize_words(const std::string& text);
std::string replace_char(const std::string& text, char from, char to);
// Occurrences do not overlap and replacement text is never scanned again; an empty find changes
// nothing.
std::string replace_all(const std::string& text, const std::string& find, const std::string& replacement);
// The pieces between commas; one comma at the very end gives no empty last piece.
std::vector<std::string> split_commas(const std::string& text);

} // namespace stx
