// Fuzzes the tokenizer: the first two bytes choose its options, the rest is the text.
#include "stx/tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The character after the escape stands for itself; a negative take_char result becomes a
// backslash instead of being cast to a character.
char take_escaped(stx::tokenizer& t) {
    const int c = t.take_char();
    return c < 0 ? '\\' : static_cast<char>(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Also keeps size - 2 below from wrapping around.
    if (size < 2) return 0;
    const uint8_t flags = data[0], more = data[1];
    stx::tokenizer::options o;
    o.symbols = {"<?xml", "?>", "<!--", "<![CDATA[", "</", "/>", "==", "->", "..."};
    o.skip_white_space = flags & 1;
    o.line_feed_tokens = flags & 2;
    o.booleans = flags & 4;
    o.words_begin_with_letter = flags & 8;
    o.negative_numbers = flags & 16;
    o.decimal_point = flags & 32;
    o.hex_numbers = flags & 64;
    o.single_quoted_strings = flags & 128;
    o.double_quoted_strings = more & 1;
    o.single_quote_escape = (more & 2) ? take_escaped : nullptr;
    o.double_quote_escape = (more & 4) ? take_escaped : nullptr;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    // The upper four bits give 0 to 15, which may lie past the text: a second byte of 0xF0 with
    // one byte of text starts at 15.
    const uint32_t start = more >> 4;
    try {
        stx::tokenizer t(o, "fuzz", text, start);
        uint32_t lastLine = t.line();
        while (t.kind() != stx::tokenizer::end_of_text) {
            const std::string token = t.token_text();
            // An empty token could keep this loop from ever advancing.
            if (t.token_begin() >= t.token_end() || t.token_end() > t.text_end()) __builtin_trap();
            if (t.line() < lastLine || t.column() == 0) __builtin_trap();
            lastLine = t.line();
            // With this bit set, a comment is skipped whole; a failed skip ends the loop.
            if ((more & 8) && t.token_is("<!--") && !t.skip_past("-->")) break;
            t.next();
        }
        t.error_here();
    } catch (const stx::parsing_exception& e) {
        // Rejecting the text is fine, but the position reported must count from 1.
        if (e.line == 0 || e.column == 0) __builtin_trap();
    }
    return 0;
}
