// The configurable tokenizer.
#include "stx/tokenizer.h"

#include "stx/ascii_class.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace stx {

using ascii::is_alpha;
using ascii::is_digit;
using ascii::is_hex_digit;
using ascii::is_space;
using ascii::is_word_char;

tokenizer::tokenizer(const options& settings, const std::string& sourceName, std::string& text,
                     uint32_t startOffset)
    : options_(std::make_shared<options>(settings)), text_(std::make_shared<std::string>()),
      sourceName_(sourceName) {
    for (const std::string& symbol : options_->symbols)
        if (!symbol.empty()) symbolStarts_.set(static_cast<unsigned char>(symbol[0]));
    // The position members are raw pointers into this string's buffer, so the string must not be
    // modified once they are set.
    text_->swap(text);
    textEnd_ = text_->data() + text_->size();
    const char* start = text_->data() + std::min<std::size_t>(startOffset, text_->size());
    previousEnd_ = tokenBegin_ = tokenEnd_ = start;
    // Starts at the beginning of the text, not at start, so column() is right even when
    // startOffset lies in the middle of a line.
    columnAt_ = text_->data();
    // During construction this virtual call runs the version in this class; an override in a
    // derived class does not see the first token.
    next();
}

void tokenizer::count_line_feeds(const char* from, const char* to) {
    for (const char* at = from; at < to; ++at) {
        // Jumps straight to the next line feed, and the loop's own increment then steps over it. A
        // range that runs backwards counts nothing.
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(to - at)));
        if (!at) break;
        ++line_;
        lineFeedSeen_ = true;
    }
}

void tokenizer::skip_white_space() {
    lineFeedSeen_ = false;
    // Line feeds inside the finished token are counted only now, so while a token is current,
    // line() gives the line it begins on. The token is then made empty below, so a second call
    // does not count them again.
    count_line_feeds(tokenBegin_, tokenEnd_);
    const char* at = tokenEnd_;
    const bool stopAtLineFeed = options_->line_feed_tokens;
    while (at < textEnd_ && is_space(*at)) {
        if (*at == '\n') {
            // The line feed stays unread for next() to turn into a token, and is counted when the
            // token after it is read.
            if (stopAtLineFeed) break;
            ++line_;
            lineFeedSeen_ = true;
        }
        ++at;
    }
    tokenBegin_ = tokenEnd_ = at;
}

void tokenizer::next() {
    // Must be taken before white space is skipped, so that [previousEnd_, tokenBegin_) covers the
    // gap between two tokens.
    previousEnd_ = tokenEnd_;
    kind_ = end_of_text;
    if (options_->skip_white_space)
        skip_white_space();
    else
        tokenBegin_ = tokenEnd_;
    if (tokenBegin_ >= textEnd_) {
        tokenBegin_ = tokenEnd_ = textEnd_;
        return;
    }
    const char c = *tokenBegin_;
    tokenEnd_ = tokenBegin_ + 1;
    const options& o = *options_;
    // Lets a minus begin a number only when a digit follows; in "a - b" it stays a symbol.
    const bool nextIsDigit = tokenEnd_ < textEnd_ && is_digit(*tokenEnd_);

    if (c == '\n') {
        kind_ = line_feed;
    } else if (is_alpha(c) || c == '_' || (!o.words_begin_with_letter && is_digit(c))) {
        while (tokenEnd_ < textEnd_ && is_word_char(*tokenEnd_))
            ++tokenEnd_;
        // Set before the token_is calls, because token_view() returns an empty view while kind_ is
        // end_of_text.
        kind_ = word;
        if (o.booleans && (token_is("true") || token_is("false"))) kind_ = boolean;
    } else if (is_digit(c) || (o.negative_numbers && c == '-' && nextIsDigit)) {
        read_number();
    } else if (o.single_quoted_strings && c == '\'') {
        read_string(c, o.single_quote_escape);
        kind_ = single_quoted_string;
    } else if (o.double_quoted_strings && c == '"') {
        read_string(c, o.double_quote_escape);
        kind_ = double_quoted_string;
    } else {
        read_symbol();
    }
}

void tokenizer::read_number() {
    // next() guarantees a digit here, either as the first byte or right behind the minus.
    const char* firstDigit = *tokenBegin_ == '-' ? tokenBegin_ + 1 : tokenBegin_;
    tokenEnd_ = firstDigit + 1;
    if (options_->hex_numbers && *firstDigit == '0' && tokenEnd_ < textEnd_ && *tokenEnd_ == 'x') {
        ++tokenEnd_;
        // At least one digit must follow "0x". Only a lower-case x is recognised, so "0X1F" reads
        // as the integer 0 and then the word X1F.
        if (tokenEnd_ >= textEnd_ || !is_hex_digit(*tokenEnd_))
            throw error_here() << "unexpected end of file expected hex digits";
        while (tokenEnd_ < textEnd_ && is_hex_digit(*tokenEnd_))
            ++tokenEnd_;
        kind_ = hex_number;
        return;
    }
    bool point = false;
    while (tokenEnd_ < textEnd_) {
        if (is_digit(*tokenEnd_)) {
            ++tokenEnd_;
        } else if (*tokenEnd_ == '.' && options_->decimal_point && !point) {
            // Only one point is taken: "1.2.3" gives the real number 1.2 and leaves ".3" for later
            // tokens. A point without digits behind it, as in "1.", also makes a real number.
            point = true;
            ++tokenEnd_;
        } else {
            break;
        }
    }
    kind_ = point ? real_number : integer_number;
}

