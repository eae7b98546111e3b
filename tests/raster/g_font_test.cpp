// Font atlases over the GDI stand-in (names, sizes, layout, texels) and every text metric on the fixed font.
#include "font_files.h"
#include "raster/bad_thread.h"
#include "raster/g_font.h"
#include "raster/g_texture.h"
#include "raster/raster_fonts.h"
#include "raster/raster_modules.h"
#include "raster_fixture.h"
#include "support/log_lines.h"

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

namespace {

using test::FixedFace;

class GFontTest : public test::RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        RasterInstallModules();
        SetUpWindowed();
    }

    // Asks the cache on every call and gets the same object back each time. The check is EXPECT
    // because ASSERT can only be used in functions that return void.
    GFont& Font() {
        GFont* font = RasterGetFont(FixedFace, 12, 400, false, false, false);
        EXPECT_NE(font, nullptr);
        return *font;
    }
    int32_t Width(const std::string& text) { return Font().GetTextWidth(text); }

    // The atlas texel at (x, y).
    uint32_t Texel(GFont& font, int32_t x, int32_t y) {
        // Takes and releases the lock for each texel, so no lock is left held when a test goes on
        // to use the font. The row offset is added in bytes, since the pitch is in bytes, before
        // the cast to 32-bit texels, which read as alpha, red, green, blue from the top.
        const GTextureLock lock = font.atlas->Lock();
        const uint32_t texel = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock.bits) +
                                                                 size_t(y) * lock.pitch)[x];
        ReleaseTextureLock(lock);
        return texel;
    }

    test::OnlyFixedFont fonts_;
};

TEST_F(GFontTest, AtlasIsNamedSizedAndHeldOnce) {
    GFont& font = Font();
    // The line height is the font's own and not the 12 that was asked for; the positions of text
    // lines are built on it.
    EXPECT_EQ(font.lineHeight, 15);
    EXPECT_EQ(font.requestedHeight, 12);
    ASSERT_NE(font.atlas, nullptr);
    // Finding the atlas by name adds no use, so the count of 1 below is the font's own hold on it.
    EXPECT_EQ(font.atlas, Raster().textureManager.Find("DejaVu Sans 12 400 0 0 0.bmp"));
    EXPECT_EQ(font.atlas->useCount, 1u);
    EXPECT_EQ(font.atlasWidth, 256);
    EXPECT_EQ(font.atlasHeight, 256);
    // The name is face, height, weight and the three flags as 0 or 1. A negative height keeps its
    // sign, so -3 and 3 give different names.
    EXPECT_EQ(GFontAtlasName("Tahoma", 12, 400, false, false, false), "Tahoma 12 400 0 0 0.bmp");
    EXPECT_EQ(GFontAtlasName("Arial", -3, 700, true, false, true), "Arial -3 700 1 0 1.bmp");
}

