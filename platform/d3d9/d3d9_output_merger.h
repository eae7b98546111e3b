// What happens to a pixel after rasterisation: depth and stencil tests, the pixel shader, the alpha
// test, blending and the write into the target, with the render states of one draw read once.
#pragma once

#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_shader_functions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

#if defined(__SSE2__)
// FloatToHalf of four floats, each lane's half in the low bits of a 32-bit lane.
inline __m128i Halves(__m128 value) {
    const __m128i bits = _mm_castps_si128(value);
    const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000));
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    // Rebiased and rounded to nearest on the dropped mantissa bits in one addition: half of the dropped
    // step added carries into the kept bits exactly when the first dropped bit is set.
    __m128i half = _mm_srli_epi32(_mm_add_epi32(magnitude, _mm_set1_epi32(0x1000 - ((127 - 15) << 23))), 13);
    // Exponents too small for a normal half give zero, too large (infinity and NaN too) the largest half.
    const __m128i tiny = _mm_cmplt_epi32(magnitude, _mm_set1_epi32((127 - 15 + 1) << 23));
    const __m128i large = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(((127 + 15 + 1) << 23) - 1));
    half = _mm_andnot_si128(tiny, half);
    half = _mm_or_si128(_mm_andnot_si128(large, half), _mm_and_si128(large, _mm_set1_epi32(0x7BFF)));
    return _mm_or_si128(half, sign);
}

// Depth24 of four depths.
inline __m128i Depth24Lanes(__m128 z) {
    const __m128 full = _mm_cmpge_ps(z, _mm_set1_ps(1.0f));
    // Lanes that are not above zero (NaN among them) or are full give 0 here and are set below.
    const __m128 inside = _mm_andnot_ps(full, _mm_and_ps(_mm_cmpgt_ps(z, _mm_setzero_ps()), z));
    const __m128d scale = _mm_set1_pd(16777215.0), half = _mm_set1_pd(0.5);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(inside), scale), half));
    const __m128i high =
        _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(inside, inside)), scale), half));
    const __m128i fullBits = _mm_castps_si128(full);
    return _mm_or_si128(_mm_andnot_si128(fullBits, _mm_unpacklo_epi64(low, high)),
                        _mm_and_si128(fullBits, _mm_set1_epi32(0xFFFFFF)));
}

// std::clamp(z, low, high) of four depths: NaN stays NaN.
inline __m128 ClampLanes(__m128 z, float low, float high) {
    const __m128 lowLanes = _mm_set1_ps(low), highLanes = _mm_set1_ps(high);
    const __m128 below = _mm_cmplt_ps(z, lowLanes), above = _mm_cmplt_ps(highLanes, z);
    const __m128 upper = _mm_or_ps(_mm_and_ps(above, highLanes), _mm_andnot_ps(above, z));
    return _mm_or_ps(_mm_and_ps(below, lowLanes), _mm_andnot_ps(below, upper));
}

// The channels of four pixels in lanes, saturated and rounded to bytes as PackBgra does: each lane
// an A8R8G8B8 pixel.
// Saturate of four floats: NaN gives 0, as max(NaN, 0) is 0.
inline __m128 SaturateLanes(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

// ToByte of four floats, in 32-bit lanes.
inline __m128i ByteLanes(__m128 v) {
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(SaturateLanes(v), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

inline __m128i PackBgraLanes(__m128 r, __m128 g, __m128 b, __m128 a, bool opaque) {
    const auto byte = ByteLanes;
    const __m128i alpha = opaque ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : _mm_slli_epi32(byte(a), 24);
    return _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(byte(r), 16)),
                        _mm_or_si128(_mm_slli_epi32(byte(g), 8), byte(b)));
}
#endif

// A colour as an A16B16G16R16F pixel.
inline void StoreHalf4(uint8_t* pixel, const D3D9Vec4& c) {
#if defined(__SSE2__)
    const __m128i halves = Halves(_mm_loadu_ps(&c.x));
    // Sign-extended to 32 bits, the halves pack without saturating.
    const __m128i words = _mm_srai_epi32(_mm_slli_epi32(halves, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), _mm_packs_epi32(words, words));
#else
    const uint16_t h[4] = {d3d9pixels::FloatToHalf(c.x), d3d9pixels::FloatToHalf(c.y), d3d9pixels::FloatToHalf(c.z),
                           d3d9pixels::FloatToHalf(c.w)};
    std::memcpy(pixel, h, 8);
#endif
}

} // namespace d3d9merge

