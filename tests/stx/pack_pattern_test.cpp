// Pack search patterns: '*' and '?' within one folder, everything else literal.
#include "stx/pack_pattern.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of patterns and names through pack_pattern_match, which has to cover the whole
// name, not just a part of it. '*' takes one or more characters and '?' exactly one, neither
// crosses a '/', and any other character stands for itself.
TEST(PackPattern, TableOfCases) {
    struct Row {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Two stars need at least two characters, so "**" refuses "a" and takes "ab". "*na" against
    // "banana" needs a second try: the first "na" is not at the end, so the star has to grow to
    // "bana".
    const Row cases[] = {
        {"other/particle/*.dds", "other/particle/fire.dds", true},
        {"other/particle/*.dds", "other/particle/.dds", false}, // '*' needs at least one character
        {"other/particle/*.dds", "other/particle/deep/fire.dds", false},
        {"other/particle/*.dds", "other/particle/fire.dds.bak", false},
        {"other/particle/*.dds", "other/particlexfire.dds", false},
        {"other/*", "other/particle", true},
        {"other/*", "other", false},
        {"*", "a", true},
        {"*", "", false},
        {"*", "a/b", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"a?c", "a/c", false},
        {"*a*", "banana", true},
        {"*na", "banana", true},
        {"*an", "banana", false},
        {"**", "a", false},
        {"**", "ab", true},
        {"*.*", "readme", false},
        // Regular-expression characters mean only themselves.
        {"a.c", "abc", false},
        {"a+b", "a+b", true},
        {"a+b", "aab", false},
        {"(x)|y", "(x)|y", true},
        {"(x)|y", "y", false},
        {"[ab]", "a", false},
        {"[ab]", "[ab]", true},
        {"c$", "c$", true},
        {"^a", "^a", true},
        {"x{2}", "xx", false},
        {"", "", true},
        {"", "a", false},
        {"a/", "a/", true},
        {"a/", "a", false},
    };
    // Both texts are quoted in the message so that an empty pattern or name stays visible.
    for (const Row& row : cases)
        EXPECT_EQ(stx::pack_pattern_match(row.pattern, row.name), row.matches)
            << '"' << row.pattern << "\" against \"" << row.name << '"';
}

} // namespace
