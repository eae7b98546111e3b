// GFont's text metrics: widths, heights, caret positions, hit tests and line breaking, all from the
// glyph widths kept at build time.
#include "raster/g_font.h"

#include "raster/g_font_text_walk.h"

#include <algorithm>

namespace {

// Measures text by walking its code points and summing glyph widths in pixels, without touching
// the device. Positions passed in and out are code point indices, except where an iterator or byte
// offset is named. The width and caret methods leave out the a part of the first glyph, while hit
// tests, fitting and line breaking sum full advances, so results of the two groups can differ by
// that part. DrawText centres its lines with GetRangeWidth. FindEditLineBreak only turns an index
// into a byte offset for FindEditLineBreakAt, whose result also holds the byte where the next line
// starts.
constexpr uint32_t LineFeed = 10;
constexpr uint32_t CarriageReturn = 13;

bool IsLineBreak(uint32_t c) {
    return c == LineFeed || c == CarriageReturn;
}

// Space, tab, vertical tab and form feed: where wrapping may break a line.
bool IsBreakingSpace(uint32_t c) {
    return c == ' ' || c == 9 || c == 11 || c == 12;
}

// The position of code point index (held to 0 .. the end).
stx::utf8_iterator PositionOf(const std::string& text, int32_t index) {
    return stx::utf8_iterator(text) + std::max(index, 0);
}

} // namespace

// Codes 32 to 255 use entries 0 to 223, and 1040 to 1103 use 224 to 287, so 1041 gives entry 225.
// All others share entry 0, the space, control codes included. DrawText compares against the
// address of that entry, so the fallback must return the entry itself and not a copy.
const GFontGlyph& GFont::GetGlyph(uint32_t codePoint) const {
    if (codePoint >= 32 && codePoint <= 255) return glyphs[codePoint - 32];
    if (codePoint >= 1040 && codePoint <= 1103) return glyphs[224 + (codePoint - 1040)];
    return glyphs[0];
}

int32_t GFont::GetTextWidth(const std::string& text) const {
    int32_t widest = 0, line = 0;
    bool firstOfLine = true;
    const char* end = text.data() + text.size();
    for (const char* at = text.data(); at < end;) {
        const uint32_t c = TakeCodePoint(at, end);
        if (c == LineFeed) {
            widest = std::max(widest, line);
            line = 0;
            firstOfLine = true;
        } else if (c != CarriageReturn) {
            const GFontGlyph& glyph = GetGlyph(c);
            line += firstOfLine ? glyph.AdvanceWithoutA() : glyph.Advance();
            firstOfLine = false;
        }
    }
    // The last line has no line feed to close it, so it is compared here.
    return std::max(widest, line);
}

int32_t GFont::GetTextHeight(const std::string& text) const {
    const auto lineFeeds = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
    // With a lineHeight of 12, two lines take 12 + 13 = 25 pixels. Empty text is still one line
    // high, and a trailing line feed adds a line.
    return lineHeight + lineFeeds * (lineHeight + 1);
}

// Measures one line at most: the first carriage return or line feed ends the sum, even when end
// lies further on.
int32_t GFont::GetRangeWidth(stx::utf8_iterator start, stx::utf8_iterator end) const {
    int32_t width = 0;
    bool first = true;
    for (stx::utf8_iterator it = start; !(it == end) && !it.at_end(); ++it) {
        const uint32_t c = *it;
        if (IsLineBreak(c)) break;
        const GFontGlyph& glyph = GetGlyph(c);
        width += first ? glyph.AdvanceWithoutA() : glyph.Advance();
        first = false;
    }
    return width;
}

// Line breaks count towards n but have no width and do not start a new line. For "ab\ncd" and n =
// 5 the widths of all four letters are added, and only the first is taken without its a part.
int32_t GFont::GetPrefixWidth(std::string_view text, int32_t n) const {
    int32_t width = 0;
    bool first = true;
    const char* at = text.data();
    const char* const end = at + text.size();
    for (int32_t i = 0; i < n && at < end; ++i) {
        const uint32_t c = TakeCodePoint(at, end);
        if (IsLineBreak(c)) continue;
        const GFontGlyph& glyph = GetGlyph(c);
        width += first ? glyph.AdvanceWithoutA() : glyph.Advance();
        first = false;
    }
    return width;
}

