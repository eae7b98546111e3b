// Texture sampling for the software shaders: one sampler stage's texture, filter and addressing,
// chosen once per draw.
#pragma once

#include "d3d9/d3d9_shader_functions.h"
#include "d3d9/d3d9_types.h"

#include <cstdint>

class IDirect3DBaseTexture9;
class IDirect3DSurface9;

// Reads the texel at (x, y), inside the surface, as four floats (red, green, blue, alpha).
using D3D9TexelReader = D3D9Vec4 (*)(const uint8_t* bits, UINT pitch, UINT x, UINT y);

// Null for a format no reader exists for.
D3D9_API D3D9TexelReader D3D9TexelReaderFor(D3DFORMAT format);

class D3D9_API D3D9Sampler {
public:
    // A stage without a texture, or with one that cannot be read, samples (0, 0, 0, 1).
    D3D9Sampler() = default;
    D3D9Sampler(const IDirect3DBaseTexture9* texture, const DWORD* samplerStates);

    D3D9Vec4 Sample(float u, float v) const;
    bool HasTexture() const { return read_ != nullptr; }

private:
    // The texel index of a coordinate along one axis, after addressing.
    static int32_t Address(int64_t texel, int32_t size, DWORD mode);
    D3D9Vec4 Texel(int64_t x, int64_t y) const;

    const uint8_t* bits_ = nullptr;
    UINT pitch_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float widthF_ = 0;
    float heightF_ = 0;
    DWORD addressU_ = D3DTADDRESS_WRAP;
    DWORD addressV_ = D3DTADDRESS_WRAP;
    bool linear_ = false;
    D3D9TexelReader read_ = nullptr;
};
