// The span markup parser and the list entry built with it.
#include "gui/gui_span_markup.h"

#include "stx/utf8.h"

#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

// Turns span markup into display text, colour changes and named ranges in one pass from left to
// right. Each round copies the plain text before a tag, reads the tag's attributes, copies the
// span's content and records where it ended. For ab, a red span named x holding cd, then ef, the
// text is abcdef, the colours change at 0, 2 and 4, and x covers 2 to 4.
constexpr std::string_view OpenTag = "<span ";
constexpr std::string_view CloseTag = "</span>";
constexpr std::string_view ColourAttribute = "color='";
constexpr std::string_view NameAttribute = "name='";

// The position may equal the text's size but not pass it, or compare throws; the parser's p stays
// at or before the tag's closing bracket.
bool StartsWith(const std::string& text, size_t at, std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

// Six characters read as a base-16 signed number would be (blanks and a sign first, reading ends at
// the first character that is no hexadecimal digit), split into red, green and blue.
GFontColor HexColour(const std::string& source, size_t at) {
    const std::string digits = source.substr(at, 6);
    // FF8000 splits into 255, 128 and 0. Text without a leading number gives 0, black, and -00001
    // wraps to all bits set, white.
    const auto value = static_cast<uint32_t>(std::strtol(digits.c_str(), nullptr, 16));
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0f,
            static_cast<float>((value >> 8) & 0xFF) / 255.0f, static_cast<float>(value & 0xFF) / 255.0f};
}

// Appends source[from, to) and keeps the display length in code points.
void Append(std::string& display, int32_t& length, const std::string& source, size_t from, size_t to) {
    const std::string piece = source.substr(from, to - from);
    display += piece;
    length += static_cast<int32_t>(stx::utf8_length(piece));
}

} // namespace

void ParseSpanMarkup(const std::string& source, const GFontColor& defaultColour, std::string& display,
                     GUIColorMap& colours, GUINamedSpans& spans) {
    ParseSpanMarkup(source, defaultColour, display, static_cast<int32_t>(stx::utf8_length(display)), colours,
                    spans);
}

int32_t ParseSpanMarkup(const std::string& source, const GFontColor& defaultColour, std::string& display,
                        int32_t displayLength, GUIColorMap& colours, GUINamedSpans& spans) {
    if (colours.empty()) colours[0] = defaultColour;
    int32_t length = displayLength;
    size_t pos = 0;
    for (;;) {
        const size_t tag = source.find(OpenTag, pos);
        if (tag == std::string::npos) {
            Append(display, length, source, pos, source.size());
            return length;
        }
        Append(display, length, source, pos, tag);
        const int32_t start = length;
        const size_t close = source.find('>', tag + OpenTag.size());
        if (close == std::string::npos) return length;

        size_t p = tag + OpenTag.size();
        bool coloured = false;
        std::string name;
        for (;;) {
            if (StartsWith(source, p, ColourAttribute)) {
                p += ColourAttribute.size();
                // Six digits and the quote must fit before the closing bracket, which also keeps
                // the read of p + 6 in range.
                if (close < p + 7) return length;
                if (source[p + 6] != '\'') return length;
                colours[start] = HexColour(source, p);
                coloured = true;
                p += 7;
            } else if (StartsWith(source, p, NameAttribute)) {
                p += NameAttribute.size();
                const size_t quote = source.find('\'', p);
                if (quote == std::string::npos || quote > close) return length;
                name = source.substr(p, quote - p);
                p = quote + 1;
            }
            // A blank may lead to another attribute. An unknown attribute, or two with no blank
            // between them, ends the whole parse.
            if (p < source.size() && source[p] == ' ') {
                ++p;
                continue;
            }
            if (p == close) break;
            return length;
        }

        // Spans do not nest: the first closing tag ends this one, and an opening tag inside it is
        // copied as plain text.
        const size_t end = source.find(CloseTag, close + 1);
        if (end == std::string::npos) return length;
        Append(display, length, source, close + 1, end);
        pos = end + CloseTag.size();
        if (coloured && pos < source.size()) colours[length] = defaultColour;
        if (!name.empty()) spans[start] = {length, std::move(name)};
    }
}

// The text and colour map start empty, so positions count from 0; the named ranges are discarded.
GUIListEntry::GUIListEntry(const GFontColor& baseColour, const std::string& markedUpText, CLuaObjectRef ref)
    : value(std::move(ref)) {
    GUINamedSpans names;
    ParseSpanMarkup(markedUpText, baseColour, text, colours, names);
}
