// Tests of the preprocessor: #include through the global state's file opener, #define, #once,
// #pushfilename and #popfilename, and every directive error.
#include "compiler_test_support.h"

#include <gtest/gtest.h>

namespace {

using test::ErrorText;

// Compiles chunks whose directives read from files held in memory, so that no test touches the
// disk. A test adds its files by full path and then checks the error text through Error, the
// generated instructions through Code, or the list of files opened. Directives are not recognised
// on the first line of a file, which is why most sources begin with a newline or an ordinary first
// line. Comparing the instructions of two sources shows that a macro or an include gave the same
// program as the text written out.
class CompilerPreprocessor : public ::testing::Test {
protected:
    test::OpenedState opened;
    // Built from the global state of opened, so it must be declared after it: members are
    // constructed in order of declaration and destroyed in reverse.
    test::MemoryFiles files{opened.global()};
    std::string Error(const std::string& text) { return test::CompileError(opened.global(), text); }
    // If the compile fails, the result is a list holding only the error, so a failed comparison
    // prints the message instead of an empty list.
    std::vector<std::string> Code(const std::string& text) {
        std::string error;
        LuaProto* proto = test::TryCompile(opened.global(), text, &error);
        if (!proto) return {error};
        return test::Disassemble(*proto);
    }
};

TEST_F(CompilerPreprocessor, IncludePathsResolveAgainstTheStreamDirectory) {
    // The same quoted name leads to two files: inside a.fus it means Resource/Scripts/util.fus,
    // and in the main chunk it means util.fus. A path in angle brackets is taken as written.
    files.Add("Resource/Scripts/a.fus", "x = 1\n#include \"util.fus\"\n");
    files.Add("Resource/Scripts/util.fus", "y = 2");
    files.Add("util.fus", "z = 3");
    files.Add("Resource/x.fus", "w = 4");
    EXPECT_EQ(Error("-- first line\n#include <Resource/Scripts/a.fus>\n#include \"util.fus\"\n"
                    "#include <Resource/x.fus>"),
              "<compiled>");
    // The order matters too: the file included by a.fus is opened before the main chunk's next
    // include.
    EXPECT_EQ(test::MemoryFiles::opened(),
              (std::vector<std::string>{"Resource/Scripts/a.fus", "Resource/Scripts/util.fus", "util.fus",
                                        "Resource/x.fus"}));
}

TEST_F(CompilerPreprocessor, QuotedIncludesOfTheMainChunkStartAtTheIncludeBaseDirectory) {
    // Must be set before the compile. The directory then follows the file being read: x.fus is
    // found in Base/, its "sub/y.fus" in Base/sub/, and the "z.fus" named there in Base/sub/ as
    // well.
    opened.global().includeBaseDirectory = "Base/";
    files.Add("Base/x.fus", "\n#include \"sub/y.fus\"");
    files.Add("Base/sub/y.fus", "\n#include \"z.fus\"");
    files.Add("Base/sub/z.fus", "z = 1");
    EXPECT_EQ(Error("\n#include \"x.fus\""), "<compiled>");
    EXPECT_EQ(test::MemoryFiles::opened(),
              (std::vector<std::string>{"Base/x.fus", "Base/sub/y.fus", "Base/sub/z.fus"}));
}

TEST_F(CompilerPreprocessor, IncludedTextIsReadInPlace) {
    files.Add("inc.fus", "b = 2");
    // The constant indexes run on from 0 to 5 across the include, so the three assignments belong
    // to one function with one constant table.
    EXPECT_EQ(Code("a = 1\n#include <inc.fus>\nc = 3"),
              (std::vector<std::string>{"LOADK 0 1", "SETGLOBAL 0 0", "LOADK 0 3", "SETGLOBAL 0 2",
                                        "LOADK 0 5", "SETGLOBAL 0 4", "RETURN 0 1 0"}));
    // The text after the closing delimiter is read after the included file.
    files.Add("part.fus", "x = ");
    // A statement may begin in the included file and end in the including one: "x = " is completed
    // by the 7 after the bracket.
    EXPECT_EQ(Code("\n#include <part.fus> 7"),
              (std::vector<std::string>{"LOADK 0 1", "SETGLOBAL 0 0", "RETURN 0 1 0"}));
}

TEST_F(CompilerPreprocessor, OnceReadsAFileOnlyOnce) {
    files.Add("lib.fus", "\n#once\nlibrary = 1");
    // With no base directory set, the quoted form in the main chunk leads to the same path as the
    // bracketed one, so the third include is skipped like the second.
    EXPECT_EQ(Code("\n#include <lib.fus>\n#include <lib.fus>\n#include \"lib.fus\""),
              (std::vector<std::string>{"LOADK 0 1", "SETGLOBAL 0 0", "RETURN 0 1 0"}));
    // A skipped include does not even open the file again.
    EXPECT_EQ(test::MemoryFiles::opened().size(), 1u);
}

TEST_F(CompilerPreprocessor, DefineReplacesNamesWithText) {
    EXPECT_EQ(Code("\n#define LIMIT 10\nx = LIMIT"),
              (std::vector<std::string>{"LOADK 0 1", "SETGLOBAL 0 0", "RETURN 0 1 0"}));
    // The macro stands for its text, not for a value: SUM * 2 becomes a + b * 2, where only b is
    // multiplied.
    EXPECT_EQ(Code("\n#define SUM a + b\nx = SUM * 2"), Code("x = a + b * 2"));
    // A later #define replaces the earlier one; reserved words are not protected.
    EXPECT_EQ(Code("\n#define V 1\n#define V 2\n#define local x =\nlocal V"), Code("x = 2"));
    // The name is followed by the character after it: "LIMITED" is another name.
    EXPECT_EQ(Code("\n#define LIMIT 10\nx = LIMITED"), Code("x = LIMITED"));
}

TEST_F(CompilerPreprocessor, FileNameOverridesRenameAndRenumberLines) {
    EXPECT_EQ(Error("x = 1\n#pushfilename Gen\ny = = 2"), ErrorText(1, "unexpected symbol", "=", "Gen"));
    EXPECT_EQ(Error("x = 1\n#pushfilename Gen\n\n\ny = = 2"), ErrorText(3, "unexpected symbol", "=", "Gen"));
    EXPECT_EQ(Error("x = 1\n#pushfilename Gen\ny = 2\n#popfilename\nz = = 3"),
              ErrorText(6, "unexpected symbol", "=")); // the line before the override, plus its lines + 1
}

TEST_F(CompilerPreprocessor, ErrorsInIncludedFilesNameThatFile) {
    files.Add("bad.fus", "\n\nx = = 1");
    EXPECT_EQ(Error("\n#include <bad.fus>"), ErrorText(3, "unexpected symbol", "=", "bad.fus"));
    files.Add("open.fus", "x = (1");
    EXPECT_EQ(Error("\n#include <open.fus>\n+ 2"),
              ErrorText(3, "')' expected (to close '(' at line 1 in file open.fus)", "<eof>"));
}

TEST_F(CompilerPreprocessor, DirectiveErrors) {
    // These files include themselves directly or in a circle. Through a.fus and b.fus the odd
    // depths are a.fus and the even ones b.fus, so the file at depth 200, which asks for one more,
    // is b.fus.
    files.Add("self.fus", "\n#include <self.fus>");
    files.Add("a.fus", "\n#include <b.fus>");
    files.Add("b.fus", "\n#include <a.fus>");
    struct Case {
        std::string text;
        std::string expected;
    };
    // A macro that names itself first nests deeper at each step, while one that names itself after
    // a finished statement reaches the limit on the total number of expansions. With the long
    // comment each expansion adds 1013 bytes, so the byte limit comes first, after about 66,000
    // expansions.
    const Case cases[] = {
        {"\n#include <>", ErrorText(2, "Expected '>' to end Include", "#include")},
        {"\n#include \"a.fus", ErrorText(2, "Expected '\"' to end Include", "#include")},
        {"\n#include <a.fus\"\n", ErrorText(2, "Expected '>' to end Include", "#include")},
        {"\n#include a.fus", ErrorText(2, "Include must use <> or \"\"", "#include")},
        {"\n#include <missing.fus>", ErrorText(2, "Couldn't open included file", "#include")},
        {"\n#foo", ErrorText(2, "Invalide Preprocessor Directive", "foo")},
        {"\n#", ErrorText(2, "Invalide Preprocessor Directive", "")},
        {"\n#include<a.fus>", ErrorText(2, "Invalide Preprocessor Directive", "include")},
        {"\n#define\n", ErrorText(2, "Invalide Preprocessor Directive", "define")},
        {"\n#popfilename", ErrorText(2, "No file name override to pop", "#popfilename")},
        {"\n#include <self.fus>",
         ErrorText(2, "too many nested includes (limit=200)", "#include", "self.fus")},
        {"\n#include <a.fus>", ErrorText(2, "too many nested includes (limit=200)", "#include", "b.fus")},
        {"\n#define A A\nA", ErrorText(3, "too many nested macro expansions (limit=200)", "A")},
        {"\n#define A --[[ ]] A\nA", ErrorText(3, "too many nested macro expansions (limit=200)", "A")},
        {"\n#define A a = 1 A\nA", ErrorText(3, "too many macro expansions (limit=100000)", "A")},
        {"\n#define A a = 1 --[[" + std::string(1000, '-') + "]]A\nA",
         ErrorText(3, "macro expansions too long (limit=67108864 bytes)", "A")},
        {"\n#define A A x\nA", ErrorText(3, "too many nested macro expansions (limit=200)", "A")},
        {"\n#define A (A\nx = A", ErrorText(3, "too many syntax levels", "(")},
        // On a file's first line '#' is an ordinary character.
        {"#include <a.fus>", ErrorText(1, "unexpected symbol", "#")},
        {"x = 1 #once", ErrorText(1, "unexpected symbol", "#")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Error(c.text), c.expected) << c.text;
}

TEST_F(CompilerPreprocessor, IncludesThatFanOutStopAtTheFileLimit) {
    for (int i = 0; i < 20; ++i) // each file includes the next twice: 2^20 inclusions
        files.Add("fan" + std::to_string(i) + ".fus", "\n#include <fan" + std::to_string(i + 1) +
                                                          ".fus>\n#include <fan" + std::to_string(i + 1) +
                                                          ".fus>");
    // The empty last file ends the chain at a depth of 21, well under the nesting limit of 200, so
    // only the limit on the total can stop this.
    files.Add("fan20.fus", "");
    std::string error = Error("\n#include <fan0.fus>");
    // Searches for the end of the message only, which leaves open the file and line at which the
    // limit is reached.
    EXPECT_NE(error.find(", too many included files (limit=10000) near '#include'"), std::string::npos)
        << error;
    // Exactly the limit: the include that exceeds it is refused before its file is opened.
    EXPECT_EQ(test::MemoryFiles::opened().size(), 10000u);
}

} // namespace
