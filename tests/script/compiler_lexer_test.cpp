// Tests of the lexer: every token kind, numerals, strings and escapes, long strings and comments,
// and the lexical errors.
#include "compiler_test_support.h"
#include "script/string.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Runs the lexer by itself and compares the tokens it yields with lists written by hand. Scan
// turns a text into ScannedToken values, whose equality and stream operators let gtest compare
// whole lists and print the differences. The numeral test reads the lexer's number directly,
// because it compares bits rather than printed digits. Lexical errors and line counts are checked
// through a full compile, where the message carries the line and the text read.
struct ScannedToken {
    // Holds either a LuaToken constant or, for a token of one character, the character's own code.
    // Bytes above 127 count as unsigned, so the byte \xc3 gives 0xc3 and not a negative number.
    int token;
    std::string text; // a name's or string's text, a number printed with %g
    // Compares the token and its text, so two numbers are equal here when their printed digits
    // are.
    bool operator==(const ScannedToken&) const = default;
};

// gtest uses this operator to print tokens when a comparison fails; without it the tokens would
// not be shown in readable form.
std::ostream& operator<<(std::ostream& out, const ScannedToken& t) {
    return out << "{" << t.token << ", \"" << t.text << "\"}";
}

std::vector<ScannedToken> Scan(LuaGlobalState& global, const std::string& text) {
    LuaLexer lexer(global, text.data(), text.size(), "test");
    // Start comes before the first Next, both here and in the numeral test below.
    lexer.Start();
    std::vector<ScannedToken> tokens;
    // The end token stops the loop and is not stored, so a text of nothing but spaces and comments
    // gives an empty list.
    for (lexer.Next(); lexer.current.token != LuaTokenEos; lexer.Next()) {
        ScannedToken t{lexer.current.token, ""};
        if (t.token == LuaTokenName || t.token == LuaTokenString) {
            const LuaString* s = global.String(lexer.current.string);
            // The length is passed because a Lua string may contain zero bytes, as the one with
            // the \0 escape does; copying up to the first zero would cut it short.
            t.text.assign(s->Text(), s->length);
        } else if (t.token == LuaTokenNumber) {
            char buffer[64];
            // Nine significant digits are enough to tell any two floats apart. They also show the
            // rounding: 3.1416 is stored as the nearest float and prints as 3.14159989.
            std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(lexer.current.number));
            t.text = buffer;
        }
        tokens.push_back(t);
    }
    return tokens;
}

class CompilerLexer : public ::testing::Test {
protected:
    test::OpenedState opened;
    LuaGlobalState& global() { return opened.global(); }
};

TEST_F(CompilerLexer, ReservedWordsAreTheirTokensInOrder) {
    // The words must stand in the same order as their token constants, which follow one another
    // from LuaTokenAnd. A new reserved word needs its place in this text and a higher count in the
    // two checks below.
    auto tokens =
        Scan(global(), "and break do else elseif end false for function if in local var keep nil not "
                       "or repeat return then true until while");
    // ASSERT stops the test here if the count is wrong, since the loop reads elements 0 to 22.
    ASSERT_EQ(tokens.size(), 23u);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(tokens[i].token, LuaTokenAnd + i) << i;
}

