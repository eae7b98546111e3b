// Byte-wise text helpers: case, replacement and comma splitting.
#include "stx/strings.h"

#include <gtest/gtest.h>

namespace {

// Covers text helpers that work byte by byte, so the bytes of UTF-8 sequences pass through
// unchanged. Tables of small cases fix the edges: empty input, overlapping matches and trailing
// commas.
TEST(Case, ChangesOnlyAsciiLetters) {
    // The literals are split because a hex escape would otherwise swallow the B that follows it.
    EXPECT_EQ(stx::to_lower("\xC3\x84"
                            "B"),
              "\xC3\x84"
              "b");
    EXPECT_EQ(stx::to_upper("abc-\xC3\xA4z"), "ABC-\xC3\xA4Z");
    EXPECT_EQ(stx::capitalize_words("hELLO wORLD-fOO 3RD"), "Hello World-Foo 3rd");
    EXPECT_EQ(stx::capitalize_words("x\xC3\xA4yZ"), "X\xC3\xA4Yz") << "high bytes end a word";
    EXPECT_EQ(stx::capitalize_words(""), "");
}

TEST(Replace, CharactersAndNonOverlappingOccurrences) {
    EXPECT_EQ(stx::replace_char("a\\b\\c", '\\', '/'), "a/b/c");
    struct Row {
        const char* text;
        const char* find;
        const char* replacement;
        const char* expected;
    };
    // The search goes on behind each match and does not look at inserted text again: aaa gives ba,
    // and replacing a dot by two dots ends. An empty search text changes nothing.
    const Row cases[] = {
        {"aaaa", "aa", "b", "bb"},  {"aaaa", "aa", "aa", "aaaa"}, {"aaa", "aa", "b", "ba"},
        {"abcabc", "bc", "", "aa"}, {"xyz", "q", "r", "xyz"},     {"", "a", "b", ""},
        {"a.b", ".", "..", "a..b"}, {"abc", "", "x", "abc"},
    };
    for (const Row& row : cases)
        EXPECT_EQ(stx::replace_all(row.text, row.find, row.replacement), row.expected)
            << row.text << " " << row.find;
}

TEST(SplitCommas, KeepsEmptyPiecesButTheLast) {
    using Pieces = std::vector<std::string>;
    struct Row {
        const char* text;
        Pieces expected;
    };
    // An empty piece after the last comma is dropped, so a lone comma gives one empty piece and
    // two commas give two. Empty text still gives one piece, and blanks are kept.
    const Row cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a"}},      {",", {""}},      {",a", {"", "a"}},     {"", {""}},
        {"abc", {"abc"}},         {"a,,", {"a", ""}}, {",,", {"", ""}}, {"1, 2", {"1", " 2"}},
    };
    for (const Row& row : cases)
        EXPECT_EQ(stx::split_commas(row.text), row.expected) << '"' << row.text << '"';
}

} // namespace
