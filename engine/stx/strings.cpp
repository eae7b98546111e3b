// Byte-wise text helpers.
#include "stx/strings.h"

#include <cctype>

namespace stx {

namespace {

char upper(char c) {
    // The cast matters where char is signed: std::toupper is undefined for negative values other
    // than EOF, and bytes from 0x80 up would be negative.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
bool word_byte(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Bytes of a multi-byte UTF-8 character fail the range test and so end a word: "cafébar"
    // capitalizes to "CaféBar".
    return byte < 0x80 && std::isalnum(byte);
}

} // namespace

std::string to_upper(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        c = upper(c);
    return result;
}

std::string to_lower(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        c = lower(c);
    return result;
}

std::string capitalize_words(const std::string& text) {
    std::string result = text;
    bool inWord = false;
    for (char& c : result) {
        if (!word_byte(c)) {
            inWord = false;
            continue;
        }
        // inWord still describes the byte before this one, so "hELLO 2ND" becomes "Hello 2nd": the
        // digit takes the upper-case place and the letters after it are lowered.
        c = inWord ? lower(c) : upper(c);
        inWord = true;
    }
    return result;
}

std::string replace_char(const std::string& text, char from, char to) {
    std::string result = text;
    for (char& c : result)
        if (c == from) c = to;
    return result;
}

std::string replace_all(const std::string& text, const std::string& find, const std::string& replacement) {
    // An empty find would match at start each time without moving it, and the loop below would not
    // end.
    if (find.empty()) return text;
    std::string result;
    std::size_t start = 0;
    for (std::size_t hit = text.find(find); hit != std::string::npos; hit = text.find(find, start)) {
        result.append(text, start, hit - start);
        result += replacement;
        // Searching resumes behind the whole match: "aaa" with "aa" replaced by "b" gives "ba".
        start = hit + find.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

std::vector<std::string> split_commas(const std::string& text) {
    // One piece exists from the start, so empty text gives a single empty piece.
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == ',')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    // "a,b," gives "a" and "b", "a,," gives "a" and an empty piece. The size test comes first
    // because back() must not be called on empty text.
    if (pieces.size() > 1 && text.back() == ',') pieces.pop_back();
    return pieces;
}

} // namespace stx