TEST_F(CompilerLexer, EveryTokenKind) {
    struct Case {
        const char* text;
        std::vector<ScannedToken> expected;
    };
    // The longest token wins, so "..." is one token and not a ".." followed by a dot. There are no
    // hexadecimal numerals: 0x10 is the number 0 and the name x10. A numeric escape takes up to
    // three decimal digits, so \0677 is character 67, "C", followed by the digit 7. The expected
    // string is written in two pieces to keep C++ from reading that 7 into \x43. Long brackets
    // nest, and 1e39 exceeds the range of a float and becomes infinity.
    const Case cases[] = {
        {"name _x9 A_b", {{LuaTokenName, "name"}, {LuaTokenName, "_x9"}, {LuaTokenName, "A_b"}}},
        {"Var KEEP keeps", {{LuaTokenName, "Var"}, {LuaTokenName, "KEEP"}, {LuaTokenName, "keeps"}}},
        {".. ... . ..", {{LuaTokenConcat, ""}, {LuaTokenDots, ""}, {'.', ""}, {LuaTokenConcat, ""}}},
        {"== >= <= ~= != = < > ~ !",
         {{LuaTokenEq, ""},
          {LuaTokenGe, ""},
          {LuaTokenLe, ""},
          {LuaTokenNe, ""},
          {LuaTokenNe, ""},
          {'=', ""},
          {'<', ""},
          {'>', ""},
          {'~', ""},
          {'~', ""}}},
        {"+-*/^(){}[];:,#%",
         {{'+', ""},
          {'-', ""},
          {'*', ""},
          {'/', ""},
          {'^', ""},
          {'(', ""},
          {')', ""},
          {'{', ""},
          {'}', ""},
          {'[', ""},
          {']', ""},
          {';', ""},
          {':', ""},
          {',', ""},
          {'#', ""},
          {'%', ""}}},
        {"a!=b", {{LuaTokenName, "a"}, {LuaTokenNe, ""}, {LuaTokenName, "b"}}},
        {"3 3.0 3.1416 314.16e-2 0.31416E1 .5 5. 1e+2 007",
         {{LuaTokenNumber, "3"},
          {LuaTokenNumber, "3"},
          {LuaTokenNumber, "3.14159989"},
          {LuaTokenNumber, "3.14159989"},
          {LuaTokenNumber, "3.14159989"},
          {LuaTokenNumber, "0.5"},
          {LuaTokenNumber, "5"},
          {LuaTokenNumber, "100"},
          {LuaTokenNumber, "7"}}},
        {"0x10 3x",
         {{LuaTokenNumber, "0"}, {LuaTokenName, "x10"}, {LuaTokenNumber, "3"}, {LuaTokenName, "x"}}},
        {"1e39", {{LuaTokenNumber, "inf"}}},
        {"'single' \"double\" ''",
         {{LuaTokenString, "single"}, {LuaTokenString, "double"}, {LuaTokenString, ""}}},
        {R"('\a\b\f\n\r\t\v\\\"\'\q')", {{LuaTokenString, "\a\b\f\n\r\t\v\\\"'q"}}},
        {R"("\65\066\0677\0\255")",
         {{LuaTokenString, std::string("AB\x43"
                                       "7") +
                               std::string(1, '\0') + "\xff"}}},
        {"'line\\\nnext'", {{LuaTokenString, "line\nnext"}}},
        {"[[long]] [[\nfirst newline dropped]] [[a[[b]]c]]",
         {{LuaTokenString, "long"}, {LuaTokenString, "first newline dropped"}, {LuaTokenString, "a[[b]]c"}}},
        {"[[x\n\ny]]", {{LuaTokenString, "x\n\ny"}}},
        {"a -- comment\nb", {{LuaTokenName, "a"}, {LuaTokenName, "b"}}},
        {"a --[[ long\ncomment ]] b", {{LuaTokenName, "a"}, {LuaTokenName, "b"}}},
        {"a --[ short\nb", {{LuaTokenName, "a"}, {LuaTokenName, "b"}}},
        {"a - -b", {{LuaTokenName, "a"}, {'-', ""}, {'-', ""}, {LuaTokenName, "b"}}},
        {"\t a\r\n\v\fb ", {{LuaTokenName, "a"}, {LuaTokenName, "b"}}},
        {"\xc3\xa9", {{0xc3, ""}, {0xa9, ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(global(), c.text), c.expected) << c.text;
}

// Whole numerals are summed digit by digit up to 15 digits and converted as text beyond: either way
// the token holds the float the text conversion gives, including where a float must round.
TEST_F(CompilerLexer, WholeNumeralsMatchTheTextConversion) {
    // From 2^24 on, a float cannot hold every whole number: 16777217 lies halfway between 16777216
    // and 16777218, and 16777219 halfway between 16777218 and 16777220. The numeral
    // 999999999999999 is the largest with 15 digits, and 1000000000000000 the first with 16.
    // Leading zeros make the numeral ending in 123 longer than 15 digits although its value is
    // small.
    const char* numerals[] = {"0",
                              "007",
                              "9",
                              "16777216",
                              "16777217",
                              "16777219",
                              "33554435",
                              "4294967297",
                              "123456789012345",
                              "999999999999999",
                              "9007199254740993",
                              "1000000000000000",
                              "340282356779733661637539395458142568448",
                              "000000000000000000123",
                              "18446744073709551617"};
    for (const char* numeral : numerals) {
        float expected = 0.0f;
        // The text conversion supplies the expected value, so the test checks that the two ways
        // agree and holds no rounded results of its own.
        ASSERT_TRUE(LuaTextToNumber(numeral, expected)) << numeral;
        LuaLexer lexer(global(), numeral, std::strlen(numeral), "test");
        lexer.Start();
        lexer.Next();
        ASSERT_EQ(lexer.current.token, LuaTokenNumber) << numeral;
        // Comparing the bits demands the very same float, with no tolerance for a last digit that
        // was rounded differently.
        EXPECT_EQ(std::bit_cast<uint32_t>(lexer.current.number), std::bit_cast<uint32_t>(expected))
            << numeral;
    }
}

TEST_F(CompilerLexer, LexicalErrorsNameTheTextRead) {
    using test::ErrorText;
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"x = 'abc", ErrorText(1, "unfinished string", "<eof>")},
        {"x = \"ab\ncd\"", ErrorText(1, "unfinished string", "\"ab")},
        {"x = 'ab\\", ErrorText(1, "unfinished string", "<eof>")},
        {"x = '\\256'", ErrorText(1, "escape sequence too large", "'")},
        {"x = 'a\\9999'", ErrorText(1, "escape sequence too large", "'a")},
        {"x = [[abc\n", ErrorText(2, "unfinished long string", "<eof>")},
        {"x = [[a [[b]]", ErrorText(1, "unfinished long string", "<eof>")},
        {"--[[abc", ErrorText(1, "unfinished long comment", "<eof>")},
        {"x = 1..2", ErrorText(1, "ambiguous syntax (decimal point x string concatenation)", "1..")},
        {"x = 1e", ErrorText(1, "malformed number", "1e")},
        {"x = 1e+", ErrorText(1, "malformed number", "1e+")},
        {"x = .5.", ErrorText(1, "malformed number", ".5.")},
        {"x = 1\x01", ErrorText(1, "invalid control char", "char(1)")},
        {"\n\nx = \x7f", ErrorText(3, "invalid control char", "char(127)")},
        {std::string("x = \0", 5).c_str(), ErrorText(1, "unexpected symbol", "<eof>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::CompileError(global(), c.text), c.expected) << c.text;
    // The explicit length of 5 keeps the zero byte in the source. The lexer must report it as a
    // control character and not take it for the end of the text.
    EXPECT_EQ(test::CompileError(global(), std::string("x = \0", 5)),
              ErrorText(1, "invalid control char", "char(0)"));
}

TEST_F(CompilerLexer, LinesAreCountedAcrossStringsAndComments) {
    // The count starts at 1. The comment adds two lines, the long string one and the escaped
    // newline in the quoted string one, which gives 5. The lone y begins a new statement that ends
    // without its "=".
    EXPECT_EQ(test::CompileError(global(), "--[[\n\n]] x = [[\n]] .. 'a\\\nb' y"),
              test::ErrorText(5, "'=' expected", "<eof>"));
}

} // namespace
