// Wildcard matching by backtracking over the last '*' only, which is linear in practice and never
// exponential.
#include "stx/wildcard.h"

#include <cstddef>

namespace stx {

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool glob_match(const std::string& pattern, const std::string& name) {
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::string::npos, resumeName = 0;
    while (n < name.size()) {
        // Tested before the literal case, so a '*' in the name cannot use up the pattern's star.
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string::npos) {
            // The star takes one more byte and the pattern after it restarts: for "*ab" on "aab",
            // 'b' fails at n = 1, so matching resumes with 'a' at n = 1.
            p = starAt + 1;
            n = ++resumeName;
        } else {
            return false;
        }
    }
    // Stars left once the name is used up match the empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool wildcard_match(const std::string& pattern, const std::string& name) {
    if (glob_match(pattern, name)) return true;
    const bool anyExtension = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
    // "*.*" fails on "readme" for want of a dot, then matches as "*".
    return anyExtension && name.find('.') == std::string::npos &&
           glob_match(pattern.substr(0, pattern.size() - 2), name);
}

} // namespace stx
