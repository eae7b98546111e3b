// Reads a regular expression in the ECMAScript grammar, as the library has always read it, and
// writes the same expression in PCRE2's syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The PCRE2 text of an ECMAScript pattern, or the reason it is not one.
struct LuaRegexTranslation {
    std::string pcre2;   // every character written as \xhh and every class as an explicit byte set
    std::string error;   // empty when the pattern is valid
    uint32_t groups = 0; // capturing groups, as the pattern numbers them
    uint32_t lookaheads = 0;
};

// The callouts a translation holds, as the first character of their text; the lookahead's number
// follows.
enum class LuaRegexCalloutKind : char {
    LookaheadBegin = 'b',      // records where the lookahead stands
    LookaheadEnd = 'e',        // fails an empty body when the match must not be empty
    LineBegin = '^',           // "^" in a lookahead: holds where the lookahead stands
    AtLookaheadStart = 's',    // holds at the lookahead's start when nothing before it is seen
    AfterLookaheadStart = 'n', // holds everywhere else
};

// How the match calling back was started.
struct LuaRegexCalloutState {
    bool startSeesNothingBefore = false; // a lookahead's start has no character before it
    bool mustNotBeEmpty = false;         // the retry after an empty match
    std::vector<size_t> lookaheadStarts; // one per lookahead of the pattern
};

// Answers one callout of a translated pattern: 0 goes on, 1 fails at this point.
int LuaRegexCallout(LuaRegexCalloutState& state, LuaRegexCalloutKind kind, uint32_t lookahead,
                    size_t position);

// Reads the whole pattern. Escapes, classes, the bytes that "." takes, ranges over signed
// characters and the limit on the expression's size follow the C++ standard library's ECMAScript
// reading, so every pattern it accepted means the same here and every one it refused is refused
// with the same text.
LuaRegexTranslation LuaTranslateRegex(std::string_view pattern);