// How a draw's pixels are tested against depth and stencil, so that a pixel loop can be made for each:
// no test at all, the plain 24-bit test with LESS or LESSEQUAL, or any other.
enum class D3D9DepthKind { None, Less, LessEqual, Other };

// Calls f(std::integral_constant<D3D9DepthKind, kind>{}), so that f is made once for each kind.
template <class F> void D3D9WithDepthKind(D3D9DepthKind kind, F&& f) {
    using Kind = D3D9DepthKind;
    switch (kind) {
    case Kind::None:
        return f(std::integral_constant<Kind, Kind::None>{});
    case Kind::Less:
        return f(std::integral_constant<Kind, Kind::Less>{});
    case Kind::LessEqual:
        return f(std::integral_constant<Kind, Kind::LessEqual>{});
    default:
        return f(std::integral_constant<Kind, Kind::Other>{});
    }
}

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
    D3D9DepthKind DepthKind() const {
        if (!depth_) return D3D9DepthKind::None;
        if (plainDepth_ && depthFunction_ == D3DCMP_LESS) return D3D9DepthKind::Less;
        if (plainDepth_ && depthFunction_ == D3DCMP_LESSEQUAL) return D3D9DepthKind::LessEqual;
        return D3D9DepthKind::Other;
    }
    // TestDepthStencil for a draw of that kind.
    template <D3D9DepthKind Kind> bool TestDepthStencilAs(int32_t x, int32_t y, float z) const {
        if constexpr (Kind == D3D9DepthKind::None) {
            return true;
        } else if constexpr (Kind == D3D9DepthKind::Other) {
            return TestDepthStencil(x, y, z);
        } else {
            uint32_t stored;
            std::memcpy(&stored, DepthAt(x, y), 4);
            const uint32_t depth = d3d9merge::Depth24(std::clamp(z, minZ_, maxZ_));
            return Kind == D3D9DepthKind::Less ? depth < stored >> 8 : depth <= stored >> 8;
        }
    }
#if defined(__SSE2__)
    // TestDepthStencilAs for the pixels x .. x + 3 of row y at depths z, where bit i of covered (not 0)
    // says pixel x + i is to be tested: the bits of those that pass. Pixels not covered are not read.
    template <D3D9DepthKind Kind> int TestFourAs(int32_t x, int32_t y, __m128 z, int covered) const {
        if constexpr (Kind == D3D9DepthKind::None) {
            return covered;
        } else if constexpr (Kind == D3D9DepthKind::Other) {
            if (plainDepth_) return TestFourPlain(x, y, z, covered, depthFunction_);
            alignas(16) float depths[4];
            _mm_store_ps(depths, z);
            int pass = 0;
            for (int i = 0; i < 4; ++i)
                if ((covered >> i & 1) && TestDepthStencil(x + i, y, depths[i])) pass |= 1 << i;
            return pass;
        } else {
            return TestFourPlain(x, y, z, covered, Kind == D3D9DepthKind::Less ? D3DCMP_LESS : D3DCMP_LESSEQUAL);
        }
    }
#endif
    // Finishes a pixel that passed: alpha test, stencil and depth writes, blend, colour write.
    void Write(int32_t x, int32_t y, float z, D3D9Vec4 colour) const {
        if (!plainWrite_) {
            WriteSlowly(x, y, z, colour);
            return;
        }
        WritePlainDepth(x, y, z);
        if (halfTarget_) {
            d3d9merge::StoreHalf4(TargetAt(x, y, 8), colour);
            return;
        }
        const uint32_t packed = d3d9merge::PackBgra(colour, targetFormat_ == D3DFMT_X8R8G8B8);
        std::memcpy(TargetAt(x, y, 4), &packed, 4);
    }
    // Write for the first count of four pixels shaded together, lane i being pixel i.
    void WriteFour(const int32_t* x, const int32_t* y, const float* z, const D3D9Vec4Lanes& colours,
                   int count) const;
#if defined(__SSE2__)
    // WriteFour for the pixels x .. x + 3 of row y, all four passed.
    void WriteFourInRow(int32_t x, int32_t y, __m128 z, const D3D9Vec4Lanes& colours) const;
#endif

