// The GDI stand-in: fonts, memory contexts, DIB sections, widths, extents, drawn text and pixel reads.
#include "font_files.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

using test::FixedFace;

// A negative height asks for the character height without internal leading, a positive one for the
// cell height: MakeFont(-12) gives a cell of 15 rows, and so does MakeFont(15).
HFONT MakeFont(int height, int weight = FW_NORMAL, const char* face = FixedFace) {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, 0, face);
}

// A positive height makes a bottom-up section, a negative one a top-down section. The image size
// may stay 0 because the size of BI_RGB data follows from the other fields.
BITMAPINFO DibInfo(LONG width, LONG height, WORD bits = 24) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
    return info;
}

// Asks for a range of one character. A is the space before the black box, B the box's width and C
// the space after it; A + B + C is how far the pen moves, and A or C may be negative.
ABC WidthsOf(HDC context, UINT character) {
    ABC abc{};
    EXPECT_TRUE(GetCharABCWidthsW(context, character, character, &abc));
    return abc;
}

class GdiStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the font exists, so that TearDown can check that deleting the font gave back
        // what it took.
        freeTypeUsesBefore_ = GdiFreeTypeUses();
        font_ = MakeFont(-12);
        ASSERT_NE(font_, nullptr);
        context_ = CreateCompatibleDC(nullptr);
        info_ = DibInfo(64, 32);
        bitmap_ = CreateDIBSection(context_, &info_, DIB_RGB_COLORS, &bits_, nullptr, 0);
        ASSERT_NE(bitmap_, nullptr);
        // SelectObject returns what was selected before. Both are kept because font and bitmap
        // cannot be deleted while selected, so TearDown has to put the old ones back first.
        previousFont_ = SelectObject(context_, font_);
        previousBitmap_ = SelectObject(context_, bitmap_);
        SetTextColor(context_, RGB(255, 255, 255));
        SetBkColor(context_, RGB(0, 0, 0));
    }
    void TearDown() override {
        SelectObject(context_, previousFont_);
        SelectObject(context_, previousBitmap_);
        EXPECT_TRUE(DeleteObject(font_));
        EXPECT_TRUE(DeleteObject(bitmap_));
        EXPECT_TRUE(DeleteDC(context_));
        // No object may be left, so a test that makes fonts, bitmaps or contexts of its own has to
        // delete them before it ends.
        EXPECT_EQ(GdiLiveObjectCount(), 0);
        // The deleted font gave back its use of FreeType (released when no use is left).
        EXPECT_EQ(GdiFreeTypeUses(), freeTypeUsesBefore_);
    }

    // Columns of the bitmap holding any non-black pixel.
    std::vector<int> InkedColumns() {
        // The break after the first inked pixel lists a column once, and the outer loop gives
        // ascending order, the same order in which a test builds its expected list.
        std::vector<int> columns;
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 32; ++y)
                if (GetPixel(context_, x, y) != 0) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }

    test::OnlyFixedFont fonts_;
    int freeTypeUsesBefore_ = 0;
    HFONT font_ = nullptr;
    HDC context_ = nullptr;
    BITMAPINFO info_{};
    void* bits_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previousFont_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
};

TEST_F(GdiStandInTest, WidthsOfTheFixedFontAtTwelvePixels) {
    const struct {
        char16_t character;
        int a;
        UINT b;
        int c;
    } cases[] = {{u' ', 0, 0, 4},   {u'H', 1, 7, 1},  {u'j', -1, 4, 0},
                 {u'T', -1, 9, -1}, {u'W', 0, 12, 0}, {u'А', 0, 9, -1}};
    for (const auto& expected : cases) {
        const ABC abc = WidthsOf(context_, expected.character);
        EXPECT_EQ(abc.abcA, expected.a) << static_cast<int>(expected.character);
        EXPECT_EQ(abc.abcB, expected.b) << static_cast<int>(expected.character);
        EXPECT_EQ(abc.abcC, expected.c) << static_cast<int>(expected.character);
    }
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(context_, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26, &extent));
    EXPECT_EQ(extent.cx, 208);
    EXPECT_EQ(extent.cy, 15);
}

