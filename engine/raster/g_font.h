// GFont: one face and style rendered once into an alpha atlas, with the glyph widths that answer every
// text metric without touching GDI again.
#pragma once

#include "stx/utf8.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class GFontGlyphBatch;
class GTexture;
struct RasterState;

// A glyph's cell in the atlas and the GDI ABC widths of its character.
struct GFontGlyph {
    int32_t x = 0;
    int32_t y = 0;
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;

    int32_t Advance() const { return a + static_cast<int32_t>(b) + c; }
    // The first glyph of a line is measured without its A.
    int32_t AdvanceWithoutA() const { return static_cast<int32_t>(b) + c; }
    int32_t CellWidth() const;
};

// Code points 32-255, then 1040-1103 (basic Cyrillic).
constexpr size_t GFontGlyphCount = 288;

struct GFontPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A colour of the text drawing's spans: red, green, blue from 0 to 1.
struct GFontColor {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
};

// One colour change of a text: from character `index` on, `colour`.
struct GFontSpan {
    int32_t index = 0;
    GFontColor colour;
};

// Where a line of an edit ends (just past its last character) and where the next line starts, with the
// byte offset of that start.
struct GFontLineBreak {
    int32_t end = 0;
    int32_t next = 0;
    size_t nextByte = 0;
};

// Indices and counts are code points of UTF-8 text, positions iterators into it, widths pixels. The
// metric functions touch no device and may run on any thread while the font is not being built.
class GFont {
public:
    GFont() = default;
    GFont(const GFont&) = delete;
    GFont& operator=(const GFont&) = delete;
    // Gives up the atlas's use under the texture manager's lock; the manager's next flush unloads it.
    ~GFont();

    // Render thread only. GDI failures are logged and building goes on with what it has.
    void Build(RasterState& state, const std::string& face, int32_t height, int32_t weight, bool italic,
               bool underline, bool strikeOut);

    // Every code point outside the atlas's two ranges is the space.
    const GFontGlyph& GetGlyph(uint32_t codePoint) const;
    int32_t GetTextWidth(const std::string& text) const;
    int32_t GetTextHeight(const std::string& text) const;
    int32_t GetRangeWidth(stx::utf8_iterator start, stx::utf8_iterator end) const;
    int32_t GetPrefixWidth(std::string_view text, int32_t n) const;
    int32_t GetCharIndexAt(const std::string& text, int32_t x) const;
    GFontPoint GetCaretPosition(const std::string& text, int32_t start, int32_t index) const;
    int32_t GetCharIndexAtPoint(const std::string& text, int32_t start, int32_t x, int32_t y) const;
    int32_t CountFittingChars(const std::string& text, int32_t start, int32_t width) const;
    int32_t FitSpan(const std::string& text, int32_t start, int32_t width, stx::utf8_iterator& outStart,
                    stx::utf8_iterator& outEnd) const;
    int32_t FitBackward(const std::string& text, int32_t index, int32_t width) const;
    // A line feed ends the line and is left out of it, as is the last space, tab, vertical or form feed
    // before the width runs out; a line without one breaks before the character that overflows, which
    // starts the next line. A line always takes at least one character, so a walk over lines ends.
    GFontLineBreak FindEditLineBreak(const std::string& text, int32_t width, int32_t start) const;
    // The same from code point `start`, which begins at byte `startByte`: a walk over many lines costs
    // one pass over the text.
    GFontLineBreak FindEditLineBreakAt(const std::string& text, int32_t width, int32_t start,
                                       size_t startByte) const;
    void FindWrapPoint(const std::string& text, int32_t width, stx::utf8_iterator start,
                       stx::utf8_iterator& out) const;

    // Draws count code points from first at the clip-space point (x, y), colour switching by the spans
    // (character index -> colour; one must be at or below first), in batches of up to 126 glyphs.
    // Render thread only; leaves its device states set.
    void DrawText(const std::string& text, int32_t first, int32_t count, float x, float y, float depth,
                  const std::map<int32_t, GFontColor>& spans, float alpha, bool centred);
    // The same with the spans as an array in ascending index order, which callers can keep between
    // frames instead of building a map per text.
    void DrawText(const std::string& text, int32_t first, int32_t count, float x, float y, float depth,
                  const GFontSpan* spans, size_t spanCount, float alpha, bool centred);
    // The same glyphs added to a batch that may hold glyphs of earlier texts of this font, for one draw
    // per run of glyphs sharing colour, alpha and depth. BindTextStates must have bound this font's
    // states for the batch, and the caller flushes it before binding others.
    void DrawText(const std::string& text, int32_t first, int32_t count, float x, float y, float depth,
                  const GFontSpan* spans, size_t spanCount, float alpha, bool centred,
                  GFontGlyphBatch& batch) const;
    // The text drawing's device states and this font's atlas. Render thread only.
    void BindTextStates() const;

    std::string faceName;
    int32_t lineHeight = 0;
    int32_t requestedHeight = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    // Holds one use of the texture manager's texture; null when the atlas could not be made.
    GTexture* atlas = nullptr;
    std::array<GFontGlyph, GFontGlyphCount> glyphs{};
    int32_t atlasWidth = 0;
    int32_t atlasHeight = 0;

private:
    RasterState* state_ = nullptr;
};

// 0 for 0, else the smallest power of two strictly above value (4 -> 8, 5 -> 8, 1 -> 2).
uint32_t NextPowerOfTwoAbove(uint32_t value);
// The atlas texture's name: face, height, weight and the three flags, then ".bmp".
std::string GFontAtlasName(const std::string& face, int32_t height, int32_t weight, bool italic,
                           bool underline, bool strikeOut);
