// Gathering rectangle outlines of one colour into one line-list draw.
#include "raster/raster_outline_batch.h"

#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"

// Collects outlines as shader registers and draws them as one line list. Add flushes before it
// overwrites the shared colour or runs out of slots; Flush uploads just the registers in use,
// draws and empties the batch.
void RasterOutlineBatch::Add(const RasterPoint2 corners[4], float depth, const RasterColor& colour) {
    const std::array<float, 4> colourRegister{colour.x, colour.y, colour.z, colour.w};
    if (count_ > 0 && (count_ == Capacity || registers_[0] != colourRegister)) Flush();
    registers_[0] = colourRegister;
    for (uint32_t k = 0; k < 4; ++k)
        registers_[1 + 4 * count_ + k] = {corners[k].x, corners[k].y, depth, 1.0f};
    ++count_;
}

void RasterOutlineBatch::Flush() {
    if (count_ == 0) return;
    const RasterBuiltIns& builtIns = Raster().builtIns;
    RasterSetStreamSourceAndFreq(0, builtIns.outlineBatchBuffer, 1);
    RasterSetVertexShader(builtIns.quadOutlineShader);
    RasterSetVertexShaderConstantF(0, registers_[0].data(), 1 + 4 * count_);
    // Three outlines make 12 lines from the first 24 vertices, which name registers 1 to 12.
    RasterDrawPrimitive(D3DPT_LINELIST, 0, 4 * count_);
    count_ = 0;
}

void RasterFillOutlineBatchList(float* out) {
    // The % 4 closes each rectangle: slot 2's last segment is 11 to 8.
    for (uint32_t q = 0; q < RasterOutlineBatch::Capacity; ++q)
        for (uint32_t k = 0; k < 4; ++k) {
            *out++ = static_cast<float>(4 * q + k);
            *out++ = static_cast<float>(4 * q + (k + 1) % 4);
        }
}