int32_t GFont::GetCharIndexAt(const std::string& text, int32_t x) const {
    int32_t left = 0, index = 0;
    for (stx::utf8_iterator it(text); !it.at_end(); ++it, ++index) {
        const uint32_t c = *it;
        // Line breaks are hit as wide as a space but take no room.
        const int32_t advance = GetGlyph(IsLineBreak(c) ? ' ' : c).Advance();
        // A glyph is split at its middle to choose the nearer caret place. With left = 20 and an
        // advance of 10, x = 25 gives the glyph's own index and x = 26 the next one. A point right
        // of all the text falls through to the code point count.
        if (left <= x && x < left + advance) return x > left + advance / 2 ? index + 1 : index;
        if (!IsLineBreak(c)) left += advance;
    }
    return index;
}

// The caret is relative to the character at start, and stands before the character at index. For
// "ab\nc" from 0, index 3 gives x = 0 and y = lineHeight + 1. An index before start or beyond the
// end gives the same default point as index == start.
GFontPoint GFont::GetCaretPosition(const std::string& text, int32_t start, int32_t index) const {
    start = std::max(start, 0);
    if (start == index) return {};
    GFontPoint caret;
    bool firstOfLine = true;
    int32_t running = start;
    for (stx::utf8_iterator it = PositionOf(text, start); !it.at_end(); ++it) {
        const uint32_t c = *it;
        if (c == LineFeed) {
            caret.y += lineHeight + 1;
            caret.x = 0;
            firstOfLine = true;
        } else if (c != CarriageReturn) {
            const GFontGlyph& glyph = GetGlyph(c);
            caret.x += firstOfLine ? glyph.AdvanceWithoutA() : glyph.Advance();
            firstOfLine = false;
        }
        if (++running == index) return caret;
    }
    return {};
}

int32_t GFont::GetCharIndexAtPoint(const std::string& text, int32_t start, int32_t x, int32_t y) const {
    stx::utf8_iterator it = PositionOf(text, start);
    int32_t index = it - stx::utf8_iterator(text);
    // A line is hit from four pixels above its top to four below its bottom.
    constexpr int32_t slack = 4;
    int32_t left = 0, top = 0;
    for (; !it.at_end(); ++it, ++index) {
        const uint32_t c = *it;
        const int32_t advance = GetGlyph(IsLineBreak(c) ? ' ' : c).Advance();
        // The slack makes neighbouring lines overlap. With a lineHeight of 12, the first line
        // takes y from -4 to 16 and the second from 9 to 29. Where both match, the earlier line
        // wins, but a point right of a short first line can still hit the second.
        if (left <= x && x < left + advance && top - slack <= y && y < top + lineHeight + 1 + slack)
            return x > left + advance / 2 ? index + 1 : index;
        if (c == LineFeed) {
            top += lineHeight + 1;
            left = 0;
        } else if (c != CarriageReturn) {
            left += advance;
        }
    }
    return -1;
}

int32_t GFont::CountFittingChars(const std::string& text, int32_t start, int32_t width) const {
    stx::utf8_iterator it = PositionOf(text, start);
    int32_t sum = 0, walked = 0;
    for (; !it.at_end(); ++it) {
        const uint32_t c = *it;
        if (!IsLineBreak(c)) sum += GetGlyph(c).Advance();
        if (sum > width) return walked - 1;
        ++walked;
    }
    return walked;
}

int32_t GFont::FitSpan(const std::string& text, int32_t start, int32_t width, stx::utf8_iterator& outStart,
                       stx::utf8_iterator& outEnd) const {
    stx::utf8_iterator it = PositionOf(text, start);
    outStart = it;
    outEnd = it;
    if (it.at_end()) return 0;
    int32_t sum = 0;
    for (; !it.at_end(); ++it) {
        const uint32_t c = *it;
        const int32_t advance = IsLineBreak(c) ? 0 : GetGlyph(c).Advance();
        // Tested before adding, so the glyph that would overflow stays outside and outEnd is one
        // past the last that fits. If the first glyph is too wide, the span is empty and the
        // result 0. Line breaks add nothing and do not end the span.
        if (sum + advance > width) break;
        sum += advance;
    }
    outEnd = it;
    return sum;
}

