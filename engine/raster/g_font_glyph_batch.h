// Glyph quads gathered for one draw: the text shader places up to 126 glyphs of one font per draw, all in
// one colour, alpha and depth. A batch may run on across several texts of one font, so texts that share
// their colour and depth (a list's rows, a window's captions) cost one draw instead of one each.
#pragma once

#include "raster/g_font.h"
#include "raster/raster_built_ins.h"

#include <array>
#include <cstdint>

// Registers of the text shader: colour c0, depth c1.x, then a screen and an atlas rectangle per glyph.
class GFontGlyphBatch {
public:
    // Each draws the glyphs gathered so far first when it changes what they share.
    void SetColor(const GFontColor& colour, float alpha);
    void SetDepth(float depth);
    // Draws the gathered glyphs first when the batch is full.
    void Add(const std::array<float, 4>& screen, const std::array<float, 4>& atlas);
    // Draws the gathered glyphs (nothing when there are none) with the states GFont::BindTextStates
    // bound. Render thread only.
    void Flush();

private:
    std::array<std::array<float, 4>, 2 + 2 * TextGlyphSlots> registers_{};
    uint32_t count_ = 0;
};
