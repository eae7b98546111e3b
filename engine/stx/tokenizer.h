// A configurable tokenizer for hand-written parsers: words, booleans, numbers, quoted strings,
// operator symbols and, on request, line feeds, with the line and column of every token.
#pragma once

#include "stx/exceptions.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace stx {

class tokenizer {
public:
    // Reads what an escape after a backslash stands for, from the tokenizer's read position.
    using escape_function = char (*)(tokenizer&);

    struct options {
        std::set<std::string> symbols; // multi-character symbols; single characters need no entry
        bool skip_white_space = true;
        bool line_feed_tokens = false;
        bool booleans = false;
        bool words_begin_with_letter = true; // when false, digits begin words and never numbers
        bool negative_numbers = false;
        bool decimal_point = false;
        bool hex_numbers = false;
        bool single_quoted_strings = false;
        escape_function single_quote_escape = nullptr;
        bool double_quoted_strings = false;
        escape_function double_quote_escape = nullptr;
    };

    enum token_kind : uint32_t {
        end_of_text = 0,
        word = 1,
        boolean = 2,
        integer_number = 3,
        real_number = 4,
        hex_number = 5,
        single_quoted_string = 6,
        double_quoted_string = 7,
        symbol = 8,
        line_feed = 9,
    };

    static constexpr uint32_t npos = 0xFFFFFFFFu;

    // Takes text over (the caller's string is left empty) and reads the first token.
    tokenizer(const options& settings, const std::string& sourceName, std::string& text,
              uint32_t startOffset);
    tokenizer(const tokenizer&) = delete;
    tokenizer& operator=(const tokenizer&) = delete;

    virtual void next();

    // The decoded value for quoted strings, empty at the end, otherwise the token's bytes.
    std::string token_text() const;
    // The same text without a copy; valid until the next token is read.
    std::string_view token_view() const;
    bool token_is(const char* text) const;
    bool token_is_char(char c) const;
    token_kind kind() const { return kind_; }
    uint32_t line() const { return line_; }
    // 1 + the bytes between the last line feed before the token and the token.
    uint32_t column();

    // Makes the next occurrence of text after the current token the current token, counting the
    // line feeds passed; the skipped bytes are [previous_end(), token_begin()). When there is none,
    // the token becomes empty at the old token's end and the result is false.
    bool skip_past(const char* text);
    // The same move to a byte offset of the text; npos or an offset past the end fails as above.
    void move_to(uint32_t offset, uint32_t length);

    // A parse error at the current token, with an empty message for the caller to stream into.
    parsing_exception error_here();
    void skip_white_space();

    // One byte from the read position (the current token's end), taken into the token; -1 at the end.
    // Escape functions read with it.
    int take_char();

    const char* text_begin() const { return text_->data(); }
    const char* text_end() const { return textEnd_; }
    const char* token_begin() const { return tokenBegin_; }
    const char* token_end() const { return tokenEnd_; }
    const char* previous_end() const { return previousEnd_; }
    bool line_feed_seen() const { return lineFeedSeen_; }
    const std::string& source_name() const { return sourceName_; }
    // The tokenizer's own copy of its options; derived readers switch flags while they read. The
    // symbols are taken once, at construction.
    options& settings() { return *options_; }

private:
    void read_number();
    void read_string(char quote, escape_function escape);
    void read_symbol();
    void count_line_feeds(const char* from, const char* to);

    std::shared_ptr<options> options_;
    // The first bytes of the multi-character symbols, so other symbols skip the look-up.
    std::bitset<256> symbolStarts_;
    std::shared_ptr<std::string> text_;
    const char* previousEnd_;
    const char* tokenBegin_;
    const char* tokenEnd_;
    const char* textEnd_;
    std::string stringValue_;
    token_kind kind_ = end_of_text;
    uint32_t line_ = 1;
    std::string sourceName_;
    bool lineFeedSeen_ = false;
    // The column of the last position asked for, so columns on long lines cost no rescans.
    const char* columnAt_;
    uint32_t columnThere_ = 1;
};

} // namespace stx