TEST_F(GFontTest, PowersOfTwoLieStrictlyAbove) {
    // A power of two goes to the next one, 4 to 8, and not to itself. 0 stays 0, and 0x80000000 is
    // the largest power a uint32_t can hold.
    const uint32_t cases[][2] = {{0, 0}, {1, 2},     {2, 4},     {4, 8},
                                 {5, 8}, {255, 256}, {256, 512}, {0x7FFFFFFF, 0x80000000u}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(NextPowerOfTwoAbove(value), expected) << value;
}

TEST_F(GFontTest, CellsAreLaidOutInRowsWithoutOverlapping) {
    GFont& font = Font();
    EXPECT_EQ(font.glyphs[0].x, 0);
    EXPECT_EQ(font.glyphs[0].y, 0);
    for (size_t i = 0; i < GFontGlyphCount; ++i) {
        const GFontGlyph& glyph = font.glyphs[i];
        // The right edge may touch the atlas width but not pass it. A negative A widens the cell
        // on the left: j with A -1 needs one column more than its cell width.
        EXPECT_LT(glyph.x + std::max(-glyph.a, 0) + glyph.CellWidth(), font.atlasWidth + 1) << i;
        // Rows are the line height and one pixel apart, so at a line height of 15 they start at 0,
        // 16, 32 and so on.
        EXPECT_EQ(glyph.y % (font.lineHeight + 1), 0) << i;
        EXPECT_LE(glyph.y + font.lineHeight, font.atlasHeight) << i;
        if (i == 0) continue;
        const GFontGlyph& previous = font.glyphs[i - 1];
        // A cell either starts exactly where the previous one ends or opens the next row at x 0.
        // As nothing else is accepted, no two cells can overlap and no row is skipped.
        if (glyph.y == previous.y)
            EXPECT_EQ(glyph.x, previous.x + std::max(-previous.a, 0) + previous.CellWidth()) << i;
        else
            EXPECT_TRUE(glyph.x == 0 && glyph.y == previous.y + font.lineHeight + 1) << i;
    }
}

TEST_F(GFontTest, AtlasTexelsAreWhiteWithTheDrawingAsAlpha) {
    GFont& font = Font();
    // The same glyph drawn directly by GDI, white on black, at its cell's inset.
    HFONT gdiFont = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, FixedFace);
    HDC context = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // A bitmap of 32 by 32 pixels at 24 bits. A positive height stores the rows bottom-up, which
    // does not matter here because GetPixel counts y from the top.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, 32, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The previous objects are kept so they can be selected again at the end: GDI objects must not
    // be deleted while selected into a context.
    HGDIOBJ oldFont = SelectObject(context, gdiFont);
    HGDIOBJ oldBitmap = SelectObject(context, bitmap);
    SetTextColor(context, RGB(255, 255, 255));
    SetBkColor(context, RGB(0, 0, 0));
    for (char16_t character : {u'H', u'j', u'Я'}) {
        const GFontGlyph& glyph = font.GetGlyph(character);
        // Moves a glyph with a negative A to the right, so the part left of its origin still falls
        // inside the bitmap: j is drawn at x 1.
        const int inset = std::max(-glyph.a, 0);
        ASSERT_TRUE(TextOutW(context, inset, 0, reinterpret_cast<const WCHAR*>(&character), 1));
        int inked = 0;
        for (int y = 0; y < font.lineHeight; ++y)
            for (int x = 0; x < inset + glyph.CellWidth(); ++x) {
                const COLORREF pixel = GetPixel(context, x, y);
                // The mean of the three channels, rounded to nearest by the added 1: a sum of 383
                // gives 384 / 3 = 128, a sum of 382 gives 127.
                const uint32_t alpha = (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) + 1u) / 3u;
                // Colour is white in every texel, even where nothing is drawn, and the drawing
                // shows only in the alpha.
                EXPECT_EQ(Texel(font, glyph.x + x, glyph.y + y), (alpha << 24) | 0x00FFFFFFu)
                    << static_cast<int>(character) << " at " << x << "," << y;
                inked += alpha > 128;
            }
        EXPECT_GT(inked, 8) << static_cast<int>(character);
        // Wipes the glyph before the next one: text is drawn with an opaque background by default,
        // so four spaces of 4 pixels paint 16 black columns.
        TextOutW(context, 0, 0, u"    ", 4);
    }
    SelectObject(context, oldFont);
    SelectObject(context, oldBitmap);
    DeleteObject(gdiFont);
    DeleteObject(bitmap);
    DeleteDC(context);
    // Below the last row of cells nothing was drawn.
    for (int32_t x = 0; x < font.atlasWidth; x += 7)
        EXPECT_EQ(Texel(font, x, font.atlasHeight - 1), 0x00FFFFFFu);
}

