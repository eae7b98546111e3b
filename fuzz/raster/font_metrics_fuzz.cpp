// Fuzzes every text metric of a font with whatever text a user or a script may hand the GUI: the first
// twelve bytes choose the index, width and point, the rest is the text.
#include "raster/g_font.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A font without an atlas whose widths include negative A and C, as italic faces have.
const GFont& Font() {
    static GFont font;
    static const bool filled = [] {
        font.lineHeight = 12;
        for (size_t i = 0; i < GFontGlyphCount; ++i)
            font.glyphs[i] = {0, 0, static_cast<int32_t>(i % 5) - 2, static_cast<uint32_t>(i % 11),
                              static_cast<int32_t>(i % 3) - 1};
        return true;
    }();
    (void)filled;
    return font;
}

int32_t Take(const uint8_t*& data, size_t& size) {
    int32_t value = 0;
    if (size >= 4) {
        std::memcpy(&value, data, 4);
        data += 4;
        size -= 4;
    }
    // Widths and indices as the GUI passes them: signed and of screen size, with a few beyond.
    return value % 4096;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t index = Take(data, size), width = Take(data, size), y = Take(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const GFont& font = Font();
    font.GetTextWidth(text);
    font.GetTextHeight(text);
    font.GetRangeWidth(stx::utf8_iterator(text), stx::utf8_iterator(text) + index);
    font.GetPrefixWidth(text, index);
    font.GetCharIndexAt(text, width);
    font.GetCaretPosition(text, index / 2, index);
    font.GetCharIndexAtPoint(text, index, width, y);
    font.CountFittingChars(text, index, width);
    stx::utf8_iterator from(text), to(text);
    font.FitSpan(text, index, width, from, to);
    font.FitBackward(text, index, width);
    font.FindEditLineBreak(text, width, index);
    font.FindWrapPoint(text, width, stx::utf8_iterator(text) + index, to);
    return 0;
}
