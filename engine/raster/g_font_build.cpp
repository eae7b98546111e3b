// Building a GFont: glyph widths from GDI, the atlas layout, and the atlas texels from the drawing.
#include "raster/g_font.h"

#include "base/engine_log.h"
#include "gdi/gdi.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The GDI drawing surface the glyphs are drawn into.
constexpr int32_t SurfaceSize = 1024;
// Both ranges include their last code point: 224 Latin and 64 Cyrillic records make up the 288 of
// GFontGlyphCount.
constexpr uint32_t LatinFirst = 32;
constexpr uint32_t LatinLast = 255;
constexpr uint32_t CyrillicFirst = 1040;
constexpr uint32_t CyrillicLast = 1103;
constexpr size_t LatinCount = LatinLast - LatinFirst + 1;

// Maps a glyph record back to its character: record 223 is code point 255 and record 224 is 1040.
uint32_t CodePointOfRecord(size_t record) {
    return record < LatinCount ? static_cast<uint32_t>(LatinFirst + record)
                               : static_cast<uint32_t>(CyrillicFirst + (record - LatinCount));
}

void LogFontError(const char* what) {
    engine_log << "Raster Error Font " << what << " failed" << std::endl;
}

// GDI's widths of one code-point range into consecutive glyph records.
void ReadWidths(HDC context, uint32_t first, uint32_t last, GFontGlyph* records) {
    // Sized for the Latin range, the longer of the two; a range of more than 224 code points would
    // overrun it.
    std::array<ABC, LatinCount> widths{};
    // On failure the records keep the values they had, zero in a new font, and building goes on.
    if (!GetCharABCWidthsW(context, first, last, widths.data())) {
        LogFontError("GetCharWidth32");
        return;
    }
    for (uint32_t i = 0; i <= last - first; ++i) {
        records[i].a = widths[i].abcA;
        records[i].b = widths[i].abcB;
        records[i].c = widths[i].abcC;
    }
}

// Aims at a square atlas: the side is the root of the area all cells would cover in one row,
// raised to a power of two. A line height of 16 and 4096 pixels of cells give a root of 256 and so
// a width of 512. The sums are 64-bit and negative factors count as 0.
uint32_t AtlasWidth(const std::array<GFontGlyph, GFontGlyphCount>& glyphs, int32_t lineHeight) {
    int64_t total = 0;
    for (const GFontGlyph& glyph : glyphs)
        total += glyph.CellWidth();
    const int64_t area = std::max<int64_t>(0, lineHeight) * std::max<int64_t>(0, total);
    const auto side =
        static_cast<uint32_t>(std::min<double>(std::sqrt(static_cast<double>(area)), 0xFFFFFFFFu));
    return NextPowerOfTwoAbove(side);
}

// Places every glyph's cell row by row, drawing its character; returns the last row's top.
int32_t LayOutAndDraw(HDC context, std::array<GFontGlyph, GFontGlyphCount>& glyphs, int32_t lineHeight,
                      int64_t atlasWidth) {
    int64_t x = 0, y = 0;
    for (size_t record = 0; record < GFontGlyphCount; ++record) {
        GFontGlyph& glyph = glyphs[record];
        // A cell that would end exactly at the right edge already moves to the next row. Rows lie
        // one pixel further apart than the line height, which keeps neighbouring rows from
        // touching.
        if (x + glyph.CellWidth() >= atlasWidth) {
            y += lineHeight + 1;
            x = 0;
        }
        glyph.x = static_cast<int32_t>(x);
        glyph.y = static_cast<int32_t>(y);
        // A negative A puts ink to the left of the drawing position. Shifting the character right
        // by that amount keeps the overhang inside its own cell: with A at -3 it is drawn at x +
        // 3.
        const int64_t inset = std::max(-glyph.a, 0);
        // Cells beyond the drawing surface are left empty; their coordinates are still kept.
        if (x + inset < SurfaceSize && y < SurfaceSize) {
            // Every code point of the two ranges fits a single UTF-16 unit, so one WCHAR is
            // enough.
            const WCHAR character = static_cast<WCHAR>(CodePointOfRecord(record));
            TextOutW(context, static_cast<int>(x + inset), static_cast<int>(y), &character, 1);
        }
        // CellWidth leaves out a negative A, so the inset is added here. With A -2, B 10 and C 1
        // the cell counts 12 and x moves on by 14.
        x += inset + glyph.CellWidth();
    }
    return static_cast<int32_t>(y);
}

// White texels carrying the drawing's grey level as alpha. Pixels beyond the drawing surface (GetPixel
// answers CLR_INVALID there) are transparent rather than the invalid value's white.
void FillAtlas(GTexture& atlas, HDC context, uint32_t width, uint32_t height) {
    const GTextureLock lock = atlas.Lock();
    if (!lock.bits) return;
    // A pitch of 0 is taken as tightly packed rows of four bytes per texel.
    const uint32_t pitch = lock.pitch != 0 ? lock.pitch : width * 4;
    for (uint32_t y = 0; y < height; ++y) {
        // The pitch counts bytes, so the row is found on a byte pointer before the cast to texels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lock.bits) + size_t{y} * pitch);
        for (uint32_t x = 0; x < width; ++x) {
            const COLORREF pixel = GetPixel(context, static_cast<int>(x), static_cast<int>(y));
            // Adding 1 before dividing by 3 rounds the average to nearest; full white still gives
            // 255.
            const uint32_t grey =
                pixel == CLR_INVALID ? 0 : (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) + 1u) / 3u;
            row[x] = (grey << 24) + 0x00FFFFFFu;
        }
    }
    ReleaseTextureLock(lock);
}

