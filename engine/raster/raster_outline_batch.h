// Rectangle outlines gathered into one draw: outlines of one colour, as the GUI draws its windows' and
// controls' borders, cost one line-list draw instead of one line-strip draw each.
//
// Each outline keeps its four corners in registers of its own, (x, y, depth, 1) as RasterDrawOutline
// feeds them, and the list joins them by the same four segments as the closed strip 0-1-2-3-0, in the
// same order. A segment leaves its last pixel to the segment that starts there (the software
// rasteriser's rule for strips and lists alike), so the list lights the same pixels in the same order
// as the strips drawn one by one.
#pragma once

#include "raster/raster_screen_quads.h"

#include <array>
#include <cstdint>

// Register layout of the outline shader ("raster_quadoutline"): colour in c0, corner k of outline slot q
// in c(1 + 4q + k); the shader reads register 1 + the vertex's number.
class RasterOutlineBatch {
public:
    static constexpr uint32_t Capacity = 63; // (256 registers - colour) / 4

    // Draws what is gathered first when the colour differs from its own or the batch is full. Outlines
    // of any depth share a batch. The caller binds the pixel shader and flushes before changing it.
    void Add(const RasterPoint2 corners[4], float depth, const RasterColor& colour);
    // Draws the gathered outlines (nothing when there are none). Render thread only.
    void Flush();
    uint32_t Count() const { return count_; }

private:
    std::array<std::array<float, 4>, 1 + 4 * Capacity> registers_{};
    uint32_t count_ = 0;
};

// The line list's vertex numbers (register - 1) for every slot: segments 0-1, 1-2, 2-3 and 3-0 of each;
// a batch of n outlines draws its first 8n vertices.
void RasterFillOutlineBatchList(float* out);
constexpr uint32_t RasterOutlineBatchListLength = 8 * RasterOutlineBatch::Capacity;