TEST_F(GFontTest, CodePointsOutsideTheAtlasAreTheSpace) {
    GFont& font = Font();
    // The values lie on both sides of the two ranges held, 32 to 255 and 1040 to 1103. Comparing
    // addresses shows that the very cell of the space is returned, not a copy or one that looks
    // the same.
    for (uint32_t outside : {0u, 10u, 13u, 31u, 256u, 1039u, 1104u, 0x20ACu, 0x10FFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(&font.GetGlyph(outside), &font.glyphs[0]) << outside;
    EXPECT_EQ(&font.GetGlyph('A'), &font.glyphs['A' - 32]);
    EXPECT_EQ(&font.GetGlyph(255), &font.glyphs[223]);
    // The second range follows the first without a gap: 255 is cell 255 - 32 = 223, 1040 is cell
    // 224 and 1103 is cell 224 + 63 = 287.
    EXPECT_EQ(&font.GetGlyph(1040), &font.glyphs[224]);
    EXPECT_EQ(&font.GetGlyph(1103), &font.glyphs[287]);
    EXPECT_EQ(font.GetTextWidth("a\xE2\x82\xAC"), font.GetTextWidth("a "));
}

// Advances on the fixed font at 12 pixels: space 4, a 7 (A 0), b 8 (A 1), c 7, d 8, e 7, f 4, T 7 (A -1),
// j 3 (A -1).
TEST_F(GFontTest, WidthsAndHeights) {
    // A text is as wide as its widest line, and each line's first glyph loses its A. "bc" is 8 + 7
    // - 1 = 14, and "Tj" is 7 + 3 + 1 = 11 because taking off an A of -1 adds a pixel. In "a\r\nb"
    // the carriage return takes no room, and b alone is 8 - 1 = 7.
    const struct {
        const char* text;
        int32_t width;
    } widths[] = {{"", 0},          {"abc", 22},      {"bc", 14},    {"Tj", 11},
                  {"ab\ncdef", 26}, {"abcd\nef", 30}, {"a\r\nb", 7}, {"\xD0\x90\xD0\x91", 16}};
    for (const auto& [text, width] : widths)
        EXPECT_EQ(Width(text), width) << text;
    EXPECT_EQ(Font().GetTextHeight(""), 15);
    // Each line feed adds 16 to the first line's 15, even when no character follows it, so two
    // give 47.
    EXPECT_EQ(Font().GetTextHeight("a\nb"), 31);
    EXPECT_EQ(Font().GetTextHeight("\n\n"), 47);
    const std::string text = "abc\ndef";
    // The range spans both lines and gives the wider, abc. A range that holds only b loses b's A,
    // 8 - 1 = 7, as if it were a line of its own.
    EXPECT_EQ(Font().GetRangeWidth(stx::utf8_iterator(text), stx::utf8_iterator(text) + 7), 22);
    EXPECT_EQ(Font().GetRangeWidth(stx::utf8_iterator(text) + 1, stx::utf8_iterator(text) + 2), 7);
    EXPECT_EQ(Font().GetRangeWidth(stx::utf8_iterator(text) + 4, stx::utf8_iterator(text) + 4), 0);
}

// The count is held to the range from 0 to the text's length. Unlike GetTextWidth, a line feed
// does not start a new measure: in "a\nb" the b keeps its A, so the result is 7 + 8 = 15.
TEST_F(GFontTest, PrefixWidths) {
    GFont& font = Font();
    EXPECT_EQ(font.GetPrefixWidth("abcdef", 3), Width("abc"));
    EXPECT_EQ(font.GetPrefixWidth("abcdef", 0), 0);
    EXPECT_EQ(font.GetPrefixWidth("abcdef", -5), 0);
    EXPECT_EQ(font.GetPrefixWidth("ab", 10), Width("ab"));
    // Line breaks count among the n but take no room; only the very first glyph loses its A.
    EXPECT_EQ(font.GetPrefixWidth("a\nb", 3), 15);
}

// The answer is the gap between characters nearest to x. The a covers 0 to 7, so 3 gives 0 and 4
// gives 1; the b covers 7 to 15, so 12 is past its middle and gives 2. An x below 0 gives the end
// of the text, as does one beyond it. The results for "a\nb" match a line feed as wide as a space,
// from 7 to 11 with its middle at 9.
TEST_F(GFontTest, CharacterIndicesUnderAnX) {
    const struct {
        const char* text;
        int32_t x;
        int32_t index;
    } cases[] = {{"ab", 100, 2}, {"\xD0\x90\xD0\x91", 100, 2},
                 {"ab", 0, 0},   {"ab", 3, 0},
                 {"ab", 4, 1},   {"ab", 7, 1},
                 {"ab", 12, 2},  {"", 5, 0},
                 {"ab", -1, 2},  {"a\nb", 8, 1},
                 {"a\nb", 10, 2}};
    for (const auto& [text, x, index] : cases)
        EXPECT_EQ(Font().GetCharIndexAt(text, x), index) << text << " at " << x;
}

TEST_F(GFontTest, CaretPositions) {
    GFont& font = Font();
    // Positions are relative to the start: index 4 is at (7, 16) from the text's beginning but at
    // (7, 0) when the start is 3. A negative start counts as 0. A start or an index past the end
    // gives (0, 0), not the end of the text.
    const struct {
        int32_t start, index, x, y;
    } cases[] = {{0, 2, 15, 0},  {0, 3, 0, 16}, {0, 4, 7, 16}, {0, 0, 0, 0}, {2, 2, 0, 0},
                 {10, 11, 0, 0}, {0, 9, 0, 0},  {3, 4, 7, 0},  {-3, 1, 7, 0}};
    for (const auto& c : cases) {
        const GFontPoint caret = font.GetCaretPosition("ab\ncd", c.start, c.index);
        EXPECT_EQ(caret.x, c.x) << c.start << " " << c.index;
        EXPECT_EQ(caret.y, c.y) << c.start << " " << c.index;
    }
}

TEST_F(GFontTest, CharacterIndicesUnderAPoint) {
    // An index of -1 means no character was hit. The first line answers from y -4 to 19, although
    // the second begins at 16, and from 20 the second line answers. At x 5 the point is past the
    // middle of c, so the index is 4. The result counts from the beginning of the text even when
    // the start is 3.
    const struct {
        int32_t start, x, y, index;
    } cases[] = {{0, 1, 0, 0},  {0, 1, -4, 0}, {0, 1, -5, -1}, {0, 1, 19, 0},  {0, 100, 0, -1},
                 {0, 1, 20, 3}, {0, 5, 20, 4}, {3, 1, 0, 3},   {0, 1, 100, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Font().GetCharIndexAtPoint("ab\ncd", c.start, c.x, c.y), c.index)
            << c.start << " " << c.x << "," << c.y;
}

TEST_F(GFontTest, FittingCharactersAndSpans) {
    GFont& font = Font();
    // The width must stay below the limit: abc is exactly 22 and does not fit into 22, so the
    // count is 2. The result is a number of characters from the start, not an index.
    EXPECT_EQ(font.CountFittingChars("abcdef", 0, 22), 2);
    EXPECT_EQ(font.CountFittingChars("abcdef", 0, 100), 6);
    EXPECT_EQ(font.CountFittingChars("abcdef", 4, 100), 2);
    EXPECT_EQ(font.CountFittingChars("abcdef", 6, 100), 0);
    // All three fit although a and b together make 15, because the measure starts again after the
    // line feed.
    EXPECT_EQ(font.CountFittingChars("a\nb", 0, 15), 3);

    const std::string text = "abcdef";
    stx::utf8_iterator start(text), end(text);
    // Here a width equal to the limit does fit: b and c make 8 + 7 = 15. The first glyph keeps its
    // A, and end is set one past the last character that fits.
    EXPECT_EQ(font.FitSpan(text, 1, 15, start, end), 15);
    EXPECT_EQ(start - stx::utf8_iterator(text), 1);
    EXPECT_EQ(end - stx::utf8_iterator(text), 3);
    // GetTextWidth takes the first glyph's A off and FitSpan does not, so it is added back for the
    // comparison.
    EXPECT_EQ(font.FitSpan(text, 0, 1000, start, end), Width(text) + font.GetGlyph('a').a);
    EXPECT_TRUE(end.at_end());
    EXPECT_EQ(font.FitSpan(text, 6, 1000, start, end), 0);
    EXPECT_TRUE(start.at_end() && end.at_end());

    // Walks backwards from the given character, itself included, and returns the first index that
    // fits. From the end, f takes 4 and e would make 11, more than 10, so the result is 5. An
    // index past the text starts at its last character.
    EXPECT_EQ(font.FitBackward(text, 6, 10), 5);
    EXPECT_EQ(font.FitBackward(text, 99, 10), 5);
    // With no width not even c at index 2 fits, so the answer is the index after it.
    EXPECT_EQ(font.FitBackward(text, 2, 0), 3);
    EXPECT_EQ(font.FitBackward(text, 3, 100), 0);
    EXPECT_EQ(font.FitBackward(text, -2, 0), 0);
}

TEST_F(GFontTest, LineBreaksForEditingAndWrapping) {
    GFont& font = Font();
    // A forced break ends the line at the overflowing character, which starts the next line; a line
    // whose first character already overflows keeps that one character.
    const struct {
        // End is where the line's characters stop and next is where the following line begins.
        // They differ when a space or line feed is dropped between the lines: "ab cd ef" overflows
        // at c, 19 + 7 = 26 over 20, and goes back to the space, with end 2 and next 3.
        const char* text;
        int32_t width, start, end, next;
    } edit[] = {{"abcdefghij", 20, 0, 2, 2}, {"ab cd ef", 20, 0, 2, 3},
                {"ab\ncd", 100, 0, 2, 3},    {"abc", 100, 0, 3, 3},
                {"a\rbcdefg", 20, 0, 3, 3},  {"abcdefghij", 20, 3, 6, 6},
                {"abc", 0, 0, 1, 1},         {"abc", 0, 2, 3, 3},
                {" ab", 0, 0, 1, 1},         {"\xD0\x96\xD0\x96", 0, 0, 1, 1}};
    for (const auto& c : edit) {
        // One string object must serve both the call and the check, because the byte offset is the
        // difference of two pointers into it.
        const std::string text = c.text;
        const GFontLineBreak found = font.FindEditLineBreak(text, c.width, c.start);
        EXPECT_EQ(found.end, c.end) << c.text << " from " << c.start;
        EXPECT_EQ(found.next, c.next) << c.text << " from " << c.start;
        // Bytes and characters differ outside ASCII: for the two Cyrillic letters next is 1 but
        // nextByte is 2.
        EXPECT_EQ(found.nextByte,
                  static_cast<size_t>((stx::utf8_iterator(text) + c.next).byte() - text.data()))
            << c.text << " from " << c.start;
    }
    // Walking lines over a control narrower than any glyph ends, and every character is on one line.
    const std::string narrow = "ab c\xD0\x96"
                               "d";
    int32_t lines = 0;
    size_t byte = 0;
    // The limit of 100 lines ends the loop should a line ever fail to advance. The text has 6
    // characters in 7 bytes, so the final byte offset also shows that the two-byte letter was
    // stepped over whole.
    for (int32_t start = 0; start < 6 && lines < 100; ++lines) {
        // Start and byte name the same place in the text, once in characters and once in bytes, so
        // both have to be carried over from the line before.
        const GFontLineBreak line = font.FindEditLineBreakAt(narrow, 1, start, byte);
        EXPECT_EQ(line.end, start + 1);
        start = line.next;
        byte = line.nextByte;
    }
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(byte, narrow.size());

    // Unlike the edit breaks, a word is never cut here: ten letters without a space run to index
    // 10 although 20 pixels hold only two. With a space or line feed in reach, the wrap point is
    // that character itself.
    const struct {
        const char* text;
        int32_t width;
        int32_t index;
    } wrap[] = {{"abcdefghij", 20, 10}, {"ab cd ef", 20, 2}, {"ab\ncd", 100, 2}, {"abcdefghij klm", 20, 10}};
    for (const auto& c : wrap) {
        const std::string text = c.text;
        stx::utf8_iterator out(text);
        font.FindWrapPoint(text, c.width, stx::utf8_iterator(text), out);
        EXPECT_EQ(out - stx::utf8_iterator(text), c.index) << c.text;
    }
}

TEST_F(GFontTest, TheCacheKeepsOneFontPerFaceAndStyle) {
    GFont* regular = RasterGetFont(FixedFace, 12, 400, false, false, false);
    EXPECT_EQ(RasterGetFont(FixedFace, 12, 400, false, false, false), regular);
    GFont* bold = RasterGetFont(FixedFace, 12, 700, false, false, false);
    // Face names are compared with their case, so this spelling gets a font of its own.
    GFont* lowerCase = RasterGetFont("dejavu sans", 12, 400, false, false, false);
    GFont* underlined = RasterGetFont(FixedFace, 12, 400, false, true, false);
    EXPECT_NE(bold, regular);
    EXPECT_NE(lowerCase, regular);
    EXPECT_NE(underlined, regular);
    // The cache keeps the order in which fonts were first asked for, and the repeated request
    // added no entry.
    EXPECT_EQ(Raster().fontCache, (std::vector<GFont*>{regular, bold, lowerCase, underlined}));
    ASSERT_NE(bold->atlas, nullptr);
    EXPECT_NE(bold->atlas, regular->atlas);
    EXPECT_GT(bold->GetTextWidth("Wide text"), regular->GetTextWidth("Wide text"));

    // The atlas pointer is taken before the clear, since the font must not be used afterwards. The
    // texture outlives it with no use left.
    GTexture* atlas = regular->atlas;
    RasterClearFontCache();
    EXPECT_TRUE(Raster().fontCache.empty());
    EXPECT_EQ(atlas->useCount, 0u);
}

TEST_F(GFontTest, AFontThatCannotBeCreatedLeavesAnEmptyAtlas) {
    // The font file is taken away first, so that no other face can stand in for the missing one.
    EXPECT_TRUE(RemoveFontResourceA(test::FixedFontFile));
    GFont& font = *RasterGetFont("Missing", 12, 400, false, false, false);
    EXPECT_TRUE(test::LogHas("Raster Error Font CreateFont failed"));
    EXPECT_EQ(test::LogCount("Raster Error Font GetCharWidth32 failed"), 2u);
    EXPECT_TRUE(test::LogHas("Raster Error Font GetTextExtentPoint32 failed"));
    // Without metrics from GDI the line height falls back to the requested 12, and every width is
    // 0.
    EXPECT_EQ(font.lineHeight, 12);
    ASSERT_NE(font.atlas, nullptr);
    // Looks at every third texel both ways, as each look takes a lock. ASSERT stops at the first
    // wrong texel instead of reporting thousands.
    for (int32_t y = 0; y < font.atlasHeight; y += 3)
        for (int32_t x = 0; x < font.atlasWidth; x += 3)
            ASSERT_EQ(Texel(font, x, y), 0x00FFFFFFu);
    EXPECT_EQ(font.GetTextWidth("abc"), 0);
}

TEST_F(GFontTest, AnAtlasTooLargeForTheDeviceIsRefused) {
    GFont& font = *RasterGetFont(FixedFace, 3000, 400, false, false, false);
    EXPECT_EQ(font.atlas, nullptr);
    EXPECT_EQ(font.atlasWidth, 0);
    EXPECT_EQ(font.atlasHeight, 0);
    // Only the start of the message is compared, so the dimensions that follow are left open;
    // rfind from position 0 can match nowhere but at the front.
    const std::string refusal =
        "Creating a texture \"DejaVu Sans 3000 400 0 0 0.bmp\"failed with dimensions ";
    const std::vector<std::string> lines = test::LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.rfind(refusal, 0) == 0; }));
    // The metrics do not depend on the atlas, so text can still be measured when there is no
    // texture.
    EXPECT_GT(font.GetTextWidth("a"), 1000);
}