void tokenizer::read_string(char quote, escape_function escape) {
    stringValue_.clear();
    for (;;) {
        // take_char() moves tokenEnd_, so the token's byte range includes both quotes while
        // stringValue_ holds the decoded content.
        const int c = take_char();
        if (c < 0) throw error_here() << "unexpected end of file inside a string";
        if (c == quote) return;
        if (c == '\n') throw error_here() << "unexpected line break inside a string";
        // The escape function reads the bytes after the backslash itself, so an escaped quote does
        // not reach the test for the closing quote. Without an escape function a backslash is an
        // ordinary character.
        if (c == '\\' && escape)
            stringValue_ += escape(*this);
        else
            stringValue_ += static_cast<char>(c);
    }
}

void tokenizer::read_symbol() {
    kind_ = symbol;
    const char first = *tokenBegin_;
    // The token keeps the one-byte length that next() gave it.
    if (!symbolStarts_.test(static_cast<unsigned char>(first))) return;
    const std::size_t left = static_cast<std::size_t>(textEnd_ - tokenBegin_);
    // In sorted order, so the longest of symbols that begin alike wins.
    for (const std::string& candidate : options_->symbols) {
        // The length test must precede the byte comparisons below, which would otherwise read past
        // the end of the text.
        if (candidate.empty() || candidate[0] != first || candidate.size() > left) continue;
        if (candidate.size() >= 2 && candidate[1] != tokenBegin_[1]) continue;
        // There is no early exit: with "<", "<<" and "<<=" as symbols, the text "<<=1" matches all
        // three in turn and the last sets a length of 3.
        if (std::memcmp(tokenBegin_, candidate.data(), candidate.size()) == 0)
            tokenEnd_ = tokenBegin_ + candidate.size();
    }
}

int tokenizer::take_char() {
    if (tokenEnd_ >= textEnd_) return -1;
    // The unsigned cast keeps the byte 0xFF (255) distinct from the end marker -1.
    return static_cast<unsigned char>(*tokenEnd_++);
}

std::string_view tokenizer::token_view() const {
    // Quoted strings compare by decoded value, so token_is("a") also holds for a quoted a; check
    // kind() where the difference matters.
    if (kind_ == single_quoted_string || kind_ == double_quoted_string) return stringValue_;
    if (kind_ == end_of_text) return std::string_view();
    return std::string_view(tokenBegin_, static_cast<std::size_t>(tokenEnd_ - tokenBegin_));
}

std::string tokenizer::token_text() const {
    return std::string(token_view());
}

bool tokenizer::token_is(const char* text) const {
    return token_view() == text;
}

bool tokenizer::token_is_char(char c) const {
    // Looks at the raw bytes, where a quoted string is at least two long, so a quoted "+" is not
    // taken for the symbol.
    return kind_ != end_of_text && tokenEnd_ - tokenBegin_ == 1 && *tokenBegin_ == c;
}

bool tokenizer::skip_past(const char* text) {
    const std::string_view rest(tokenEnd_, static_cast<std::size_t>(textEnd_ - tokenEnd_));
    const std::size_t found = rest.find(text);
    if (found == std::string_view::npos) {
        move_to(npos, 0);
        return false;
    }
    // found is relative to tokenEnd_, while move_to() expects an offset from the start of the
    // text.
    move_to(static_cast<uint32_t>(tokenEnd_ - text_->data() + found),
            static_cast<uint32_t>(std::strlen(text)));
    return true;
}

void tokenizer::move_to(uint32_t offset, uint32_t length) {
    if (offset == npos || offset > text_->size()) {
        // tokenEnd_ and kind_ stay as they were, so a following next() reads on from the old
        // token's end.
        tokenBegin_ = tokenEnd_;
        return;
    }
    const char* target = text_->data() + offset;
    previousEnd_ = tokenEnd_;
    // Counts up to the target only; line feeds within the new token are left to
    // skip_white_space().
    count_line_feeds(tokenEnd_, target);
    tokenBegin_ = target;
    tokenEnd_ = target + std::min<std::size_t>(length, static_cast<std::size_t>(textEnd_ - target));
    // The new token is a symbol whatever its bytes are, since nothing is classified here.
    kind_ = tokenBegin_ == textEnd_ ? end_of_text : symbol;
}

uint32_t tokenizer::column() {
    // The remembered position helps only when it is not behind the token; after a move backwards
    // the scan starts again at the beginning of the text.
    const char* start = columnAt_ <= tokenBegin_ ? columnAt_ : text_->data();
    uint32_t column = columnAt_ <= tokenBegin_ ? columnThere_ : 1;
    const void* lineFeed = ::memrchr(start, '\n', static_cast<std::size_t>(tokenBegin_ - start));
    // With a line feed at offset 10, a token at offset 14 has column 4. Without one in the
    // stretch, the bytes passed are added to the remembered column: 5 at offset 4 becomes 10 at
    // offset 9.
    if (lineFeed)
        column = static_cast<uint32_t>(tokenBegin_ - static_cast<const char*>(lineFeed));
    else
        column += static_cast<uint32_t>(tokenBegin_ - start);
    columnAt_ = tokenBegin_;
    columnThere_ = column;
    return column;
}

parsing_exception tokenizer::error_here() {
    // Both values belong to the token's beginning, so an error inside a string points at its
    // opening quote.
    return parsing_exception(line_, column(), sourceName_);
}

} // namespace stx