private:
#if defined(__SSE2__)
    // The 24-bit depth test without stencil of four pixels in a row (TestFourAs), with any function.
    [[gnu::always_inline]] int TestFourPlain(int32_t x, int32_t y, __m128 z, int covered, DWORD function) const {
        const uint8_t* row = DepthAt(x, y);
        __m128i stored;
        if (covered == 0xF) {
            stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        } else {
            alignas(16) uint32_t some[4] = {};
            for (int i = 0; i < 4; ++i)
                if (covered >> i & 1) std::memcpy(&some[i], row + 4 * i, 4);
            stored = _mm_load_si128(reinterpret_cast<const __m128i*>(some));
        }
        // 24-bit values: the signed comparison is the unsigned one.
        const __m128i depth = d3d9merge::Depth24Lanes(d3d9merge::ClampLanes(z, minZ_, maxZ_));
        stored = _mm_srli_epi32(stored, 8);
        auto bits = [](__m128i mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); };
        switch (function) {
        case D3DCMP_NEVER:
            return 0;
        case D3DCMP_LESS:
            return covered & bits(_mm_cmpgt_epi32(stored, depth));
        case D3DCMP_EQUAL:
            return covered & bits(_mm_cmpeq_epi32(stored, depth));
        case D3DCMP_LESSEQUAL:
            return covered & ~bits(_mm_cmplt_epi32(stored, depth));
        case D3DCMP_GREATER:
            return covered & bits(_mm_cmplt_epi32(stored, depth));
        case D3DCMP_NOTEQUAL:
            return covered & ~bits(_mm_cmpeq_epi32(stored, depth));
        case D3DCMP_GREATEREQUAL:
            return covered & ~bits(_mm_cmpgt_epi32(stored, depth));
        default:
            return covered;
        }
    }
#endif
    bool TestDepthStencilSlowly(int32_t x, int32_t y, float z) const;
    void WriteSlowly(int32_t x, int32_t y, float z, D3D9Vec4 colour) const;
#if defined(__SSE2__)
    // inRow: the four are x[0] .. x[0] + 3 of row y[0].
    void WriteFourSlowly(const int32_t* x, const int32_t* y, const float* z, D3D9Vec4Lanes colours, int count,
                         bool inRow = false) const;
    void WritePlainDepthsInRow(int32_t x, int32_t y, __m128 z) const;
    void StoreFourInRow(int32_t x, int32_t y, const D3D9Vec4Lanes& colours) const;
    // The colours of the pixels whose bits are set in written, into a plain or four-wide target.
    void StoreFour(const int32_t* x, const int32_t* y, const D3D9Vec4Lanes& colours, int written) const;
#endif
    uint8_t* DepthAt(int32_t x, int32_t y) const {
        return depthBits_ + static_cast<size_t>(y) * depthPitch_ + static_cast<size_t>(x) * 4;
    }
    uint8_t* TargetAt(int32_t x, int32_t y, size_t bytes) const {
        return targetBits_ + static_cast<size_t>(y) * targetPitch_ + static_cast<size_t>(x) * bytes;
    }
    void WritePlainDepth(int32_t x, int32_t y, float z) const {
        if (!plainDepthWrite_) return;
        uint8_t* pixel = DepthAt(x, y);
        uint32_t stored;
        std::memcpy(&stored, pixel, 4);
        stored = (d3d9merge::Depth24(std::clamp(z, minZ_, maxZ_)) << 8) | (stored & 0xFFu);
        std::memcpy(pixel, &stored, 4);
    }
    D3D9Vec4 ReadTarget(const uint8_t* pixel) const;
    void WriteTarget(uint8_t* pixel, const D3D9Vec4& colour) const;
    void UpdateStencil(uint8_t* pixel, DWORD operation) const;
    // For one pixel (Vec = D3D9Vec4) or four (D3D9Vec4Lanes).
    template <class Vec> Vec Blend(const Vec& source, const Vec& destination) const;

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

    // The common case taken inline: 24-bit depth without stencil, and an opaque write of an 8-bit or
    // four-half colour target without alpha test, blend or write mask.
    bool plainDepth_ = false;
    bool plainWrite_ = false;
    bool halfTarget_ = false;
    bool plainDepthWrite_ = false;
    // Writes that are not plain but can be made four at a time: no stencil, an 8-bit or four-half
    // colour target, depth written only into 24 bits.
    bool fourWrite_ = false;
    uint8_t* depthBits_ = nullptr;
    UINT depthPitch_ = 0;
    uint8_t* targetBits_ = nullptr;
    UINT targetPitch_ = 0;
};
