// Matching pack member names against search patterns, without regular expressions.
#pragma once

#include <string>

namespace stx {

// Byte for byte: '*' stands for one or more bytes other than '/', '?' for exactly one byte other than
// '/', every other byte only for itself, so the whole name has to match. Characters that mean something
// to regular expressions ('+', '(', '[', '$', ...) are plain characters here.
bool pack_pattern_match(const std::string& pattern, const std::string& name);

} // namespace stx
