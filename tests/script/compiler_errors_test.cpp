// Tests of the compile errors: every syntax message, the keep and compound-assignment rules, every
// limit of the compiler, and bad input that must end in a compile error rather than a crash.
#include "compiler_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using test::ErrorText;

// Compiles small chunks of source and compares the whole result text with an expected string,
// where "<compiled>" stands for success. Most tests are tables of source and expected result, run
// through Error in one opened state. Repeat and Numbered build sources of an exact size, so that a
// limit can be checked at the last size that compiles and at the first that fails. The last test
// feeds seeded random text to the compiler instead and checks only how each error message begins.
class CompilerErrors : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so tests do not share this state, but the rows of
    // one table do: a row that fails to compile must leave the state usable for the next row.
    test::OpenedState opened;
    // Gives the message of the compile error, or "<compiled>" when there is none, so accepted and
    // rejected sources can sit in the same table.
    std::string Error(const std::string& text) { return test::CompileError(opened.global(), text); }
};

// The separator goes only between pieces: Repeat("1", 3, ",") gives "1,1,1", and a count of 0
// gives an empty string.
std::string Repeat(const std::string& piece, int count, const std::string& separator = "") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? separator : "") + piece;
    return text;
}

// Numbers start at 0, so Numbered("a", 3, ",") gives "a0,a1,a2" and the last name carries count -
// 1. The names are distinct, and a message that quotes one tells how far the compiler got: k256 is
// the 257th name.
std::string Numbered(const std::string& prefix, int count, const std::string& separator) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? separator : "") + prefix + std::to_string(i);
    return text;
}

TEST_F(CompilerErrors, SyntaxMessages) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"x = = 1", ErrorText(1, "unexpected symbol", "=")},
        {"f(", ErrorText(1, "unexpected symbol", "<eof>")},
        {"!a", ErrorText(1, "unexpected symbol", "~")},
        {"x", ErrorText(1, "'=' expected", "<eof>")},
        {"x y", ErrorText(1, "'=' expected", "y")},
        {"local 1", ErrorText(1, "<name> expected", "1")},
        {"x = a.'b'", ErrorText(1, "<name> expected", "'b'")},
        {"f\n(1)", ErrorText(2, "ambiguous syntax (function call x new statement)", "(")},
        {"for x do end", ErrorText(1, "`=' or `in' expected", "do")},
        {"function f(1) end", ErrorText(1, "<name> or `...' expected", "1")},
        {"function f(..., a) end", ErrorText(1, "')' expected", ",")},
        {"x = a:b", ErrorText(1, "function arguments expected", "<eof>")},
        {"break", ErrorText(1, "no loop to break", "<eof>")},
        {"do break end", ErrorText(1, "no loop to break", "end")},
        {"return 1 x = 2", ErrorText(1, "<eof> expected", "x")},
        {"end", ErrorText(1, "<eof> expected", "end")},
        {"if x then", ErrorText(1, "'end' expected", "<eof>")},
        {"if x then\n\n", ErrorText(3, "'end' expected (to close 'if' at line 1)", "<eof>")},
        {"while x do\n", ErrorText(2, "'end' expected (to close 'while' at line 1)", "<eof>")},
        {"repeat\nx = 1", ErrorText(2, "'until' expected (to close 'repeat' at line 1)", "<eof>")},
        {"x = {\n1", ErrorText(2, "'}' expected (to close '{' at line 1)", "<eof>")},
        {"x = (1\n", ErrorText(2, "')' expected (to close '(' at line 1)", "<eof>")},
        {"x = t[1", ErrorText(1, "']' expected", "<eof>")},
        {"if x y", ErrorText(1, "'then' expected", "y")},
        {"f() = 1", ErrorText(1, "unexpected symbol", "=")},
        {"(a) = 1", ErrorText(1, "syntax error", "=")},
        {"x = 1 .. 'a' 2", ErrorText(1, "unexpected symbol", "2")},
        {"x = ...", ErrorText(1, "unexpected symbol", "...")},
        {"x = 'a' 'b'", ErrorText(1, "unexpected symbol", "'b'")},
        {"x = 12 13", ErrorText(1, "unexpected symbol", "13")},
        // Compound assignment takes one target and one expression.
        {"a, b += 1", ErrorText(1, "syntax error", "+")},
        {"a += 1, 2", ErrorText(1, "syntax error", ",")},
        {"f() += 1", ErrorText(1, "unexpected symbol", "+")},
        {"a + 1", ErrorText(1, "'=' expected", "+")},
        // keep
        {"function f() keep x = -1 end",
         ErrorText(1, "'keep' variables can only be initialized to constant values", "-")},
        {"function f() keep x = y end",
         ErrorText(1, "'keep' variables can only be initialized to constant values", "y")},
        {"function f() keep a, b = 1, 2, 3 end", ErrorText(1, "more intializers then 'keep' variables", "3")},
        {"function f() keep a; keep a end", ErrorText(1, "'keep' variable of this name already exists", "a")},
        {"function f() keep a, a end", ErrorText(1, "'keep' variable of this name already exists", "a")},
        {"function f() keep 1 end", ErrorText(1, "<name> expected", "1")},
        {"keep x = 1", ErrorText(1, "'keep' variables are only allowed inside functions", "keep")},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // source tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(Error(c.text), c.expected) << c.text;
}