TEST_F(GdiStandInTest, ExtentIsTheSumOfTheAdvances) {
    const char* text = "Tj W";
    int advances = 0;
    // By the widths in the test above, T moves the pen 7, j 3, the space 4 and W 12, so the text
    // is 26 wide, with no kerning added. A length of 0 succeeds with width 0; a negative one
    // fails.
    for (const char* c = text; *c; ++c) {
        const ABC abc = WidthsOf(context_, static_cast<unsigned char>(*c));
        advances += abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    }
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(context_, text, 4, &extent));
    EXPECT_EQ(extent.cx, advances);
    ASSERT_TRUE(GetTextExtentPoint32A(context_, text, 0, &extent));
    EXPECT_EQ(extent.cx, 0);
    EXPECT_FALSE(GetTextExtentPoint32A(context_, text, -1, &extent));
}

TEST_F(GdiStandInTest, TextIsDrawnInsideTheBlackBoxOfEachGlyph) {
    const WCHAR text[] = u"Hj";
    ASSERT_TRUE(TextOutW(context_, 10, 4, text, 2));
    const ABC h = WidthsOf(context_, u'H');
    const ABC j = WidthsOf(context_, u'j');
    // H covers columns 11 to 17 and moves the pen from 10 to 19. With A = -1 and B = 4, j covers
    // 18 to 21, so columns 11 to 21 are expected. abcB is unsigned, and the casts keep the sums
    // signed.
    const int jPen = 10 + h.abcA + static_cast<int>(h.abcB) + h.abcC;
    std::vector<int> expected;
    for (int x = 10 + h.abcA; x < 10 + h.abcA + static_cast<int>(h.abcB); ++x)
        expected.push_back(x);
    for (int x = jPen + j.abcA; x < jPen + j.abcA + static_cast<int>(j.abcB); ++x)
        if (expected.back() != x) expected.push_back(x);
    EXPECT_EQ(InkedColumns(), expected);
    // The stems of H are nearly white; the glyph sits below the cell's top row.
    EXPECT_GE(GetRValue(GetPixel(context_, 10 + h.abcA, 9)), 200);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(GetPixel(context_, x, 4), 0u);
}

TEST_F(GdiStandInTest, BottomUpSectionsKeepTheTopRowLastInMemory) {
    const WCHAR bar[] = u"_";
    ASSERT_TRUE(TextOutW(context_, 0, 0, bar, 1));
    int inkedRow = -1;
    for (int y = 0; y < 32 && inkedRow < 0; ++y)
        if (GetPixel(context_, 2, y) != 0) inkedRow = y;
    ASSERT_GE(inkedRow, 0);
    // 64 x 3 = 192 is a multiple of four, so rows have no padding. Screen row y lies at memory row
    // 31 - y. The cell is only 15 rows high, so the mirrored place checked last has no ink.
    const uint32_t stride = 64 * 3;
    const auto* memory = static_cast<const uint8_t*>(bits_);
    EXPECT_NE(memory[(31 - inkedRow) * stride + 2 * 3], 0);
    EXPECT_EQ(memory[inkedRow * stride + 2 * 3], 0);
}

TEST_F(GdiStandInTest, OpaqueBackgroundFillsTheCellAndTransparentKeepsIt) {
    SetBkColor(context_, RGB(10, 20, 30));
    const WCHAR space[] = u" ";
    ASSERT_TRUE(TextOutW(context_, 0, 0, space, 1));
    // The space moves the pen 4 and the cell is 15 high, so the background covers columns 0 to 3
    // and rows 0 to 14: (3,14) is its last pixel, while (4,0) and (0,15) are just outside.
    EXPECT_EQ(GetPixel(context_, 0, 0), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(context_, 3, 14), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(context_, 4, 0), 0u);
    EXPECT_EQ(GetPixel(context_, 0, 15), 0u);
    EXPECT_EQ(SetBkMode(context_, TRANSPARENT), OPAQUE);
    ASSERT_TRUE(TextOutW(context_, 20, 0, space, 1));
    EXPECT_EQ(GetPixel(context_, 20, 0), 0u);
}

