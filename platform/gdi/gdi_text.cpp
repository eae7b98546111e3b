// Fonts and text: font resources, font creation, character widths, text extents and drawing text.
#include "gdi/gdi.h"
#include "gdi/gdi_fonts.h"
#include "gdi/gdi_objects.h"

#include <algorithm>
#include <cstdint>

using namespace gdi;

namespace {

// The face of the context's font; null for a bad context or the stock font.
Face* SelectedFace(HDC hdc) {
    ContextObject* context = FindContext(hdc);
    // The font pointer is followed unchecked, so a live context must always have one; the stock
    // font serves when there is no other.
    return context ? context->font->face.get() : nullptr;
}

// Mixes by coverage from 0 (keeps under) to 255 (gives over); the 127 rounds to the nearest value.
// With under 200, over 100 and coverage 64: (38200 + 6400 + 127) / 255 = 175.
uint8_t Blend(uint8_t under, uint8_t over, uint32_t coverage) {
    return static_cast<uint8_t>((under * (255u - coverage) + over * coverage + 127u) / 255u);
}

// Paints a rectangle of the bitmap in one colour, clipped to the bitmap.
void FillRect(BitmapObject& bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom,
              COLORREF color) {
    // Right and bottom are exclusive. Clipping in 64 bits comes before the casts below, so the
    // coordinates fit and PixelAt cannot return null; a rectangle wholly outside leaves the loops
    // empty.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, bitmap.width);
    bottom = std::min<int64_t>(bottom, bitmap.height);
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x) {
            uint8_t* pixel = bitmap.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
            pixel[0] = GetBValue(color);
            pixel[1] = GetGValue(color);
            pixel[2] = GetRValue(color);
        }
}

void DrawGlyph(BitmapObject& bitmap, const GlyphImage& image, int64_t penX, int64_t baseline,
               COLORREF color) {
    const int64_t left = penX + image.left;
    // The image's top counts upwards while y counts downwards: baseline 20 and top 9 put the first
    // row at y 11.
    const int64_t top = baseline - image.top;
    for (int32_t row = 0; row < image.height; ++row) {
        const int64_t y = top + row;
        if (y < 0 || y >= bitmap.height) continue;
        // Rows are pitch bytes apart, which may be more than the width.
        const uint8_t* coverage = image.rows + static_cast<ptrdiff_t>(row) * image.pitch;
        for (int32_t column = 0; column < image.width; ++column) {
            const int64_t x = left + column;
            if (x < 0 || x >= bitmap.width || coverage[column] == 0) continue;
            uint8_t* pixel = bitmap.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
            pixel[0] = Blend(pixel[0], GetBValue(color), coverage[column]);
            pixel[1] = Blend(pixel[1], GetGValue(color), coverage[column]);
            pixel[2] = Blend(pixel[2], GetRValue(color), coverage[column]);
        }
    }
}

} // namespace

int AddFontResourceA(const char* fileName) {
    std::lock_guard<std::mutex> guard(Lock());
    return fileName ? AddFontFile(fileName) : 0;
}

BOOL RemoveFontResourceA(const char* fileName) {
    std::lock_guard<std::mutex> guard(Lock());
    return fileName && RemoveFontFile(fileName) ? TRUE : FALSE;
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD underline, DWORD strikeOut,
                  DWORD, DWORD, DWORD, DWORD, DWORD, const char* faceName) {
    std::lock_guard<std::mutex> guard(Lock());
    const std::optional<FaceChoice> choice = ChooseFace(faceName ? faceName : "", weight, italic != 0);
    if (!choice) return nullptr;
    auto face = std::make_unique<Face>(choice->path, choice->index, height, choice->syntheticBold,
                                       choice->syntheticItalic);
    // Face refuses, among others, an em above MaxPixelsPerEm: height -5000 asks for 5000 pixels
    // and ends here. Nothing has been registered yet, so a failure leaves no handle behind.
    if (!face->Valid()) return nullptr;
    auto font = std::make_unique<FontObject>();
    font->face = std::move(face);
    font->underline = underline != 0;
    font->strikeOut = strikeOut != 0;
    return reinterpret_cast<HFONT>(Register(std::move(font)));
}

BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths) {
    std::lock_guard<std::mutex> guard(Lock());
    Face* face = SelectedFace(hdc);
    // The caller's array needs last - first + 1 entries. The 0xFFFF limit also lets the loop end:
    // with last at the largest UINT, code <= last would hold forever.
    if (!face || !widths || first > last || last > 0xFFFF) return FALSE;
    for (UINT code = first; code <= last; ++code) {
        const GlyphWidths glyph = face->Widths(code);
        widths[code - first] = {glyph.a, glyph.b, glyph.c};
    }
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
    std::lock_guard<std::mutex> guard(Lock());
    Face* face = SelectedFace(hdc);
    if (!face || !size || count < 0 || (count > 0 && !text)) return FALSE;
    int64_t width = 0;
    // Each byte is taken as a code point of its own. The cast to unsigned char keeps byte 0xE9 at
    // 233; as a negative char it would turn into a huge code point.
    for (int i = 0; i < count; ++i)
        width += face->Widths(static_cast<unsigned char>(text[i])).Advance();
    size->cx = static_cast<LONG>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
    size->cy = face->CellHeight();
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, const WCHAR* text, int count) {
    std::lock_guard<std::mutex> guard(Lock());
    ContextObject* context = FindContext(hdc);
    Face* face = context ? context->font->face.get() : nullptr;
    if (!face || count < 0 || (count > 0 && !text)) return FALSE;
    BitmapObject& bitmap = *context->bitmap;
    // The whole width is needed before any glyph is drawn: painting the background glyph by glyph
    // would cover ink that reaches over from the glyph before.
    int64_t width = 0;
    for (int i = 0; i < count; ++i)
        width += face->Widths(text[i]).Advance();
    if (context->backgroundMode == OPAQUE)
        FillRect(bitmap, x, y, x + width, int64_t{y} + face->CellHeight(), context->backgroundColor);
    // The given y is the top of the cell. With y 10, ascent 12 and descent 3 the background covers
    // rows 10 to 24 and the baseline is at 22.
    const int64_t baseline = int64_t{y} + face->Ascent();
    int64_t pen = x;
    for (int i = 0; i < count; ++i) {
        face->Render(text[i], [&](const GlyphImage& image) {
            DrawGlyph(bitmap, image, pen, baseline, context->textColor);
        });
        // The pen moves even when Render drew nothing, as for a space. The first pass has already
        // cached these widths, so no glyph is loaded again to measure it.
        pen += face->Widths(text[i]).Advance();
    }
    const FontObject& font = *context->font;
    // Drawn after the glyphs, so the bars lie over them. Offsets count down from the baseline:
    // with the baseline at 22, a strike-out offset of -4 and thickness 1 fill row 18.
    for (const auto& [drawn, offset] : {std::pair{font.underline, face->UnderlineOffset()},
                                        std::pair{font.strikeOut, face->StrikeOutOffset()}})
        if (drawn)
            FillRect(bitmap, x, baseline + offset, x + width, baseline + offset + face->BarThickness(),
                     context->textColor);
    return TRUE;
}
