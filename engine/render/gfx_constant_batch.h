// GFXConstantBatch: items drawn without vertex data of their own, each one or two vertex-shader
// registers that the shader finds through the register number a static vertex buffer holds; a full
// batch is uploaded and drawn at once.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstdint>
#include <span>

class GFXConstantBatch {
public:
    // Room for capacity registers (4 floats each), uploaded from firstRegister; each item takes
    // itemRegisters and draws itemPrimitives primitives of the type from startVertex.
    GFXConstantBatch(std::span<float> storage, uint32_t firstRegister, D3DPRIMITIVETYPE type,
                     UINT startVertex, uint32_t itemRegisters, uint32_t itemPrimitives);

    // Appends one item's registers; the batch is drawn the moment it is full.
    void Add(const float* item);
    // Draws what is collected, if anything, and starts again.
    void Flush();

    float* Registers() { return storage_.data(); }
    // Registers filled, for code that fills the same storage itself (and draws it when full).
    uint32_t count = 0;

private:
    std::span<float> storage_;
    uint32_t capacity_;
    uint32_t firstRegister_;
    D3DPRIMITIVETYPE type_;
    UINT startVertex_;
    uint32_t itemRegisters_, itemPrimitives_;
};
