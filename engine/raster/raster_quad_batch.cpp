// Gathering screen quads of one colour and depth into one strip draw.
#include "raster/raster_quad_batch.h"

#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"

#include <algorithm>

namespace {

// The strip visits the corners as 0, 1, 3, 2, as RasterDrawTexturedQuadUV does.
constexpr int StripOrder[4] = {0, 1, 3, 2};
constexpr uint32_t DepthRegister = 5;

} // namespace

void RasterQuadBatch::Add(const RasterPoint2 corners[4], float depth, const RasterPoint2 uv[4],
                          const RasterColor& colour) {
    const std::array<float, 4> colourRegister{colour.x, colour.y, colour.z, colour.w};
    // One colour and one depth register serve the whole batch, so quads already gathered must be
    // drawn before either is overwritten.
    if (count_ > 0 &&
        (count_ == Capacity || registers_[0] != colourRegister || registers_[DepthRegister][0] != depth))
        Flush();
    registers_[0] = colourRegister;
    registers_[DepthRegister] = {depth, 0, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        // Swapping the last two corners turns the order around the rectangle into the zigzag a
        // strip needs.
        const int corner = StripOrder[i];
        registers_[CornerRegister(count_, i)] = {corners[corner].x, corners[corner].y, uv[corner].x,
                                                 uv[corner].y};
    }
    ++count_;
}

void RasterQuadBatch::Flush() {
    if (count_ == 0) return;
    const RasterBuiltIns& builtIns = Raster().builtIns;
    RasterSetStreamSourceAndFreq(0, builtIns.quadBatchBuffer, 1);
    RasterSetVertexShader(builtIns.quadShader);
    // The upload ends at the last corner in use, but always reaches the depth register.
    RasterSetVertexShaderConstantF(0, registers_[0].data(), std::max(DepthRegister, CornerRegister(count_ - 1, 3)) + 1);
    // Starting at vertex 1 skips the first doubled vertex, and the count leaves out the last. Two
    // quads give 8 triangles: four visible and four of zero area between them.
    RasterDrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 6 * count_ - 4);
    count_ = 0;
}

void RasterFillQuadBatchStrip(float* out) {
    for (uint32_t q = 0; q < RasterQuadBatch::Capacity; ++q) {
        const auto first = static_cast<float>(RasterQuadBatch::CornerRegister(q, 0) - 1);
        // Doubling both end corners joins neighbouring quads through zero-area triangles, and six
        // vertices per quad, an even number, keep the winding the same.
        const float numbers[6] = {first, first, first + 1, first + 2, first + 3, first + 3};
        for (const float number : numbers)
            *out++ = number;
    }
}
