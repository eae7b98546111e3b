// One sampler stage: level 0 of the bound texture, nearest or bilinear, wrapped, mirrored or clamped.
#include "d3d9/d3d9_sampler.h"

#include "d3d9/d3d9_objects.h"

#include <algorithm>
#include <cmath>

namespace {

// Texel positions far past the texture wrap to the same texels; the bound keeps the integer
// conversion defined for any float (NaN reads texel 0).
float TexelPosition(float coordinate, float size) {
    const float p = coordinate * size;
    if (!(p > -1.0e9f)) return p != p ? 0.0f : -1.0e9f;
    return std::min(p, 1.0e9f);
}

} // namespace

D3D9Sampler::D3D9Sampler(const IDirect3DBaseTexture9* texture, const DWORD* samplerStates) {
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE) return;
    const IDirect3DSurface9* level = static_cast<const IDirect3DTexture9*>(texture)->Level(0);
    if (!level || level->IsLocked()) return;
    read_ = D3D9TexelReaderFor(level->Desc().Format);
    if (!read_) return;
    bits_ = level->Bits();
    pitch_ = level->Pitch();
    width_ = static_cast<int32_t>(level->Desc().Width);
    height_ = static_cast<int32_t>(level->Desc().Height);
    widthF_ = static_cast<float>(width_);
    heightF_ = static_cast<float>(height_);
    addressU_ = samplerStates[D3DSAMP_ADDRESSU];
    addressV_ = samplerStates[D3DSAMP_ADDRESSV];
    const DWORD mag = samplerStates[D3DSAMP_MAGFILTER], min = samplerStates[D3DSAMP_MINFILTER];
    linear_ = mag >= D3DTEXF_LINEAR || min >= D3DTEXF_LINEAR;
}

int32_t D3D9Sampler::Address(int64_t texel, int32_t size, DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_BORDER:
        return static_cast<int32_t>(std::clamp<int64_t>(texel, 0, size - 1));
    case D3DTADDRESS_MIRROR: {
        const int64_t period = 2 * static_cast<int64_t>(size);
        int64_t t = texel % period;
        if (t < 0) t += period;
        return static_cast<int32_t>(t < size ? t : period - 1 - t);
    }
    case D3DTADDRESS_MIRRORONCE: {
        const int64_t t = texel < 0 ? -texel - 1 : texel;
        return static_cast<int32_t>(std::min<int64_t>(t, size - 1));
    }
    default: {
        int64_t t = texel % size;
        if (t < 0) t += size;
        return static_cast<int32_t>(t);
    }
    }
}

D3D9Vec4 D3D9Sampler::Texel(int64_t x, int64_t y) const {
    return read_(bits_, pitch_, static_cast<UINT>(Address(x, width_, addressU_)),
                 static_cast<UINT>(Address(y, height_, addressV_)));
}

D3D9Vec4 D3D9Sampler::Sample(float u, float v) const {
    if (!read_) return {0, 0, 0, 1};
    const float x = TexelPosition(u, widthF_), y = TexelPosition(v, heightF_);
    if (!linear_) return Texel(static_cast<int64_t>(std::floor(x)), static_cast<int64_t>(std::floor(y)));
    // Texel centres lie at half-integers.
    const float fx = std::floor(x - 0.5f), fy = std::floor(y - 0.5f);
    const float ax = x - 0.5f - fx, ay = y - 0.5f - fy;
    const auto x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy);
    const D3D9Vec4 top = Texel(x0, y0) * (1 - ax) + Texel(x0 + 1, y0) * ax;
    const D3D9Vec4 bottom = Texel(x0, y0 + 1) * (1 - ax) + Texel(x0 + 1, y0 + 1) * ax;
    return top * (1 - ay) + bottom * ay;
}
