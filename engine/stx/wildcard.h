// File-name wildcard matching as the Windows file search does it, without regular expressions.
#pragma once

#include <string>

namespace stx {

// '*' matches any run of bytes (also none), '?' exactly one byte, every other byte only itself
// without regard to ASCII case; a pattern ending in ".*" also matches names without a dot ("*.*"
// lists every name). Regular-expression characters have no special meaning.
bool wildcard_match(const std::string& pattern, const std::string& name);

} // namespace stx
