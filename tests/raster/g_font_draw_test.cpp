// Text drawing: batches, spans, spaces, tabs, line feeds and centring, and the glyphs as they land in the
// back buffer through a software version of the text shaders.
#include "built_in_shaders.h"
#include "d3d9/d3d9_draw_target.h"
#include "font_files.h"
#include "raster/g_font.h"
#include "raster/g_index_buffer.h"
#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/raster_draw.h"
#include "raster/raster_fonts.h"
#include "raster/raster_modules.h"
#include "raster/raster_state_cache.h"
#include "raster_fixture.h"
#include "stx/math_vector.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Registers = std::vector<std::array<float, 4>>;

// Does what "raster_text" and "raster_simpletexture" are relied on to do: each quad's texels from the
// atlas, nearest, tinted by c0 and blended by their alpha over the target. Keeps every batch's constants.
class TextShaders : public D3D9DrawTarget {
public:
    // One entry for each text draw: register 0 is the colour, register 1 the depth, then two
    // registers a glyph. Entries pile up over several calls until a test clears them.
    std::vector<Registers> batches;

    // Returning true reports the draw as a success. Draws with another vertex shader are passed
    // over, so they neither add a batch nor touch the target.
    bool Draw(const D3D9DrawCall& call, const D3D9DeviceState& state, const void*, const void*) override {
        if (!state.vertexShader || state.vertexShader->Implementation() != "raster_text") return true;
        // A glyph is one quad of two triangles, so 96 primitives mean 48 glyphs.
        const uint32_t glyphs = call.primitiveCount / 2;
        const auto& c = state.vertexConstants;
        // Copies only the registers this draw uses. The constants may still hold glyphs of an
        // earlier, larger batch, and taking them all would make the sizes the tests compare
        // meaningless.
        batches.emplace_back(c.begin(), c.begin() + 2 + 2 * glyphs);
        IDirect3DSurface9& target = *state.renderTargets[0];
        const auto* atlas = static_cast<IDirect3DTexture9*>(state.textures[0])->Level(0);
        const float width = static_cast<float>(target.Desc().Width),
                    height = static_cast<float>(target.Desc().Height);
        for (uint32_t q = 0; q < glyphs; ++q) {
            const auto& rect = c[2 + 2 * q];
            const auto& uv = c[3 + 2 * q];
            // Clip space runs from -1 to 1 with y upwards, pixels from 0 with y downwards: on a
            // target 200 pixels wide, a clip x of 0 is pixel 100. The height in the register is
            // negative for the same reason and changes sign here.
            const float left = (rect[0] + 1) / 2 * width, top = (1 - rect[1]) / 2 * height;
            const float w = rect[2] / 2 * width, h = -rect[3] / 2 * height;
            // The bounds take in each pixel the quad touches, even partly; the test on the pixel's
            // centre then decides. A quad from 60.5 to 67.5 visits pixels 60 to 67: the centre of
            // 60 gives s = 0 and is drawn, that of 67 gives s = 1 and is not, which leaves 7
            // columns.
            for (int y = static_cast<int>(top); y < static_cast<int>(std::ceil(top + h)); ++y)
                for (int x = static_cast<int>(left); x < static_cast<int>(std::ceil(left + w)); ++x) {
                    const float s = (x + 0.5f - left) / w, t = (y + 0.5f - top) / h;
                    if (s < 0 || s >= 1 || t < 0 || t >= 1) continue;
                    // The second register holds the cell's corner and size as fractions of the
                    // atlas. Cutting off the fraction picks the nearest texel, and s and t below 1
                    // keep it inside the cell.
                    const auto u = static_cast<UINT>((uv[0] + s * uv[2]) * atlas->Desc().Width);
                    const auto v = static_cast<UINT>((uv[1] + t * uv[3]) * atlas->Desc().Height);
                    const float alpha = atlas->PixelAt(u, v)[3] / 255.0f * c[0][3];
                    uint8_t* pixel = target.PixelAt(static_cast<UINT>(x), static_cast<UINT>(y));
                    for (int channel = 0; channel < 3; ++channel) {
                        // The pixel bytes lie in the order blue, green, red, while the colour
                        // register starts with red, hence 2 - channel.
                        const float tint = c[0][2 - channel] * 255.0f;
                        // Source alpha over inverse source alpha: white at alpha 0.5 over black
                        // gives 127.5, rounded to 128. The target's own alpha byte is left as it
                        // was.
                        pixel[channel] =
                            static_cast<uint8_t>(std::lround(pixel[channel] * (1 - alpha) + tint * alpha));
                    }
                }
        }
        return true;
    }
    void Presented(const IDirect3DSurface9&) override {}
};

