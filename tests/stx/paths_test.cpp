// Path text helpers: extensions, stems, folders, the absolute-path test and normalisation.
#include "stx/paths.h"

#include <gtest/gtest.h>

namespace {

// Checks the path helpers, which work on the text alone: taking or replacing an extension, stem or
// folder, recognising absolute paths, and resolving dots. Helpers with a single input share this
// row type, while replace_extension, with two, brings its own. Both slash directions count as
// separators throughout, and normalising is also checked piece by piece through split_path and
// join_path.
struct TextCase {
    const char* input;
    const char* expected;
};

TEST(PathExtension, TakesTheLastDotAfterTheLastSeparator) {
    // The result includes its dot, so a name ending in a dot gives ".". A dot in a folder name
    // does not count: "a.b/c" has no extension.
    const TextCase cases[] = {{"a/b.txt", ".txt"},   {"a.b/c", ""},  {"c", ""},           {"a/b.", "."},
                              {"a\\b.c\\d.e", ".e"}, {"a.b\\c", ""}, {"x.tar.gz", ".gz"}, {"", ""}};
    for (const TextCase& row : cases)
        EXPECT_EQ(stx::path_extension(row.input), row.expected) << row.input;
}

TEST(ReplaceExtension, CutsTheExtensionAndAppends) {
    struct Row {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // The new extension is appended as it stands, so it must bring its own dot, and an empty one
    // just removes the old.
    const Row cases[] = {{"Art/Tree.dds", "", "Art/Tree"},
                         {"a.b/c", ".x", "a.b/c.x"},
                         {"map.txt", ".fus", "map.fus"},
                         {"name", ".dds", "name.dds"}};
    for (const Row& row : cases) {
        std::string path = row.path;
        stx::replace_extension(path, row.extension);
        EXPECT_EQ(path, row.expected) << row.path;
    }
}

TEST(PathStem, IsTheFileNameWithoutExtension) {
    // Only the last extension is cut, so "Map.One.txt" keeps "Map.One", while ".hidden" is all
    // extension and leaves an empty stem.
    const TextCase cases[] = {{"Levels\\Map.One.txt", "Map.One"},
                              {"a.b/c", "c"},
                              {".hidden", ""},
                              {"plain", "plain"},
                              {"dir/", ""}};
    for (const TextCase& row : cases)
        EXPECT_EQ(stx::path_stem(row.input), row.expected) << row.input;
}

TEST(ReplaceFolder, PutsTheFileNameBehindTheFolderText) {
    std::string path = "old\\place\\File.txt";
    // The folder text is put in front unchanged, so it has to end in its own separator.
    stx::replace_folder(path, "new/");
    EXPECT_EQ(path, "new/File.txt");
    path = "bare.txt";
    stx::replace_folder(path, "x/");
    EXPECT_EQ(path, "x/bare.txt");
}

TEST(IsAbsolutePath, NeedsLettersThenAColon) {
    // More than one letter may stand before the colon, so "abc:" counts as absolute.
    for (const char* yes : {"C:\\x", "abc:", "z:"})
        EXPECT_TRUE(stx::is_absolute_path(yes)) << yes;
    // A leading slash or a server path does not count as absolute here; callers with such paths
    // have to test for them separately.
    for (const char* no : {"1:x", ":x", "\\\\server\\x", "", "C", "a1:", "/abs"})
        EXPECT_FALSE(stx::is_absolute_path(no)) << no;
}

TEST(NormalizePath, ResolvesDotsAndLowerCasesFolders) {
    // Folders are lower-cased but the last piece keeps its case. A ".." removes the folder before
    // it but never the drive: in "C:\x\..\..\y" the first one removes x and the second stays
    // behind "c:". In "./A/.." both dot pieces survive because they are the first and the last.
    const TextCase cases[] = {
        {"Resource\\Scripts\\..\\Interface\\GameMain.fus", "resource/interface/GameMain.fus"},
        {"a//b/./c", "a/b/c"},
        {"C:\\x\\..\\..\\y", "c:/../y"},
        {"../x", "../x"},
        {"a/../../b", "../b"},
        {"dir/", "dir/"},
        {"File.TXT", "File.TXT"},
        {"./A/..", "./a/.."},
        {"/Root/File", "/root/File"},
        {"", ""},
    };
    for (const TextCase& row : cases) {
        std::string path = row.input;
        stx::normalize_path(path);
        EXPECT_EQ(path, row.expected) << row.input;
        // The form that returns a new string has to agree with the one that changes its argument.
        EXPECT_EQ(stx::normalized_path(row.input), row.expected) << row.input;
    }
}

TEST(SplitPath, KeepsTheFirstAndLastPiecesAsTheyStand) {
    // A leading separator gives an empty first piece and a trailing one an empty last piece, which
    // lets a later join put both back. Splitting already lower-cases the folders, whereas joining
    // changes no case.
    EXPECT_EQ(stx::split_path("\\A\\b"), (std::list<std::string>{"", "a", "b"}));
    EXPECT_EQ(stx::split_path("x/"), (std::list<std::string>{"x", ""}));
    EXPECT_EQ(stx::join_path({}), "");
    EXPECT_EQ(stx::join_path({"a", "B"}), "a/B");
}

} // namespace