TEST_F(GFontTest, MetricsStayInsideMalformedText) {
    GFont& font = Font();
    // The fixed seed gives the same texts on every run, so a failing one can be repeated.
    std::mt19937 random(21);
    const char pieces[] = {'a',    ' ',    '\n',   '\r',   '\t',   '\x80',
                           '\xBF', '\xC3', '\xD0', '\xE2', '\xF0', '\xFF'};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i)
            text += pieces[random() % sizeof(pieces)];
        // Texts have 0 to 11 bytes and n runs from -2 to 13, so positions before the start and
        // past the end both come up. The width runs from 0 to 39.
        const int32_t n = static_cast<int32_t>(random() % 16) - 2,
                      width = static_cast<int32_t>(random() % 40);
        stx::utf8_iterator from(text), to(text);
        // The results are dropped: these calls only have to return. The iterators handed back are
        // checked to lie no further than the end of the text.
        font.GetTextWidth(text);
        font.GetPrefixWidth(text, n);
        font.GetCharIndexAt(text, width);
        font.GetCaretPosition(text, n / 2, n);
        font.GetCharIndexAtPoint(text, n, width, width / 3);
        font.CountFittingChars(text, n, width);
        font.FitSpan(text, n, width, from, to);
        EXPECT_LE(from.byte() - text.data(), static_cast<ptrdiff_t>(text.size()));
        font.FitBackward(text, n, width);
        font.FindEditLineBreak(text, width, n);
        font.FindWrapPoint(text, width, stx::utf8_iterator(text) + n, to);
        EXPECT_LE(to.byte() - text.data(), static_cast<ptrdiff_t>(text.size()));
    }
}

TEST_F(GFontTest, FontsAreBuiltOnTheRenderThreadOnly) {
    // Builds the 12 pixel font on this thread first, so the other thread only has to find it in
    // the cache. Asking for 13 there would mean building one, which throws.
    GFont* built = &Font();
    bool threw = false;
    GFont* found = nullptr;
    std::thread other([&] {
        found = RasterGetFont(FixedFace, 12, 400, false, false, false);
        // Caught inside the thread because an exception leaving a thread's function ends the
        // program. The results are compared after the join, when the other thread no longer writes
        // them.
        try {
            RasterGetFont(FixedFace, 13, 400, false, false, false);
        } catch (const bad_thread&) {
            threw = true;
        }
    });
    other.join();
    EXPECT_EQ(found, built);
    EXPECT_TRUE(threw);
    // The refused font left no entry behind in the cache.
    EXPECT_EQ(Raster().fontCache.size(), 1u);
}

} // namespace
