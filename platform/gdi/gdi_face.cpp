// A FreeType face at one pixel size, answering in GDI's terms: ABC widths, cell ascent and descent.
#include "gdi/gdi_face.h"

#include "gdi/gdi_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

namespace gdi {
namespace {

constexpr uint32_t DefaultPixelsPerEm = 12;

int32_t RoundedPixels(FT_Pos sixtyFourths) {
    return static_cast<int32_t>((sixtyFourths + 32) >> 6);
}

int32_t CeilPixels(FT_Pos sixtyFourths) {
    return static_cast<int32_t>((sixtyFourths + 63) >> 6);
}

// The em size of a GDI height: below 0 the em itself, above 0 the whole cell (ascent + descent).
uint32_t PixelsPerEm(FT_Face face, int32_t height) {
    if (height < 0) return static_cast<uint32_t>(-static_cast<int64_t>(height));
    if (height == 0) return DefaultPixelsPerEm;
    const int64_t cellUnits = int64_t{face->ascender} - face->descender;
    if (cellUnits <= 0) return static_cast<uint32_t>(height);
    // Rounded down, so the cell never exceeds the height asked for.
    const int64_t scaled = int64_t{height} * face->units_per_EM / cellUnits;
    return static_cast<uint32_t>(std::clamp<int64_t>(scaled, 1, MaxPixelsPerEm + 1));
}

} // namespace

Face::Face(const std::string& path, int32_t index, int32_t height, bool syntheticBold, bool syntheticItalic)
    : syntheticBold_(syntheticBold), syntheticItalic_(syntheticItalic) {
    FT_Library library = library_.get();
    if (!library) return;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) return;
    const uint32_t pixelsPerEm = PixelsPerEm(face, height);
    if (pixelsPerEm == 0 || pixelsPerEm > MaxPixelsPerEm ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || FT_Set_Pixel_Sizes(face, 0, pixelsPerEm) != 0) {
        FT_Done_Face(face);
        return;
    }
    face_ = face;
    const FT_Size_Metrics& metrics = face->size->metrics;
    ascent_ = CeilPixels(metrics.ascender);
    descent_ = CeilPixels(-metrics.descender);
    const double scale = static_cast<double>(pixelsPerEm) / face->units_per_EM;
    barThickness_ = std::max(1, static_cast<int32_t>(std::lround(face->underline_thickness * scale)));
    underlineOffset_ = std::max(1, static_cast<int32_t>(std::lround(-face->underline_position * scale)));
    // Without the OS/2 table the bar goes through the middle of the lower-case letters, about a
    // quarter of the em above the baseline.
    double strikeOut = 0.25 * pixelsPerEm;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
        strikeOut = os2->yStrikeoutPosition * scale;
    strikeOutOffset_ = -static_cast<int32_t>(std::lround(strikeOut));
}

Face::~Face() {
    if (face_) FT_Done_Face(face_);
}

bool Face::Load(uint32_t codePoint, bool render) {
    if (!face_) return false;
    // A character the face lacks shows its missing-glyph box, glyph 0, as Windows does.
    const FT_UInt glyph = FT_Get_Char_Index(face_, codePoint);
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (syntheticItalic_) FT_GlyphSlot_Oblique(slot);
    if (syntheticBold_) FT_GlyphSlot_Embolden(slot);
    return !render || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

GlyphWidths Face::Widths(uint32_t codePoint) {
    if (auto found = widths_.find(codePoint); found != widths_.end()) return found->second;
    GlyphWidths widths;
    // The black box is the outline's box rounded out to whole pixels, as the renderer sizes its
    // bitmap; measuring so needs no rendering, which matters at large sizes.
    if (Load(codePoint, false)) {
        FT_GlyphSlot slot = face_->glyph;
        const int32_t advance = RoundedPixels(slot->advance.x);
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            FT_BBox box{};
            FT_Outline_Get_CBox(&slot->outline, &box);
            const FT_Pos left = box.xMin >> 6;
            const FT_Pos right = (box.xMax + 63) >> 6;
            if (right > left) {
                widths.a = static_cast<int32_t>(left);
                widths.b = static_cast<uint32_t>(right - left);
            }
        }
        widths.c = advance - widths.a - static_cast<int32_t>(widths.b);
    }
    widths_.emplace(codePoint, widths);
    return widths;
}

void Face::Render(uint32_t codePoint, const std::function<void(const GlyphImage&)>& draw) {
    if (!Load(codePoint, true)) return;
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    // The renderer writes 8-bit coverage top row first; anything else is not drawn.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch <= 0 || bitmap.width == 0 || bitmap.rows == 0)
        return;
    GlyphImage image;
    image.rows = bitmap.buffer;
    image.pitch = bitmap.pitch;
    image.width = static_cast<int32_t>(bitmap.width);
    image.height = static_cast<int32_t>(bitmap.rows);
    image.left = face_->glyph->bitmap_left;
    image.top = face_->glyph->bitmap_top;
    draw(image);
}

} // namespace gdi
