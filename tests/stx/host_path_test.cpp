// Engine paths resolved against the host file system without regard to case.
#include "stx/host_path.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(HostPath, ResolvesEachComponentWithoutRegardToCase) {
    test::ScopedTempFolder folder;
    std::filesystem::create_directories("Data/Maps");
    test::WriteFile("Data/Maps/One.map", "");
    struct Row {
        const char* engine;
        const char* host;
    };
    // Backslashes turn into slashes and doubled separators into one, while "." and ".." and a
    // separator at the end stay as written. Once a component is not found, the rest is passed on
    // unchanged: "data/missing/file.txt" still gets its "Data" corrected.
    const Row cases[] = {
        {"Data/Maps/One.map", "Data/Maps/One.map"},
        {"data\\maps\\one.MAP", "Data/Maps/One.map"},
        {"DATA//MAPS/./one.map", "Data/Maps/./One.map"},
        {"data/missing/file.txt", "Data/missing/file.txt"},
        {"data\\maps\\", "Data/Maps/"},
        {"data/../DATA/maps", "Data/../Data/Maps"},
        {"", ""},
    };
    for (const Row& row : cases)
        EXPECT_EQ(stx::host_path(row.engine), row.host) << row.engine;
    const std::string absolute = (folder.path() / "DATA/maps/ONE.map").string();
    EXPECT_EQ(stx::host_path(absolute), (folder.path() / "Data/Maps/One.map").string());
}

TEST(HostPath, PrefersTheExactNameAndThenTheSmallestMatch) {
    test::ScopedTempFolder folder;
    // The three names differ in case alone, so the test needs a file system that keeps them apart.
    for (const char* name : {"readme", "README", "ReadMe"})
        test::WriteFile(name, name);
    EXPECT_EQ(stx::host_path("ReadMe"), "ReadMe");
    // No file is spelled READme, so the smallest by byte value wins: "README" comes before
    // "ReadMe" because 'E' is 0x45 and 'e' is 0x65.
    EXPECT_EQ(stx::host_path("READme"), "README");
}

TEST(EqualsIgnoringCase, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(stx::equals_ignoring_case("AbC", "aBc"));
    // These are the UTF-8 bytes of Ä and ä, which differ in case but lie outside ASCII.
    EXPECT_FALSE(stx::equals_ignoring_case("\xC3\x84", "\xC3\xA4"));
    EXPECT_FALSE(stx::equals_ignoring_case("ab", "abc"));
}

} // namespace
