// The tokenizer: token kinds under its options, symbols, numbers, strings, lines and columns.
#include "stx/tokenizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kind = stx::tokenizer::token_kind;

// Feeds short texts to the tokenizer and compares the kind and text of what comes out with tables.
// These options are the default for tokens_of, which runs a tokenizer to the end of its text and
// collects the tokens. The first token is current as soon as the tokenizer is constructed, so
// loops look at the kind before they call next. The remaining tests hold a tokenizer directly to
// check positions, skipping and clamping, or catch the exception it throws.
stx::tokenizer::options markup_options() {
    stx::tokenizer::options o;
    o.symbols = {"<", "<!--", "<?"};
    o.negative_numbers = true;
    o.decimal_point = true;
    o.hex_numbers = true;
    return o;
}

// Kind and text are compared together, since the same characters can be a word under one set of
// options and a number or boolean under another.
struct Token {
    kind k;
    std::string text;
    bool operator==(const Token&) const = default;
};

// Lets a failed comparison print readable tokens instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Token& token) {
    return out << '{' << token.k << ", \"" << token.text << "\"}";
}

// The text is passed by value because the constructor takes a modifiable string and empties it.
std::vector<Token> tokens_of(std::string text, const stx::tokenizer::options& o = markup_options()) {
    stx::tokenizer t(o, "test", text, 0);
    std::vector<Token> found;
    for (; t.kind() != kind::end_of_text; t.next())
        found.push_back({t.kind(), t.token_text()});
    return found;
}

TEST(Tokenizer, TableOfTokenSequences) {
    struct Row {
        const char* text;
        std::vector<Token> expected;
    };
    // The longest listed symbol wins, and an unlisted character becomes a symbol of its own, so <!
    // falls apart into two. A minus belongs to a number only when digits follow directly, a number
    // takes one decimal point, and the hex prefix needs a small x. Exponents are not read, and
    // bytes above ASCII come out one by one.
    const Row cases[] = {
        {"<!-- x", {{kind::symbol, "<!--"}, {kind::word, "x"}}},
        {"<?", {{kind::symbol, "<?"}}},
        {"<!", {{kind::symbol, "<"}, {kind::symbol, "!"}}},
        {"-12.5.3", {{kind::real_number, "-12.5"}, {kind::symbol, "."}, {kind::integer_number, "3"}}},
        {"- 1", {{kind::symbol, "-"}, {kind::integer_number, "1"}}},
        {"0x1F", {{kind::hex_number, "0x1F"}}},
        {"-0x1f", {{kind::hex_number, "-0x1f"}}},
        {"0X1F", {{kind::integer_number, "0"}, {kind::word, "X1F"}}},
        {"1e5", {{kind::integer_number, "1"}, {kind::word, "e5"}}},
        {"true false", {{kind::word, "true"}, {kind::word, "false"}}},
        {"_a1 b_2", {{kind::word, "_a1"}, {kind::word, "b_2"}}},
        {"\xC3\xA4x", {{kind::symbol, "\xC3"}, {kind::symbol, "\xA4"}, {kind::word, "x"}}},
        {"\"a\"", {{kind::symbol, "\""}, {kind::word, "a"}, {kind::symbol, "\""}}},
        {"", {}},
        {" \t\r\n ", {}},
    };
    for (const Row& row : cases)
        EXPECT_EQ(tokens_of(row.text), row.expected) << '"' << row.text << '"';
}

TEST(Tokenizer, OptionsChangeWhatIsAWordOrABoolean) {
    stx::tokenizer::options o = markup_options();
    o.words_begin_with_letter = false;
    o.booleans = true;
    EXPECT_EQ(tokens_of("123 true false", o),
              (std::vector<Token>{{kind::word, "123"}, {kind::boolean, "true"}, {kind::boolean, "false"}}));
    // Digits alone count as a word under these options, but a leading minus still makes a number.
    EXPECT_EQ(tokens_of("-5", o), (std::vector<Token>{{kind::integer_number, "-5"}}));
    // With the defaults neither the minus nor the decimal point joins a number, so 1.5 becomes
    // three tokens.
    o = stx::tokenizer::options();
    EXPECT_EQ(tokens_of("-5 1.5", o), (std::vector<Token>{{kind::symbol, "-"},
                                                          {kind::integer_number, "5"},
                                                          {kind::integer_number, "1"},
                                                          {kind::symbol, "."},
                                                          {kind::integer_number, "5"}}));
    o.line_feed_tokens = true;
    // Two line feeds in a row give two tokens; they are not merged.
    EXPECT_EQ(tokens_of("a\n\nb", o),
              (std::vector<Token>{
                  {kind::word, "a"}, {kind::line_feed, "\n"}, {kind::line_feed, "\n"}, {kind::word, "b"}}));
    o.skip_white_space = false;
    // A blank that is no longer skipped comes out as an ordinary one-character symbol.
    EXPECT_EQ(tokens_of("a b", o),
              (std::vector<Token>{{kind::word, "a"}, {kind::symbol, " "}, {kind::word, "b"}}));
}

// Takes the character after the backslash from the tokenizer and returns its meaning: n becomes a
// line feed, and others, such as a quote, stand for themselves.
char backslash_escape(stx::tokenizer& t) {
    const int c = t.take_char();
    return c == 'n' ? '\n' : static_cast<char>(c);
}

