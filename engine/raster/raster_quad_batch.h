// Screen quads gathered into one draw: runs of quads that share their texture and pixel shader, as the
// GUI draws them, cost one strip draw instead of one draw each.
//
// Each quad's two triangles are exactly those RasterDrawTexturedQuadUV draws: the same shader
// ("raster_quad") reads the same register values for each corner, and the strip visits the corners in
// the same order and with the same winding parity; neighbouring quads are joined by degenerate
// triangles, which cover no pixel. So a batch draws the same pixels, in the same order, as its quads
// drawn one by one.
#pragma once

#include "raster/raster_screen_quads.h"

#include <array>
#include <cstdint>

// Register layout of the quad shader: colour in c0, depth in c5.x, a quad's four strip corners
// (x, y, u, v) from c1; the quad shader reads corner register 1 + the vertex's number. Further quads of a
// batch take the registers after c5, four each; they share the colour and the depth.
class RasterQuadBatch {
public:
    static constexpr uint32_t Capacity = 63; // (256 registers - colour - depth) / 4

    // Draws what is gathered first when the colour or depth differ from its own or the batch is full.
    // The caller binds the texture and the pixel shader, and flushes before changing either.
    void Add(const RasterPoint2 corners[4], float depth, const RasterPoint2 uv[4], const RasterColor& colour);
    // Draws the gathered quads (nothing when there are none). Render thread only.
    void Flush();
    uint32_t Count() const { return count_; }

    // The register of corner k (in strip order) of quad slot q.
    static constexpr uint32_t CornerRegister(uint32_t q, uint32_t k) { return (q == 0 ? 1 : 2 + 4 * q) + k; }

private:
    std::array<std::array<float, 4>, 2 + 4 * Capacity> registers_{};
    uint32_t count_ = 0;
};

// The strip's vertex numbers for the quad shader (register - 1) for every slot: the first and last
// corner of each slot twice, so that slots join with degenerate triangles; a batch of n quads draws
// vertices 1 to 6n - 2 of it.
void RasterFillQuadBatchStrip(float* out);
constexpr uint32_t RasterQuadBatchStripLength = 6 * RasterQuadBatch::Capacity;
