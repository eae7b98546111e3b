// Pack search patterns: '*' and '?' never cross a '/', so both sides are matched folder by folder.
#include "stx/pack_pattern.h"

#include <cstddef>
#include <string_view>

namespace stx {

namespace {

// One component, no '/' on either side. '*' is one byte followed by any run, so the classic matcher
// with a single backtracking point is exact.
bool match_component(std::string_view pattern, std::string_view name) {
    size_t p = 0;
    size_t n = 0;
    size_t runPattern = std::string_view::npos; // just after the '*' of the last open run
    size_t runName = 0;                         // where that run may grow next
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The '*' takes its one required byte now; the run after it starts empty.
            ++p;
            ++n;
            runPattern = p;
            runName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (runPattern != std::string_view::npos) {
            p = runPattern;
            n = ++runName;
        } else {
            return false;
        }
    }
    return p == pattern.size();
}

} // namespace

bool pack_pattern_match(const std::string& pattern, const std::string& name) {
    std::string_view restPattern = pattern;
    std::string_view restName = name;
    while (true) {
        const size_t patternSlash = restPattern.find('/');
        const size_t nameSlash = restName.find('/');
        if (!match_component(restPattern.substr(0, patternSlash), restName.substr(0, nameSlash)))
            return false;
        if (patternSlash == std::string_view::npos || nameSlash == std::string_view::npos)
            return patternSlash == nameSlash;
        restPattern.remove_prefix(patternSlash + 1);
        restName.remove_prefix(nameSlash + 1);
    }
}

} // namespace stx