class TextDrawingTest : public test::RasterFixture {
protected:
    // The target is cleared to black so that white text leaves exactly the atlas alpha in each
    // colour channel. The glyph test compares the two without a tolerance.
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpDrawingInto(shaders_);
        font_ = RasterGetFont(test::FixedFace, 12, 400, false, false, false);
        RasterClearTarget(stx::math::vector4<float>{0, 0, 0, 0});
    }

    // Clip-space x and y of a pixel position of the back buffer.
    float ClipX(float pixels) { return pixels * 2.0f / static_cast<float>(Raster().backBufferWidth) - 1.0f; }
    // Clip y falls as pixel y grows, so the sign is turned round compared with ClipX. PixelX and
    // PixelY are the inverses, used to read positions back out of the registers.
    float ClipY(float pixels) { return 1.0f - pixels * 2.0f / static_cast<float>(Raster().backBufferHeight); }
    float PixelX(float clip) { return (clip + 1.0f) / 2.0f * static_cast<float>(Raster().backBufferWidth); }
    float PixelY(float clip) { return (1.0f - clip) / 2.0f * static_cast<float>(Raster().backBufferHeight); }

    // The default count of 1000 is larger than any text in these tests, so the whole text is drawn
    // unless a test asks for less. Depth 0.5 and alpha 1 are fixed here and come back in the
    // batch's first two registers.
    void Draw(const std::string& text, float pixelX, float pixelY, int32_t first = 0, int32_t count = 1000,
              const std::map<int32_t, GFontColor>& spans = {{0, GFontColor{}}}, bool centred = false) {
        font_->DrawText(text, first, count, ClipX(pixelX), ClipY(pixelY), 0.5f, spans, 1.0f, centred);
    }
    // Left edges of every quad drawn, in pixels, rounded to a tenth.
    std::vector<float> QuadLefts() {
        // Starts at register 2 to skip colour and depth and steps by two to read positions only.
        // The rounding hides the error of going from pixels to clip space and back, so tests can
        // compare with ==.
        std::vector<float> lefts;
        for (const Registers& batch : shaders_.batches)
            for (size_t k = 2; k < batch.size(); k += 2)
                lefts.push_back(std::round(PixelX(batch[k][0]) * 10.0f) / 10.0f);
        return lefts;
    }
    size_t QuadCount() { return QuadLefts().size(); }

    // Byte 2 of a pixel is red. The back buffer is read directly, without presenting a frame
    // first.
    uint8_t BackBufferRed(int x, int y) { return Device().State().renderTargets[0]->PixelAt(x, y)[2]; }

    test::OnlyFixedFont fonts_;
    TextShaders shaders_;
    // Belongs to the font cache, so the fixture does not delete it.
    GFont* font_ = nullptr;
};

TEST_F(TextDrawingTest, GlyphsLandInTheBackBufferAsTheirAtlasCells) {
    int pen = 40;
    for (const char* character : {"H", "j", "\xD0\xAF"}) {
        Draw(character, static_cast<float>(pen), 30);
        const GFontGlyph& glyph = font_->GetGlyph(stx::utf8_decode(character));
        // A glyph with a negative A starts left of the pen: j, with A -1 and the pen at 70, begins
        // at pixel 69.
        const int cellLeft = pen + std::min(glyph.a, 0);
        // Only a positive A or C adds columns; a negative one overlaps the neighbour and adds
        // none.
        const int shown = std::max(glyph.a, 0) + static_cast<int>(glyph.b) + std::max(glyph.c, 0);
        const GTextureLock lock = font_->atlas->Lock();
        int inked = 0;
        for (int y = 0; y < font_->lineHeight; ++y)
            for (int x = 0; x < shown; ++x) {
                // The pitch is in bytes and may exceed the width times 4, so rows are stepped by
                // it. Alpha is the last of a texel's four bytes.
                const auto* row = static_cast<const uint8_t*>(lock.bits) + size_t(glyph.y + y) * lock.pitch;
                const uint8_t alpha = row[size_t(glyph.x + x) * 4 + 3];
                EXPECT_EQ(BackBufferRed(cellLeft + x, 30 + y), alpha) << character << " " << x << "," << y;
                inked += alpha > 200;
            }
        ReleaseTextureLock(lock);
        // Guards against a blank cell, which would match a blank back buffer and pass every
        // comparison above.
        EXPECT_GT(inked, 4) << character;
        // Nothing beside or above the cell.
        EXPECT_EQ(BackBufferRed(cellLeft - 1, 35), 0) << character;
        EXPECT_EQ(BackBufferRed(cellLeft + shown, 35), 0) << character;
        EXPECT_EQ(BackBufferRed(cellLeft + 2, 29), 0) << character;
        // The glyphs stand 30 pixels apart so that the checks beside one cell do not meet the next
        // glyph.
        pen += 30;
    }
    EXPECT_EQ(shaders_.batches.size(), 3u);
}

