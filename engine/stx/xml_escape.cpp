// Escaping text for the XML writer so that the reader gives back the same bytes, and the tests for
// names and texts that XML can carry.
#include "stx/xml.h"

#include <cstddef>

namespace stx::xml {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bytes the reader's tokenizer skips as white space.
bool is_folded_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_control(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

// After an entity the reader takes one token as a number; "0x" without a hexadecimal digit after it
// is then a syntax error, and so is "-0x" anywhere in text. Writing that 'x' as a reference keeps
// the number token to "0".
bool starts_bad_hex_number(const std::string& text, std::size_t i) {
    return text[i] == 'x' && i > 0 && text[i - 1] == '0' &&
           (i + 1 == text.size() || !is_hex_digit(text[i + 1]));
}

// Whether the byte at i goes out as a reference or an entity in an attribute value.
bool needs_escape(const std::string& text, std::size_t i) {
    const char c = text[i];
    return c == '&' || c == '"' || c == '<' || c == '>' || is_control(c) || starts_bad_hex_number(text, i);
}

void append_escaped(char c, std::string& out) {
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '"':
        out += "&quot;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    default:
        out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ';';
    }
}

// The reader folds a run of blanks between two words into one and drops blanks at either end and
// before an entity; a blank directly after an entity is kept as it stands. So a blank may go out raw
// only when a byte that goes out raw, and is not white space, follows it, and it is not the first.
bool blank_survives_raw(const std::string& text, std::size_t i) {
    if (i == 0 || i + 1 >= text.size()) return false;
    const char next = text[i + 1];
    return !is_folded_space(next) && !needs_escape(text, i + 1);
}

// Decodes one code point of well-formed UTF-8 (no overlong forms, no surrogates); 0 bytes when the
// sequence at i is malformed.
std::size_t decode_utf8(const std::string& text, std::size_t i, uint32_t& codePoint) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool is_xml_character(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

std::string escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '&' || c == '"' || c == '<' || c == '>')
            append_escaped(c, escaped);
        else
            escaped += c;
    }
    return escaped;
}

std::string escape_attribute(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (needs_escape(value, i))
            append_escaped(value[i], escaped);
        else
            escaped += value[i];
    }
    return escaped;
}

std::string escape_text(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (needs_escape(text, i) || (c == ' ' && !blank_survives_raw(text, i)))
            append_escaped(c, escaped);
        else
            escaped += c;
    }
    return escaped;
}

bool is_writable_name(const std::string& name) {
    if (name.empty() || !(is_ascii_letter(name[0]) || name[0] == '_')) return false;
    for (char c : name) {
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

bool is_writable_text(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        const std::size_t length = decode_utf8(text, i, codePoint);
        if (length == 0 || !is_xml_character(codePoint)) return false;
        i += length;
    }
    return true;
}

} // namespace stx::xml