TEST_F(GdiStandInTest, PixelsOutsideTheBitmapAreInvalidNeverRead) {
    // One step past each side, then the extremes, where a row offset computed before the range
    // check would overflow.
    const int outside[][2] = {{-1, 0},      {0, -1},     {64, 0}, {0, 32}, {INT_MIN, INT_MIN},
                              {INT_MAX, 5}, {5, INT_MAX}};
    for (const auto& point : outside)
        EXPECT_EQ(GetPixel(context_, point[0], point[1]), CLR_INVALID) << point[0] << "," << point[1];
    EXPECT_EQ(GetPixel(context_, 63, 31), 0u);
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
}

TEST_F(GdiStandInTest, DrawingIsClippedToTheBitmap) {
    // Ten W take 120 pixels: the first call runs off the right and bottom edges, the second starts
    // above and to the left, and in the third adding the advances to the pen would overflow an
    // int. All three succeed, even where nothing is visible.
    const WCHAR text[] = u"WWWWWWWWWW";
    EXPECT_TRUE(TextOutW(context_, 40, 25, text, 10));
    EXPECT_TRUE(TextOutW(context_, -30, -10, text, 10));
    EXPECT_TRUE(TextOutW(context_, INT_MAX - 5, INT_MAX - 5, text, 10));
    EXPECT_NE(GetPixel(context_, 45, 30), 0u);
}

TEST_F(GdiStandInTest, LargerAndBolderFontsAreWider) {
    HFONT bold = MakeFont(-12, FW_BOLD);
    HFONT large = MakeFont(-24);
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(large, nullptr);
    auto extent = [&](HFONT font) {
        SelectObject(context_, font);
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(context_, "Wide text", 9, &size));
        return size;
    };
    const SIZE normalSize = extent(font_);
    EXPECT_GT(extent(bold).cx, normalSize.cx);
    const SIZE largeSize = extent(large);
    // Twice the height should about double the size; a factor of 3 / 2 leaves room for rounding to
    // whole pixels.
    EXPECT_GT(largeSize.cx, normalSize.cx * 3 / 2);
    EXPECT_GT(largeSize.cy, normalSize.cy * 3 / 2);
    SelectObject(context_, font_);
    EXPECT_TRUE(DeleteObject(bold));
    EXPECT_TRUE(DeleteObject(large));
}

TEST_F(GdiStandInTest, PositiveHeightsAskForTheCellHeight) {
    HFONT cell = MakeFont(15);
    ASSERT_NE(cell, nullptr);
    SelectObject(context_, cell);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(context_, "A", 1, &size));
    EXPECT_EQ(size.cy, 15);
    SelectObject(context_, font_);
    EXPECT_TRUE(DeleteObject(cell));
}

TEST_F(GdiStandInTest, UnknownFacesFallBackAndFaceNamesIgnoreCase) {
    for (const char* face : {"Tahoma", "dejavu sans", ""}) {
        HFONT font = MakeFont(-12, FW_NORMAL, face);
        ASSERT_NE(font, nullptr) << face;
        SelectObject(context_, font);
        // A black box of 12 for W is the fixed font's width at this height, so it shows which font
        // was used.
        EXPECT_EQ(WidthsOf(context_, u'W').abcB, 12u) << face;
        SelectObject(context_, font_);
        EXPECT_TRUE(DeleteObject(font));
    }
    HFONT unnamed = MakeFont(-12, FW_NORMAL, nullptr);
    EXPECT_NE(unnamed, nullptr);
    EXPECT_TRUE(DeleteObject(unnamed));
}

TEST_F(GdiStandInTest, FontsCannotBeCreatedWithoutAnyFaceOrAtAbsurdSizes) {
    EXPECT_EQ(MakeFont(-100000), nullptr);
    EXPECT_EQ(MakeFont(INT_MIN), nullptr);
    EXPECT_TRUE(RemoveFontResourceA(test::FixedFontFile));
    // The second removal fails since the file is no longer registered. font_ was made earlier and
    // can still be deleted in TearDown.
    EXPECT_FALSE(RemoveFontResourceA(test::FixedFontFile));
    EXPECT_EQ(MakeFont(-12), nullptr);
    EXPECT_EQ(AddFontResourceA("/nonexistent/font.ttf"), 0);
    EXPECT_EQ(AddFontResourceA(nullptr), 0);
}