TEST(Tokenizer, QuotedStrings) {
    stx::tokenizer::options o;
    o.double_quoted_strings = true;
    o.single_quoted_strings = true;
    // The handler is set for double quotes only, so a backslash between single quotes stays in the
    // text.
    o.double_quote_escape = backslash_escape;
    EXPECT_EQ(tokens_of("\"a b\" 'c\\d'", o), (std::vector<Token>{{kind::double_quoted_string, "a b"},
                                                                  {kind::single_quoted_string, "c\\d"}}));
    // The escaped quote is taken by the handler and therefore does not end the string.
    EXPECT_EQ(tokens_of("\"x\\n\\\"y\"", o), (std::vector<Token>{{kind::double_quoted_string, "x\n\"y"}}));
    EXPECT_EQ(tokens_of("''", o), (std::vector<Token>{{kind::single_quoted_string, ""}}));
}

// One failing text and its expected error. Lines and columns count from 1, and strings switches
// double-quoted strings on.
struct ErrorCase {
    const char* text;
    bool strings;
    const char* message;
    uint32_t line;
    uint32_t column;
};

TEST(Tokenizer, ErrorsPointAtTheFailingToken) {
    const ErrorCase cases[] = {
        {"0xG", false, "unexpected end of file expected hex digits", 1, 1},
        {"a 0x", false, "unexpected end of file expected hex digits", 1, 3},
        {"a\n  \"a b\n\"", true, "unexpected line break inside a string", 2, 3},
        {"\"abc", true, "unexpected end of file inside a string", 1, 1},
        {"x \"ab\\", true, "unexpected end of file inside a string", 1, 3},
    };
    for (const ErrorCase& row : cases) {
        stx::tokenizer::options o = markup_options();
        o.double_quoted_strings = row.strings;
        o.double_quote_escape = backslash_escape;
        try {
            tokens_of(row.text, o);
            // A text that raises no error is recorded here, and the loop goes on to the other
            // cases.
            ADD_FAILURE() << "no error for " << row.text;
        } catch (const stx::parsing_exception& e) {
            EXPECT_EQ(e.message(), row.message) << row.text;
            EXPECT_EQ(e.line, row.line) << row.text;
            EXPECT_EQ(e.column, row.column) << row.text;
            EXPECT_EQ(e.source, "test");
        }
    }
}

TEST(Tokenizer, CountsLinesAndColumns) {
    std::string text = "a\n\n  b";
    stx::tokenizer t(markup_options(), "lines", text, 0);
    EXPECT_TRUE(text.empty()) << "the text is taken over";
    EXPECT_EQ(t.line(), 1u);
    t.next();
    EXPECT_TRUE(t.token_is("b"));
    EXPECT_EQ(t.line(), 3u);
    EXPECT_TRUE(t.line_feed_seen());
    const stx::parsing_exception e = t.error_here();
    EXPECT_EQ(e.line, 3u);
    EXPECT_EQ(e.column, 3u);
    EXPECT_EQ(e.message(), "");
    t.next();
    EXPECT_EQ(t.kind(), kind::end_of_text);
    // Calling next at the end is allowed and stays at the end.
    t.next();
    EXPECT_EQ(t.kind(), kind::end_of_text);
}

TEST(Tokenizer, SkipPastAndMoveTo) {
    std::string text = "<!-- one\ntwo --> x";
    stx::tokenizer t(markup_options(), "skip", text, 0);
    ASSERT_TRUE(t.token_is("<!--"));
    // This points into the tokenizer's own buffer, and it is still compared and read after the
    // skip.
    const char* contentBegin = t.token_end();
    ASSERT_TRUE(t.skip_past("-->"));
    // After a successful skip the current token is the closing mark itself, so the skipped content
    // lies between the end of the old token and the beginning of the new one.
    EXPECT_EQ(std::string(contentBegin, t.token_begin()), " one\ntwo ");
    EXPECT_EQ(t.previous_end(), contentBegin);
    EXPECT_EQ(t.line(), 2u);
    // Four characters of the second line precede the closing mark, so the skip keeps lines and
    // columns up to date.
    EXPECT_EQ(t.column(), 5u);
    t.next();
    EXPECT_TRUE(t.token_is("x"));
    EXPECT_FALSE(t.skip_past("-->"));
    // A mark that is not found leaves an empty token, as does a move to a place outside the text.
    EXPECT_EQ(t.token_begin(), t.token_end());
    t.move_to(stx::tokenizer::npos, 3);
    EXPECT_EQ(t.token_begin(), t.token_end());
    t.move_to(1000, 3);
    EXPECT_EQ(t.token_begin(), t.token_end());
}

TEST(Tokenizer, StartOffsetIsClamped) {
    std::string text = "abc def";
    stx::tokenizer t(markup_options(), "start", text, 4);
    EXPECT_TRUE(t.token_is("def"));
    std::string shortText = "ab";
    stx::tokenizer past(markup_options(), "start", shortText, 100);
    EXPECT_EQ(past.kind(), kind::end_of_text);
}

TEST(Tokenizer, TokenIsCharNeedsExactlyThatCharacter) {
    std::string text = "<!-- <";
    stx::tokenizer t(markup_options(), "chars", text, 0);
    // The current token starts with this character but is longer, which is not enough.
    EXPECT_FALSE(t.token_is_char('<'));
    t.next();
    EXPECT_TRUE(t.token_is_char('<'));
    t.next();
    // At the end of the text the token is empty, so it does not match even a zero character.
    EXPECT_FALSE(t.token_is_char('\0'));
}

} // namespace
