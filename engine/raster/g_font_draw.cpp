// GFont::DrawText and the glyph batch: glyph quads placed by vertex-shader constants over the fixed
// unit-quad buffer, up to 126 glyphs per draw, a new draw where the colour changes.
#include "raster/g_font.h"

#include "raster/g_font_glyph_batch.h"
#include "raster/g_font_text_walk.h"

#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Draws a range of code points as textured quads. One pass over the UTF-8 text moves a pen in
// clip-space units and hands each visible glyph to a batch, which keeps colour, depth and
// rectangles in one register array and uploads it when it is full or a shared value changes. The
// DrawText that makes its own batch binds the states and flushes at the end. The one given a batch
// does neither, so its caller binds the states first, since a draw can happen midway, and flushes
// after the last text.
constexpr uint32_t Tab = 9;
constexpr uint32_t LineFeed = 10;
constexpr uint32_t CarriageReturn = 13;
constexpr int32_t TabStop = 30;

} // namespace

// The flush comes before the registers change, because the glyphs already gathered must be drawn
// in the old colour. An equal colour and alpha costs no draw.
void GFontGlyphBatch::SetColor(const GFontColor& colour, float alpha) {
    const std::array<float, 4> value{colour.red, colour.green, colour.blue, alpha};
    if (value != registers_[0]) Flush();
    registers_[0] = value;
}

void GFontGlyphBatch::SetDepth(float depth) {
    if (depth != registers_[1][0]) Flush();
    registers_[1] = {depth, 0, 0, 0};
}

void GFontGlyphBatch::Add(const std::array<float, 4>& screen, const std::array<float, 4>& atlas) {
    if (count_ == TextGlyphSlots) Flush();
    // Glyph n takes registers 2 + 2n and 3 + 2n: the first uses c2 and c3, the fifth c10 and c11.
    // The flush above sets count_ back to 0, which keeps the index inside the array.
    registers_[2 + 2 * count_] = screen;
    registers_[3 + 2 * count_] = atlas;
    ++count_;
}

void GFontGlyphBatch::Flush() {
    if (count_ == 0) return;
    // Three glyphs upload 8 registers and draw 12 vertices as 6 triangles. Colour and depth stay
    // in the array after the draw, so glyphs added later keep them without another Set call.
    RasterSetVertexShaderConstantF(0, registers_[0].data(), 2 * count_ + 2);
    RasterDrawIndexedPrimitive(0, 4 * count_, 2 * count_);
    count_ = 0;
}

void GFont::BindTextStates() const {
    const RasterBuiltIns& builtIns = Raster().builtIns;
    RasterSetRenderState(D3DRS_COLORWRITEENABLE, 15);
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
    RasterSetPixelShader(builtIns.pixelShaders[PixelSimpleTexture]);
    RasterSetTexture(0, atlas);
    RasterSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    RasterSetVertexShader(builtIns.textShader);
    RasterSetStreamSourceAndFreq(0, builtIns.textQuadBuffer, 1);
    RasterSetIndices(builtIns.textIndexBuffer);
}

namespace {

// 1 / size, or 0 without an atlas. Atlas sizes are powers of two, so multiplying by this is exact.
float Inverse(int32_t size) {
    return size == 0 ? 0.0f : 1.0f / static_cast<float>(size);
}

} // namespace

void GFont::DrawText(const std::string& text, int32_t first, int32_t count, float x, float y, float depth,
                     const std::map<int32_t, GFontColor>& spans, float alpha, bool centred) {
    std::vector<GFontSpan> array;
    array.reserve(spans.size());
    // A std::map is walked in ascending key order, which gives the sorted array the binary search
    // over spans needs.
    for (const auto& [index, colour] : spans)
        array.push_back({index, colour});
    DrawText(text, first, count, x, y, depth, array.data(), array.size(), alpha, centred);
}

void GFont::DrawText(const std::string& text, int32_t first, int32_t count, float x, float y, float depth,
                     const GFontSpan* spans, size_t spanCount, float alpha, bool centred) {
    BindTextStates();
    GFontGlyphBatch batch;
    DrawText(text, first, count, x, y, depth, spans, spanCount, alpha, centred, batch);
    // The batch has no destructor that draws, so without this call the last glyphs would be lost.
    batch.Flush();
}