// Finds the first character to show so that the text from there through index fits in width. With
// glyphs of 10, index 5 and width 25, characters 5 and 4 fit, 3 brings the sum to 30, and the
// result is 4. Reaching the start gives 0.
int32_t GFont::FitBackward(const std::string& text, int32_t index, int32_t width) const {
    const auto count = static_cast<int32_t>(stx::utf8_length(text));
    int32_t i = std::clamp(index, 0, count);
    int32_t byte = static_cast<int32_t>(PositionOf(text, i).byte() - text.data());
    int32_t sum = 0;
    for (; i > 0 && byte >= 0; --i) {
        // At the end the terminating zero is measured, as the space.
        const uint32_t c = i == count ? 0 : stx::utf8_decode(text.data() + byte);
        if (!IsLineBreak(c)) sum += GetGlyph(c).Advance();
        // The limit matters when the very first step, at the end of the text, already overflows: i
        // + 1 would then be past the end.
        if (sum > width) return std::min(i + 1, count);
        byte = stx::utf8_prev(text, byte);
    }
    return 0;
}

GFontLineBreak GFont::FindEditLineBreak(const std::string& text, int32_t width, int32_t start) const {
    const stx::utf8_iterator it = PositionOf(text, start);
    return FindEditLineBreakAt(text, width, it - stx::utf8_iterator(text),
                               static_cast<size_t>(it.byte() - text.data()));
}

// The result holds the line's end, the index where the next line starts and the byte offset of
// that index. start and startByte must name the same position, as nothing here compares them;
// passing both saves recounting from the start of the text for each line.
GFontLineBreak GFont::FindEditLineBreakAt(const std::string& text, int32_t width, int32_t start,
                                          size_t startByte) const {
    const char* const data = text.data();
    const char* const end = data + text.size();
    const char* at = data + std::min(startByte, text.size());
    int32_t index = start, breakAt = start, sum = 0;
    size_t afterBreak = 0;
    while (at < end) {
        const char* const here = at;
        const uint32_t c = TakeCodePoint(at, end);
        if (c == CarriageReturn) {
            ++index;
            continue;
        }
        if (c == LineFeed) return {index, index + 1, static_cast<size_t>(at - data)};
        // Recorded before its width is added, so a space that itself overflows can be the break.
        if (IsBreakingSpace(c)) {
            breakAt = index;
            afterBreak = static_cast<size_t>(at - data);
        }
        sum += GetGlyph(c).Advance();
        if (sum > width) {
            // The space is dropped from both lines. For "ab cd" with glyphs of 10 and width 35, c
            // overflows and the result is {2, 3, 3}. Since breakAt == start means that none was
            // found, a space in the line's first place does not count as a break.
            if (breakAt != start) return {breakAt, breakAt + 1, afterBreak};
            // No break point: the overflowing character starts the next line, unless it is the
            // line's first, which then stands alone so that the next line starts further on.
            if (index == start) return {index + 1, index + 1, static_cast<size_t>(at - data)};
            return {index, index, static_cast<size_t>(here - data)};
        }
        ++index;
    }
    return {index, index, text.size()};
}

// Sets out to the break character itself, not past it. Unlike FindEditLineBreakAt it does not
// split a word: "abcdef gh" with glyphs of 10 and width 30 runs on to the space at index 6.
// Without any later break, out is the end of the text.
void GFont::FindWrapPoint(const std::string&, int32_t width, stx::utf8_iterator start,
                          stx::utf8_iterator& out) const {
    stx::utf8_iterator result = start;
    int32_t sum = 0;
    for (stx::utf8_iterator it = start; !it.at_end(); ++it) {
        const uint32_t c = *it;
        if (c == CarriageReturn) continue;
        if (c == LineFeed) {
            out = it;
            return;
        }
        if (IsBreakingSpace(c)) result = it;
        sum += GetGlyph(c).Advance();
        if (sum > width && !(result == start)) {
            out = result;
            return;
        }
    }
    stx::utf8_iterator end = start;
    while (!end.at_end())
        ++end;
    out = end;
}