TEST_F(CompilerErrors, KeepRulesThatCompile) {
    // Missing initialisers leave nil; keep variables are visible after their declaration in every block.
    EXPECT_EQ(Error("function f() keep a, b = 1; if a then b = 2 end end"), "<compiled>");
    // Strings, true, false and nil count as constants here. The minus of -1 does not, as it is an
    // operator before the number, which is why SyntaxMessages expects an error at "-".
    EXPECT_EQ(Error("function f() keep s, t, n, z = 'x', true, false, nil end"), "<compiled>");
    EXPECT_EQ(Error("function f() do keep k end; k = 1 end"), "<compiled>");
    EXPECT_EQ(Error("var function f() end; var a = 1"), "<compiled>");
}

TEST_F(CompilerErrors, LimitMessages) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The names a0 to a200, one more than the limit. The error is near <eof> because the last name
    // has already been read when the limit is reported.
    const std::string body201 = "local " + Numbered("a", 201, ",");
    // Only upvalues that are used count: both functions see 33 locals, and the one that reads 32
    // compiles. A method has the hidden parameter self, so t:f fails with 100 written parameters
    // where f accepts them. In the "if" rows each y=1 compiles to LOADK and SETGLOBAL, so the jump
    // over the branch spans 131070 instructions for 65535 statements and 131072 for 65536.
    const Case cases[] = {
        {"local " + Numbered("a", 200, ","), "<compiled>"},
        {body201, ErrorText(1, "too many local variables (limit=200)", "<eof>")},
        {"local " + Numbered("a", 33, ",") + "\nfunction f() return " + Numbered("a", 32, "+") + " end",
         "<compiled>"},
        {"local " + Numbered("a", 33, ",") + "\nfunction f() return " + Numbered("a", 33, "+") + " end",
         ErrorText(2, "too many upvalues (limit=32)", "end")},
        {"function f(" + Numbered("p", 100, ",") + ") end", "<compiled>"},
        {"function f(" + Numbered("p", 101, ",") + ") end",
         ErrorText(1, "too many parameters (limit=100)", ")")},
        {"function t:f(" + Numbered("p", 100, ",") + ") end",
         ErrorText(1, "too many parameters (limit=100)", ")")},
        {"x = " + Repeat("(", 198) + "1" + Repeat(")", 198), "<compiled>"},
        {"x = " + Repeat("(", 199) + "1" + Repeat(")", 199), ErrorText(1, "too many syntax levels", "1")},
        {Repeat("do ", 250) + Repeat("end ", 250), ErrorText(1, "too many syntax levels", "do")},
        {"x = " + Repeat("- ", 300) + "1", ErrorText(1, "too many syntax levels", "-")},
        {"f(" + Repeat("1", 248, ",") + ")", "<compiled>"},
        {"f(" + Repeat("1", 249, ",") + ")", ErrorText(1, "function or expression too complex", "<eof>")},
        {Numbered("a", 260, ",") + " = 1", ErrorText(1, "function or expression too complex", "a250")},
        {"while " + Numbered("a", 33, " and ") + " do end", "<compiled>"},
        {"while " + Numbered("a", 34, " and ") + " do end",
         ErrorText(1, "`while' condition too complex", "do")},
        {"function f() keep " + Numbered("k", 256, ",") + " end", "<compiled>"},
        {"function f() keep " + Numbered("k", 257, ",") + " end",
         ErrorText(1, "too many keep variables (limit=256)", "k256")},
        {"if x then " + Repeat("y=1", 65535, " ") + " end", "<compiled>"},
        {"if x then " + Repeat("y=1", 65536, " ") + " end",
         ErrorText(1, "control structure too long", "<eof>")},
    };
    // Some of these sources run to more than 260,000 characters, so a failure prints only the
    // first 60.
    for (const Case& c : cases)
        EXPECT_EQ(Error(c.text), c.expected) << c.text.substr(0, 60);
}