TEST_F(GdiStandInTest, ObjectsInUseOrUnknownAreRefused) {
    // Selected objects stay alive until they are put back.
    EXPECT_FALSE(DeleteObject(font_));
    EXPECT_FALSE(DeleteObject(bitmap_));
    int notAnObject = 0;
    EXPECT_EQ(SelectObject(context_, &notAnObject), nullptr);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(&notAnObject), font_), nullptr);
    EXPECT_FALSE(DeleteObject(&notAnObject));
    EXPECT_FALSE(DeleteObject(context_));
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&notAnObject)), nullptr);
    // Widths of a reversed range or into nowhere fail.
    ABC abc{};
    EXPECT_FALSE(GetCharABCWidthsW(context_, 66, 65, &abc));
    EXPECT_FALSE(GetCharABCWidthsW(context_, 65, 65, nullptr));
}

TEST_F(GdiStandInTest, TextCallsFailWithTheStockFont) {
    // A new context takes neither font nor bitmap from the one it is made from; it has the stock
    // objects, and text calls fail until a font is selected.
    HDC fresh = CreateCompatibleDC(context_);
    ASSERT_NE(fresh, nullptr);
    ABC abc{};
    SIZE size{};
    const WCHAR text[] = u"A";
    EXPECT_FALSE(GetCharABCWidthsW(fresh, 65, 65, &abc));
    EXPECT_FALSE(GetTextExtentPoint32A(fresh, "A", 1, &size));
    EXPECT_FALSE(TextOutW(fresh, 0, 0, text, 1));
    // The stock bitmap is one black pixel.
    EXPECT_EQ(GetPixel(fresh, 0, 0), 0u);
    EXPECT_EQ(GetPixel(fresh, 1, 0), CLR_INVALID);
    EXPECT_TRUE(DeleteDC(fresh));
    EXPECT_FALSE(DeleteDC(fresh));
}

TEST(GdiDibSection, BadHeadersAreRefused) {
    struct Case {
        const char* what;
        BITMAPINFOHEADER header;
    };
    const BITMAPINFOHEADER good = DibInfo(16, 16).bmiHeader;
    auto with = [&](auto change) {
        BITMAPINFOHEADER header = good;
        change(header);
        return header;
    };
    // INT_MAX on both sides overflows a 32-bit size, and INT_MIN as a height cannot be negated in
    // an int.
    const Case cases[] = {
        {"short header", with([](BITMAPINFOHEADER& h) { h.biSize = 12; })},
        {"zero width", with([](BITMAPINFOHEADER& h) { h.biWidth = 0; })},
        {"negative width", with([](BITMAPINFOHEADER& h) { h.biWidth = -4; })},
        {"zero height", with([](BITMAPINFOHEADER& h) { h.biHeight = 0; })},
        {"two planes", with([](BITMAPINFOHEADER& h) { h.biPlanes = 2; })},
        {"8 bits", with([](BITMAPINFOHEADER& h) { h.biBitCount = 8; })},
        {"compressed", with([](BITMAPINFOHEADER& h) { h.biCompression = 1; })},
        {"huge", with([](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = INT_MAX; })},
        {"huge top-down", with([](BITMAPINFOHEADER& h) { h.biHeight = INT_MIN; })},
    };
    for (const Case& c : cases) {
        BITMAPINFO info{};
        info.bmiHeader = c.header;
        // Starts non-null so that the check below proves that a refusal clears the caller's
        // pointer.
        void* bits = &info;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
    BITMAPINFO info = DibInfo(16, -16, 32);
    void* bits = nullptr;
    // Usage 1 is DIB_PAL_COLORS, which is refused; the same header with DIB_RGB_COLORS is
    // accepted, so the usage alone makes the difference.
    EXPECT_EQ(CreateDIBSection(nullptr, &info, 1, &bits, nullptr, 0), nullptr);
    HBITMAP topDown = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(topDown, nullptr);
    EXPECT_TRUE(DeleteObject(topDown));
}

} // namespace
