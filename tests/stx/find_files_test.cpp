// The disk directory search and its wildcard matching.
#include "stx/find_files.h"
#include "stx/wildcard.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<stx::directory_entry>;

// Copies the set into a vector in its own walking order, so that the comparisons below check the
// order as well as the contents.
Entries listed(const std::string& pattern) {
    const stx::directory_entries found = stx::find_files(pattern);
    return Entries(found.begin(), found.end());
}

TEST(FindFiles, OrdersByByteValueAndFlagsFolders) {
    test::ScopedTempFolder folder;
    test::WriteFile("B.txt", "");
    test::WriteFile("a.txt", "");
    std::filesystem::create_directory("c");
    // 'B' is 0x42 and 'a' is 0x61, so the capital sorts first; an order that ignored case would
    // put a.txt first.
    EXPECT_EQ(listed("*.txt"), (Entries{{"B.txt", false}, {"a.txt", false}}));
    EXPECT_EQ(listed("*"),
              (Entries{{".", true}, {"..", true}, {"B.txt", false}, {"a.txt", false}, {"c", true}}));
    // The '?' takes one character. ".." matches with '*' left empty, and "c" matches although it
    // has no dot, yet "." is not listed.
    EXPECT_EQ(listed("?.*"), (Entries{{"..", true}, {"B.txt", false}, {"a.txt", false}, {"c", true}}));
}

TEST(FindFiles, SearchesAFolderOfAnEnginePath) {
    test::ScopedTempFolder folder;
    std::filesystem::create_directories("Resource/Other/Particle");
    for (const char* name : {"Fire.DDS", "smoke.dds", "notes.txt"})
        test::WriteFile(std::string("Resource/Other/Particle/") + name, "");
    // The folder part is found whatever its case and separators, and the pattern ignores case too.
    // The entries come back as bare names in the spelling on disk, without the folder.
    EXPECT_EQ(listed("resource\\other\\particle\\*.dds"),
              (Entries{{"Fire.DDS", false}, {"smoke.dds", false}}));
    EXPECT_EQ(listed("Resource/Other/Particle/NOTES.TXT"), (Entries{{"notes.txt", false}}));
}

TEST(FindFiles, NothingFoundGivesAnEmptySet) {
    test::ScopedTempFolder folder;
    test::WriteFile("a.txt", "");
    EXPECT_TRUE(listed("*.dds").empty());
    EXPECT_TRUE(listed("missing/*").empty());
    EXPECT_TRUE(listed("").empty());
    // With a separator at the end a.txt stands as the folder to search, and a plain file has no
    // entries.
    EXPECT_TRUE(listed("a.txt/").empty());
}

TEST(WildcardMatch, TableOfCases) {
    struct Row {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A pattern has to cover the whole name: "a" does not match "aa". Only '*' and '?' are
    // special, so brackets, '+', '|', '^' and backslashes stand for themselves, and letters match
    // in either case. A final ".*" also accepts a name without a dot, which is why "a.*" matches
    // "a" and "*.*" matches "noext".
    const Row cases[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"*.dds", "a.DDS", true},
        {"*.dds", "a.dds.txt", false},
        {"?.txt", "ab.txt", false},
        {"a?c", "abc", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*.*", "noext", true},
        {"*.*", "x.y", true},
        {"a.*", "a", true},
        {"a.*", "b", false},
        {"[ab].txt", "a.txt", false},
        {"[ab].txt", "[AB].txt", true},
        {"a+b", "aab", false},
        {"(x)|y", "(x)|y", true},
        {"\\d", "\\D", true},
        {"^a$", "^A$", true},
        {"**a", "a", true},
        {"a", "aa", false},
        {"", "", true},
    };
    for (const Row& row : cases)
        EXPECT_EQ(stx::wildcard_match(row.pattern, row.name), row.matches)
            << row.pattern << " on " << row.name;
}

} // namespace