// Spans must be sorted by index, and first, count and the span indices all count code points, not
// bytes. x and y are in clip space, where y grows upwards.
void GFont::DrawText(const std::string& text, int32_t first, int32_t count, float x, float y, float depth,
                     const GFontSpan* spans, size_t spanCount, float alpha, bool centred,
                     GFontGlyphBatch& batch) const {
    first = std::max(first, 0);
    // The span in force at the first character; without one below it, the first span (or white) is
    // used rather than reading before the array.
    const GFontSpan* const spansEnd = spans + spanCount;
    // With spans at 0, 5 and 9 and first = 6, the search finds 9 and steps back to 5, leaving 9 as
    // next. With a single span at 4 and first = 0 there is no step back, and its colour holds from
    // the start.
    const GFontSpan* span = std::upper_bound(
        spans, spansEnd, first, [](int32_t index, const GFontSpan& s) { return index < s.index; });
    if (span != spans) --span;
    const GFontColor colour = span != spansEnd ? span->colour : GFontColor{};
    const GFontSpan* next = span != spansEnd ? span + 1 : spansEnd;

    batch.SetColor(colour, alpha);
    batch.SetDepth(depth);

    const stx::utf8_iterator start = stx::utf8_iterator(text) + first;
    const stx::utf8_iterator end = start + count;
    const RasterState& r = Raster();
    const float width = static_cast<float>(r.backBufferWidth);
    // Clip space is 2 units across the back buffer, so px and py are the size of one pixel: 2 /
    // 1280 at a width of 1280.
    const float px = 2.0f / width, py = 2.0f / static_cast<float>(r.backBufferHeight);
    auto lineStart = [&](stx::utf8_iterator from) {
        // GetRangeWidth stops at a line break, so each line is centred by its own width. The
        // halving is done in whole pixels: a width of 101 shifts the line by 50.
        return centred ? x - static_cast<float>(GetRangeWidth(from, end) / 2) * px : x;
    };
    float penX = lineStart(start), penY = y;
    const float du = Inverse(atlasWidth), dv = Inverse(atlasHeight);
    const float glyphHeight = static_cast<float>(lineHeight);

    int32_t consumed = 0;
    const char* const stop = end.byte();
    for (const char* at = start.byte(); at < stop;) {
        const uint32_t c = TakeCodePoint(at, stop);
        const GFontGlyph& glyph = GetGlyph(c);
        // Negative a or c never narrows the quad, but negative c does pull the next glyph back.
        // With a = -2, b = 10 and c = -1 the quad is 10 pixels wide, starts 2 left of the pen, and
        // the pen moves 9.
        const int32_t shown = std::max(glyph.a, 0) + static_cast<int32_t>(glyph.b) + std::max(glyph.c, 0);
        const float advance =
            static_cast<float>(std::max(glyph.a, 0) + static_cast<int32_t>(glyph.b) + glyph.c) * px;
        if (c == LineFeed) {
            penX = lineStart(stx::utf8_iterator(text, at));
            penY -= static_cast<float>(lineHeight + 1) * py;
        } else if (c == Tab) {
            // Stops are counted from the left edge of the screen, not of the text: pixel 95 goes
            // to 120, and so does pixel 90. The added half pixel keeps rounding from dropping the
            // pen to 119 when it is turned back into a pixel.
            const auto p = static_cast<int32_t>((penX + 1.0f) * 0.5f * width);
            penX = (static_cast<float>(p - p % TabStop + TabStop) + 0.5f) * px - 1.0f;
        } else if (c == ' ' || &glyph == &glyphs[0]) {
            // Code points outside the atlas are shown as the space they are measured as: no quad.
            penX += advance;
        } else if (c != CarriageReturn) {
            const float shownWidth = static_cast<float>(shown);
            batch.Add({penX + static_cast<float>(std::min(glyph.a, 0)) * px, penY, shownWidth * px,
                       -glyphHeight * py},
                      {static_cast<float>(glyph.x) * du, static_cast<float>(glyph.y) * dv, shownWidth * du,
                       glyphHeight * dv});
            penX += advance;
        }
        ++consumed;
        // Checked after the character is consumed, so the new colour is in force for the character
        // at the span's index. Line breaks and spaces count as well: with first = 2, a span at 5
        // starts after three code points.
        if (next != spansEnd && first + consumed >= next->index) {
            batch.SetColor(next->colour, alpha);
            ++next;
        }
    }
}