TEST_F(TextDrawingTest, DrawingSetsTheTextStates) {
    Draw("a", 10, 10);
    const RasterState& r = Raster();
    EXPECT_EQ(r.renderStates[D3DRS_COLORWRITEENABLE], 15u);
    EXPECT_EQ(r.renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CCW));
    EXPECT_EQ(r.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(r.renderStates[D3DRS_SRCBLEND], static_cast<uint32_t>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(r.renderStates[D3DRS_DESTBLEND], static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
    // With GREATER and a reference of 0, texels of zero alpha are rejected and any other alpha
    // passes on to blending.
    EXPECT_EQ(r.renderStates[D3DRS_ALPHATESTENABLE], 1u);
    EXPECT_EQ(r.renderStates[D3DRS_ALPHAFUNC], static_cast<uint32_t>(D3DCMP_GREATER));
    EXPECT_EQ(r.renderStates[D3DRS_ALPHAREF], 0u);
    EXPECT_EQ(r.samplerStates[D3DSAMP_ADDRESSU], static_cast<uint32_t>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(r.samplerStates[D3DSAMP_ADDRESSV], static_cast<uint32_t>(D3DTADDRESS_CLAMP));
    const auto& draw = Device().CurrentFrame().Draws().back();
    EXPECT_EQ(draw.pixelShader, r.builtIns.pixelShaders[PixelSimpleTexture]->shader);
    // The vertex and index buffers are the shared built-in ones; what differs from glyph to glyph
    // travels in the shader constants.
    EXPECT_EQ(draw.streams[0], r.builtIns.textQuadBuffer->DeviceBuffer());
    EXPECT_EQ(draw.indices, r.builtIns.textIndexBuffer->DeviceBuffer());
    // Colour with the call's alpha, then the depth.
    EXPECT_EQ(shaders_.batches[0][0], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(shaders_.batches[0][1], (std::array<float, 4>{0.5f, 0, 0, 0}));
}

// 300 glyphs split into 126, 126 and 48. The last batch must draw only its own 48 quads, that is
// 192 vertices and 96 triangles.
TEST_F(TextDrawingTest, LongTextsAreDrawnIn126GlyphBatches) {
    Draw(std::string(300, 'x'), 0, 100);
    ASSERT_EQ(shaders_.batches.size(), 3u);
    EXPECT_EQ(shaders_.batches[0].size(), 2u + 2 * 126);
    EXPECT_EQ(shaders_.batches[1].size(), 2u + 2 * 126);
    EXPECT_EQ(shaders_.batches[2].size(), 2u + 2 * 48);
    const auto& draws = Device().CurrentFrame().Draws();
    EXPECT_EQ(draws.back().vertexCount, 4u * 48);
    EXPECT_EQ(draws.back().primitiveCount, 2u * 48);
}

TEST_F(TextDrawingTest, SpacesAndUnknownCodePointsMoveThePenWithoutQuads) {
    // a: advance 7; space: 4; b: A 1.
    Draw("a b", 100, 50);
    // The pen goes from 100 by 7 for a and 4 for the space to 111. The A of b lies inside its
    // quad, so the quad's left edge is the pen itself.
    EXPECT_EQ(QuadLefts(), (std::vector<float>{100, 111}));
    shaders_.batches.clear();
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // b is one. The code point U+20AC has no cell and advances like a space.
    Draw("a\xE2\x82\xAC"
         "b",
         100, 50);
    EXPECT_EQ(QuadLefts(), (std::vector<float>{100, 111}));
}

TEST_F(TextDrawingTest, TabsMoveToTheNext30PixelStop) {
    // The pen at 35 pixels goes to 60.5, and from 60.5 to 90.5 (X has no A).
    Draw("\tX", 35, 50);
    // The batches are not cleared in between, so the list below holds one quad from each call. The
    // stops count from the target's left edge: counted from the text's start at 35, the first
    // would lie beyond 60.5.
    Draw("\t\tX", 35, 50);
    EXPECT_EQ(QuadLefts(), (std::vector<float>{60.5f, 90.5f}));
}

TEST_F(TextDrawingTest, LineFeedsStartANewLineBelow) {
    Draw("ab\r\ncd", 100, 50);
    ASSERT_EQ(shaders_.batches.size(), 1u);
    const Registers& batch = shaders_.batches[0];
    ASSERT_EQ(batch.size(), 2u + 2 * 4);
    // Register 6 is the third quad, c, as neither \r nor \n makes a quad. It is back at the
    // starting x and 16 pixels down: the line height of 15 and one more. The quad of a ends at 15,
    // which leaves that one row between the lines.
    EXPECT_FLOAT_EQ(PixelX(batch[6][0]), 100.0f);
    EXPECT_NEAR(PixelY(batch[6][1]), 50.0f + 16.0f, 1e-3f);
    EXPECT_NEAR(PixelY(batch[2][1] + batch[2][3]), 50.0f + 15.0f, 1e-3f);
}

TEST_F(TextDrawingTest, CentredLinesAreCentredEachOnItsOwnWidth) {
    // "ab" is 15 pixels wide, "cdef" 26.
    Draw("ab\ncdef", 200, 50, 0, 1000, {{0, GFontColor{}}}, true);
    const std::vector<float> lefts = QuadLefts();
    ASSERT_EQ(lefts.size(), 6u);
    // Half the width is taken in whole pixels: 15 / 2 gives 7 and 26 / 2 gives 13. Quad 2 is c,
    // the first of the second line.
    EXPECT_EQ(lefts[0], 200.0f - 7.0f);
    EXPECT_EQ(lefts[2], 200.0f - 13.0f);
}

TEST_F(TextDrawingTest, SpansSwitchColourWithOneFlushAtEachChange) {
    const GFontColor white{1, 1, 1}, red{1, 0, 0};
    // A span's key is the index of the character it starts at, so this makes abc white and def
    // red.
    Draw("abcdef", 10, 10, 0, 1000, {{0, white}, {3, red}});
    ASSERT_EQ(shaders_.batches.size(), 2u);
    EXPECT_EQ(shaders_.batches[0].size(), 2u + 2 * 3);
    EXPECT_EQ(shaders_.batches[0][0], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(shaders_.batches[1].size(), 2u + 2 * 3);
    EXPECT_EQ(shaders_.batches[1][0], (std::array<float, 4>{1, 0, 0, 1}));
    // The span in force at a later first character, and one before the text's first span.
    shaders_.batches.clear();
    Draw("abcdef", 10, 10, 4, 1000, {{0, white}, {3, red}});
    ASSERT_EQ(shaders_.batches.size(), 1u);
    EXPECT_EQ(shaders_.batches[0][0], (std::array<float, 4>{1, 0, 0, 1}));
    shaders_.batches.clear();
    // Characters 0 and 1 come before the first span and take its colour, so reaching index 2
    // changes nothing and causes no flush.
    Draw("abcdef", 10, 10, 0, 1000, {{2, red}});
    ASSERT_EQ(shaders_.batches.size(), 1u);
    EXPECT_EQ(shaders_.batches[0][0], (std::array<float, 4>{1, 0, 0, 1}));
}

// The first span covers just the two spaces, which make no quads. A flush at the change would be a
// draw of zero primitives, so the log is checked for a failed one as well.
TEST_F(TextDrawingTest, ASpanChangeAfterOnlySpacesDrawsNothingEmpty) {
    Draw("  ab", 10, 10, 0, 1000, {{0, GFontColor{}}, {2, GFontColor{0, 1, 0}}});
    ASSERT_EQ(shaders_.batches.size(), 1u);
    EXPECT_EQ(shaders_.batches[0][0], (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_FALSE(test::LogHas("Raster Error DrawIndexedPrimitive Failed"));
}

TEST_F(TextDrawingTest, TheRangeStopsAtTheCountOrTheEndOfTheText) {
    // Starts at c and takes two characters; the next call asks for 100 from index 4 and gets the
    // two that are left.
    Draw("abcdef", 10, 10, 2, 2);
    EXPECT_EQ(QuadCount(), 2u);
    shaders_.batches.clear();
    Draw("abcdef", 10, 10, 4, 100);
    EXPECT_EQ(QuadCount(), 2u);
    shaders_.batches.clear();
    // A start past the end, a negative start with a count of 0, and an empty text without any span
    // all draw nothing.
    Draw("abcdef", 10, 10, 10, 5);
    Draw("abcdef", 10, 10, -3, 0);
    Draw("", 10, 10, 0, 5, {});
    EXPECT_EQ(QuadCount(), 0u);
    // Cut and stray UTF-8 sequences are drawn without reading past the text.
    for (const char* malformed : {"\xE2\x82",
                                  "\x80\x80"
                                  "a\xF0",
                                  "\xFF\n\xC3"})
        Draw(malformed, 10, 10, 0, 100);
    // The cut sequence decodes to U+0082 and the stray byte to U+0080, both in the atlas, and 'a';
    // the rest decode outside it and show as spaces.
    EXPECT_EQ(QuadCount(), 3u);
}

} // namespace
