// Constant-register batches of the fog and minimap pre-passes.
#include "render/gfx_constant_batch.h"

#include "raster/raster_draw.h"

#include <algorithm>

GFXConstantBatch::GFXConstantBatch(std::span<float> storage, uint32_t firstRegister, D3DPRIMITIVETYPE type,
                                   UINT startVertex, uint32_t itemRegisters, uint32_t itemPrimitives)
    : storage_(storage), capacity_(static_cast<uint32_t>(storage.size() / 4)), firstRegister_(firstRegister),
      type_(type), startVertex_(startVertex), itemRegisters_(itemRegisters), itemPrimitives_(itemPrimitives) {
}

void GFXConstantBatch::Add(const float* item) {
    // A count left at or past the end by the storage's other writer is drawn before anything is written.
    if (count + itemRegisters_ > capacity_) Flush();
    std::copy_n(item, itemRegisters_ * 4, storage_.data() + size_t{count} * 4);
    count += itemRegisters_;
    if (count + itemRegisters_ > capacity_) Flush();
}

void GFXConstantBatch::Flush() {
    if (count == 0) return;
    const uint32_t registers = std::min(count, capacity_);
    RasterSetVertexShaderConstantF(firstRegister_, storage_.data(), registers);
    RasterDrawPrimitive(type_, startVertex_, registers / itemRegisters_ * itemPrimitives_);
    count = 0;
}
