// What happens to a pixel after rasterisation: depth and stencil tests, the pixel shader, the alpha
// test, blending and the write into the target, with the render states of one draw read once.
#pragma once

#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_shader_functions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class IDirect3DSurface9;

namespace d3d9merge {

template <class T> [[gnu::always_inline]] inline bool Compare(DWORD function, T value, T stored) {
    switch (function) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < stored;
    case D3DCMP_EQUAL:
        return value == stored;
    case D3DCMP_LESSEQUAL:
        return value <= stored;
    case D3DCMP_GREATER:
        return value > stored;
    case D3DCMP_NOTEQUAL:
        return value != stored;
    case D3DCMP_GREATEREQUAL:
        return value >= stored;
    default:
        return true;
    }
}

// 24-bit depth as D24S8 and D24X8 store it in their upper bits, rounded to nearest.
inline uint32_t Depth24(float z) {
    if (!(z > 0.0f)) return 0;
    if (z >= 1.0f) return 0xFFFFFFu;
    return static_cast<uint32_t>(static_cast<double>(z) * 16777215.0 + 0.5);
}

inline float Saturate(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

inline uint8_t ToByte(float v) { return static_cast<uint8_t>(Saturate(v) * 255.0f + 0.5f); }

// A colour as an A8R8G8B8 pixel, each channel saturated and rounded (alpha 255 when opaque).
inline uint32_t PackBgra(const D3D9Vec4& c, bool opaque) {
#if defined(__SSE2__)
    // max(NaN, 0) is 0, as Saturate makes it; the float to integer conversion truncates as the cast does.
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&c.x), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i lanes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i words = _mm_packs_epi32(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(3, 0, 1, 2)), lanes);
    const auto pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    const uint32_t pixel = (uint32_t{ToByte(c.w)} << 24) | (uint32_t{ToByte(c.x)} << 16) |
                           (uint32_t{ToByte(c.y)} << 8) | ToByte(c.z);
#endif
    return opaque ? pixel | 0xFF000000u : pixel;
}

} // namespace d3d9merge

class D3D9OutputMerger {
public:
    // Null target: nothing is written. The clip rectangle is the part of the target the draw may
    // touch (viewport, scissor, target and depth surface sizes).
    D3D9OutputMerger(const D3D9DeviceState& state, IDirect3DSurface9* target);

    int32_t ClipLeft() const { return clipLeft_; }
    int32_t ClipTop() const { return clipTop_; }
    int32_t ClipRight() const { return clipRight_; }
    int32_t ClipBottom() const { return clipBottom_; }
    bool IsEmpty() const { return clipLeft_ >= clipRight_ || clipTop_ >= clipBottom_; }

    // Whether the pixel (inside the clip rectangle) at depth z passes depth and stencil; a failing
    // pixel has had its stencil updated already.
    bool TestDepthStencil(int32_t x, int32_t y, float z) const {
        if (!depth_) return true;
        if (!plainDepth_) return TestDepthStencilSlowly(x, y, z);
        uint32_t stored;
        std::memcpy(&stored, DepthAt(x, y), 4);
        return d3d9merge::Compare(depthFunction_, d3d9merge::Depth24(std::clamp(z, minZ_, maxZ_)), stored >> 8);
    }
    // Finishes a pixel that passed: alpha test, stencil and depth writes, blend, colour write.
    void Write(int32_t x, int32_t y, float z, D3D9Vec4 colour) const {
        if (!plainWrite_) {
            WriteSlowly(x, y, z, colour);
            return;
        }
        if (plainDepthWrite_) {
            uint8_t* pixel = DepthAt(x, y);
            uint32_t stored;
            std::memcpy(&stored, pixel, 4);
            stored = (d3d9merge::Depth24(std::clamp(z, minZ_, maxZ_)) << 8) | (stored & 0xFFu);
            std::memcpy(pixel, &stored, 4);
        }
        const uint32_t packed = d3d9merge::PackBgra(colour, targetFormat_ == D3DFMT_X8R8G8B8);
        std::memcpy(targetBits_ + static_cast<size_t>(y) * targetPitch_ + static_cast<size_t>(x) * 4, &packed, 4);
    }

private:
    bool TestDepthStencilSlowly(int32_t x, int32_t y, float z) const;
    void WriteSlowly(int32_t x, int32_t y, float z, D3D9Vec4 colour) const;
    uint8_t* DepthAt(int32_t x, int32_t y) const {
        return depthBits_ + static_cast<size_t>(y) * depthPitch_ + static_cast<size_t>(x) * 4;
    }
    D3D9Vec4 ReadTarget(const uint8_t* pixel) const;
    void WriteTarget(uint8_t* pixel, const D3D9Vec4& colour) const;
    void UpdateStencil(uint8_t* pixel, DWORD operation) const;
    D3D9Vec4 Blend(const D3D9Vec4& source, const D3D9Vec4& destination) const;

    IDirect3DSurface9* target_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
    D3DFORMAT targetFormat_{};
    D3DFORMAT depthFormat_{};
    bool floatTarget_ = false;
    int32_t clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;

    bool depthTest_ = false;
    bool depthWrite_ = false;
    DWORD depthFunction_ = D3DCMP_ALWAYS;
    float minZ_ = 0, maxZ_ = 1;

    bool stencil_ = false;
    DWORD stencilFunction_ = D3DCMP_ALWAYS;
    DWORD stencilFail_ = D3DSTENCILOP_KEEP, stencilDepthFail_ = D3DSTENCILOP_KEEP,
          stencilPass_ = D3DSTENCILOP_KEEP;
    uint32_t stencilReference_ = 0, stencilMask_ = 0xFF, stencilWriteMask_ = 0xFF;

    bool alphaTest_ = false;
    DWORD alphaFunction_ = D3DCMP_ALWAYS;
    uint32_t alphaReference_ = 0;

    bool blend_ = false;
    DWORD sourceBlend_ = D3DBLEND_ONE, destinationBlend_ = D3DBLEND_ZERO, blendOperation_ = D3DBLENDOP_ADD;
    bool separateAlpha_ = false;
    DWORD sourceBlendAlpha_ = D3DBLEND_ONE, destinationBlendAlpha_ = D3DBLEND_ZERO,
          blendOperationAlpha_ = D3DBLENDOP_ADD;
    D3D9Vec4 blendFactor_{};
    DWORD writeMask_ = 0xF;

    // The common case taken inline: 24-bit depth without stencil, and an opaque write of an 8-bit
    // colour target without alpha test, blend or write mask.
    bool plainDepth_ = false;
    bool plainWrite_ = false;
    bool plainDepthWrite_ = false;
    uint8_t* depthBits_ = nullptr;
    UINT depthPitch_ = 0;
    uint8_t* targetBits_ = nullptr;
    UINT targetPitch_ = 0;
};
