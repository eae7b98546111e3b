// The span markup parser.
#include "gui/text_span_markup.h"

#include "stx/utf8.h"

#include <cstdlib>

namespace {

// Copies the source to the display text with the tags taken out, and notes where colours and names
// begin and end. Each round of the outer loop handles the plain text before one tag, the tag's
// attributes and then its content up to the closing tag. Positions come from measuring the display
// text built so far, so text must be appended before its position is taken.
constexpr std::string_view OpenTag = "<span ";
constexpr std::string_view CloseTag = "</span>";
constexpr std::string_view ColourAttribute = "color='";
constexpr std::string_view NameAttribute = "name='";

int32_t Length(const std::string& text) {
    return static_cast<int32_t>(stx::utf8_length(text));
}

// Read as a base-16 signed conversion reads it: leading blanks and a sign allowed, up to the first
// character that is no hexadecimal digit.
GFontColor HexColour(const std::string& digits) {
    // "ff8000" gives 0xFF8000, split into 255, 128 and 0, so red is 1.0, green about 0.5 and blue
    // 0.
    const auto value = static_cast<uint32_t>(std::strtol(digits.c_str(), nullptr, 16));
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0f,
            static_cast<float>((value >> 8) & 0xFF) / 255.0f, static_cast<float>(value & 0xFF) / 255.0f};
}

bool StartsAt(const std::string& text, size_t at, std::string_view what) {
    // A remainder shorter than the wanted text simply does not match. The start must not lie
    // beyond the end of the text, or compare throws; the parser keeps to this because p never
    // passes the closing bracket.
    return text.compare(at, what.size(), what) == 0;
}

} // namespace

void ParseSpanMarkup(const std::string& source, const GFontColor& defaultColour, std::string& display,
                     GUIColorMap& colours, GUISpanMap& spans) {
    if (colours.empty()) colours[0] = defaultColour;
    size_t pos = 0;
    for (;;) {
        const size_t tag = source.find(OpenTag, pos);
        if (tag == std::string::npos) {
            display.append(source, pos);
            return;
        }
        display.append(source, pos, tag - pos);
        const int32_t start = Length(display);
        size_t p = tag + OpenTag.size();
        const size_t close = source.find('>', p);
        if (close == std::string::npos) return;
        bool coloured = false;
        std::string name;
        // A malformed attribute drops the rest of the source; what was made so far stays.
        for (;;) {
            if (StartsAt(source, p, ColourAttribute)) {
                p += ColourAttribute.size();
                // The six digits fill p to p + 5 and the quote sits at p + 6, so the bracket can
                // come no earlier than p + 7.
                if (close < p + 7) return;
                if (source[p + 6] != '\'') return;
                colours[start] = HexColour(source.substr(p, 6));
                coloured = true;
                p += 7;
            } else if (StartsAt(source, p, NameAttribute)) {
                p += NameAttribute.size();
                const size_t quote = source.find('\'', p);
                // The bracket found above is the first one after the tag's opening, so a name
                // cannot contain one.
                if (quote == std::string::npos || quote > close) return;
                name = source.substr(p, quote - p);
                p = quote + 1;
            }
            // A space leads to another try for an attribute, so repeated or trailing spaces are
            // accepted. An unknown attribute moves p nowhere and ends in the return below.
            if (p < source.size() && source[p] == ' ') {
                ++p;
                continue;
            }
            if (p == close) break;
            return;
        }
        const size_t end = source.find(CloseTag, close + 1);
        if (end == std::string::npos) return;
        display.append(source, close + 1, end - close - 1);
        pos = end + CloseTag.size();
        // For a red "Fire" at the start of an empty display with "!" after the span, colours holds
        // red at 0 and the default at 4.
        if (coloured && pos < source.size()) colours[Length(display)] = defaultColour;
        if (!name.empty()) spans[start] = {Length(display), name};
    }
}