// A huge height would otherwise ask for gigabytes of texels that no device could take anyway.
bool AtlasFitsDevice(const RasterState& state, uint32_t width, uint32_t height) {
    // Caps that report 0 fall back to a limit of 8192.
    const uint32_t maxWidth = state.deviceCaps.MaxTextureWidth ? state.deviceCaps.MaxTextureWidth : 8192;
    const uint32_t maxHeight = state.deviceCaps.MaxTextureHeight ? state.deviceCaps.MaxTextureHeight : 8192;
    return width <= maxWidth && height <= maxHeight;
}

} // namespace

// Only positive A and C widen the cell, and one spare column separates it from the next. This
// differs from Advance, where negative values count: A -2, B 10, C 3 give a cell of 14 but an
// advance of 11.
int32_t GFontGlyph::CellWidth() const {
    return std::max(a, 0) + static_cast<int32_t>(b) + 1 + std::max(c, 0);
}

uint32_t NextPowerOfTwoAbove(uint32_t value) {
    // From 2^31 on no larger power fits in 32 bits; without this test the shift would reach 0 and
    // the loop would never end.
    if (value == 0 || value >= 0x80000000u) return 0;
    uint32_t power = 1;
    while (power <= value)
        power <<= 1;
    return power;
}

std::string GFontAtlasName(const std::string& face, int32_t height, int32_t weight, bool italic,
                           bool underline, bool strikeOut) {
    return face + " " + std::to_string(height) + " " + std::to_string(weight) + " " + (italic ? "1" : "0") +
           " " + (underline ? "1" : "0") + " " + (strikeOut ? "1" : "0") + ".bmp";
}

GFont::~GFont() {
    // state_ is set only by Build, so a font that was never built has nothing to give back.
    if (!atlas || !state_) return;
    CTextureManager& textures = state_->textureManager;
    std::lock_guard<std::recursive_mutex> guard(textures.Lock());
    textures.Release(atlas);
}

// The steps depend on each other: font and bitmap are selected before measuring and drawing, the
// widths fix the atlas width, the layout fixes its height, and FillAtlas reads the finished
// drawing before the context is deleted.
void GFont::Build(RasterState& state, const std::string& face, int32_t height, int32_t fontWeight,
                  bool isItalic, bool isUnderline, bool isStrikeOut) {
    state_ = &state;
    faceName = face;
    lineHeight = height;
    requestedHeight = height;
    weight = fontWeight;
    italic = isItalic;
    underline = isUnderline;
    strikeOut = isStrikeOut;

    // A negative height asks GDI for the character height without internal leading, so the
    // measured line height can differ from the requested one.
    HFONT font =
        CreateFontA(-height, 0, 0, 0, fontWeight, isItalic, isUnderline, isStrikeOut, DEFAULT_CHARSET,
                    OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face.c_str());
    if (!font) LogFontError("CreateFont");
    HDC context = CreateCompatibleDC(nullptr);
    if (!context) LogFontError("CreateCompatibleDC");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = SurfaceSize;
    info.bmiHeader.biHeight = SurfaceSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) LogFontError("CreateDIBSection");
    HGDIOBJ previousFont = SelectObject(context, font);
    // A new memory context holds only a 1 x 1 monochrome bitmap, so this selection has to precede
    // the drawing.
    HGDIOBJ previousBitmap = SelectObject(context, bitmap);

    ReadWidths(context, LatinFirst, LatinLast, glyphs.data());
    ReadWidths(context, CyrillicFirst, CyrillicLast, glyphs.data() + LatinCount);
    // Without an extent the requested height stands as the line height.
    SIZE extent{0, height};
    if (!GetTextExtentPoint32A(context, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26, &extent))
        LogFontError("GetTextExtentPoint32");
    const int32_t h = extent.cy;

    const uint32_t width = AtlasWidth(glyphs, h);
    // White on black makes each pixel's grey level the glyph's coverage, which FillAtlas turns
    // into alpha.
    SetTextColor(context, RGB(255, 255, 255));
    SetBkColor(context, RGB(0, 0, 0));
    const int32_t lastRow = LayOutAndDraw(context, glyphs, h, width);
    // The last row's top plus one line and a spare pixel, raised to a power of two: top 51 and
    // height 16 give 68, so 128. The 64-bit sum is clamped before it becomes unsigned.
    const uint32_t heightOfAtlas = NextPowerOfTwoAbove(
        static_cast<uint32_t>(std::clamp<int64_t>(int64_t{lastRow} + 1 + h, 0, 0xFFFFFFFF)));
    lineHeight = h;

    // The name carries the requested height, not the measured one that lineHeight now holds.
    const std::string name = GFontAtlasName(face, height, fontWeight, isItalic, isUnderline, isStrikeOut);
    // Without an atlas the widths and the line height still stand, so the text metrics keep
    // working.
    if (AtlasFitsDevice(state, width, heightOfAtlas))
        atlas = state.textureManager.GetWritableTexture(name, width, heightOfAtlas);
    else
        engine_log << "Creating a texture \"" << name << "\"failed with dimensions " << width << "x"
                   << heightOfAtlas << std::endl;
    if (atlas) {
        atlasWidth = static_cast<int32_t>(atlas->GetWidth());
        atlasHeight = static_cast<int32_t>(atlas->GetHeight());
        FillAtlas(*atlas, context, width, heightOfAtlas);
    }

    // GDI objects must not be deleted while selected into a context, so the previous ones go back
    // in first.
    if (previousFont) SelectObject(context, previousFont);
    if (previousBitmap) SelectObject(context, previousBitmap);
    if (font) DeleteObject(font);
    if (bitmap) DeleteObject(bitmap);
    if (context) DeleteDC(context);
}