TEST_F(CompilerErrors, ConstructorItemLimit) {
    // The last size that compiles is one above the number quoted in the message. The 262145th item
    // is refused, and only after it has been read, hence the error near the closing brace.
    EXPECT_EQ(Error("t = {" + Repeat("1", 262144, ",") + "}"), "<compiled>");
    EXPECT_EQ(Error("t = {" + Repeat("1", 262145, ",") + "}"),
              ErrorText(1, "too many items in a constructor (limit=262143)", "}"));
}

TEST_F(CompilerErrors, ConstantTableOverflowIsAnInternalError) {
    std::string text;
    // Gives 262144 different numbers, and the name x takes one more constant. All of them are
    // below 2^24, where a float holds whole numbers exactly, so no two fall together into one
    // constant.
    for (int i = 0; i <= 262143; ++i)
        text += "x=" + std::to_string(i) + "\n";
    // This message has no "Compile Error on line" prefix, unlike the syntax and limit errors
    // above, so the full text is written out with its line ending.
    EXPECT_EQ(Error(text), "Lua Internal Error constant table overflow\r\n");
}

TEST_F(CompilerErrors, BadInputEndsInACompileErrorOrAFunction) {
    // Seeded random text over the language's own characters and raw bytes: never a crash.
    const std::string alphabet =
        "local function end if then else keep var += -= ( ) [ ] { } , ; . .. ... = == != "
        "~= < > \" ' [[ ]] -- \\ 1 2.5e3 x y #define #include\n\t\x01\xff";
    // The standard fixes the output of mt19937 for a given seed, and the code takes plain
    // remainders instead of a library distribution, so a failing round can be repeated on another
    // platform.
    std::mt19937 random(12345);
    int compiled = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i) {
            // About one character in four is an arbitrary byte, zero included. The others are
            // single characters of the alphabet, not whole words, so keywords arise only by
            // chance.
            if (random() % 4 == 0)
                text.push_back(static_cast<char>(random() % 256));
            else
                text.push_back(alphabet[random() % alphabet.size()]);
        }
        std::string error;
        // rfind from position 0 can match only at the very start, so an error of another kind,
        // such as the internal one above, fails the test.
        if (test::TryCompile(opened.global(), text, &error))
            ++compiled;
        else
            EXPECT_EQ(error.rfind("Compile Error on line ", 0), 0u) << error;
    }
    // Without this the test would also pass if every round were rejected.
    EXPECT_GT(compiled, 0);
}

} // namespace
