// One FreeType face at a pixel size with GDI's metrics: ABC widths and the ascent and descent of a cell.
#pragma once

#include "gdi/gdi_fonts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct FT_FaceRec_;

namespace gdi {

// Larger ems are refused: one glyph would take tens of megabytes to draw, and no atlas could hold it.
constexpr uint32_t MaxPixelsPerEm = 4096;

struct GlyphWidths {
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
    int32_t Advance() const { return a + static_cast<int32_t>(b) + c; }
};

// An 8-bit coverage image of a glyph: rows top to bottom, left edge `left` pixels right of the pen,
// top row `top` pixels above the baseline.
struct GlyphImage {
    const uint8_t* rows = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
};

class Face {
public:
    // Opens face `index` of the file at a GDI height (below 0 the em, above 0 the cell, 0 a 12-pixel
    // em); syntheticBold and syntheticItalic make up styles the file lacks. Check Valid() after.
    Face(const std::string& path, int32_t index, int32_t height, bool syntheticBold, bool syntheticItalic);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool Valid() const { return face_ != nullptr; }
    int32_t Ascent() const { return ascent_; }
    int32_t Descent() const { return descent_; }
    int32_t CellHeight() const { return ascent_ + descent_; }
    // Underline and strike-out bars: offset below the baseline (negative: above) and thickness.
    int32_t UnderlineOffset() const { return underlineOffset_; }
    int32_t StrikeOutOffset() const { return strikeOutOffset_; }
    int32_t BarThickness() const { return barThickness_; }

    GlyphWidths Widths(uint32_t codePoint);
    // Renders the glyph and calls draw with its image; nothing for a glyph without ink.
    void Render(uint32_t codePoint, const std::function<void(const GlyphImage&)>& draw);

private:
    // Loads the glyph into the face's slot with the synthetic styles applied; false on failure.
    bool Load(uint32_t codePoint, bool render);

    // Declared first: the library outlives the face made from it.
    LibraryUse library_;
    FT_FaceRec_* face_ = nullptr;
    bool syntheticBold_ = false;
    bool syntheticItalic_ = false;
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    int32_t underlineOffset_ = 0;
    int32_t strikeOutOffset_ = 0;
    int32_t barThickness_ = 1;
    std::map<uint32_t, GlyphWidths> widths_;
};

} // namespace gdi
