// One sampler stage: level 0 of the bound texture, nearest or bilinear, wrapped, mirrored or clamped.
// The sampling function is chosen once per stage, with the 8-bit formats' texel reads inlined.
#include "d3d9/d3d9_sampler.h"

#include "d3d9/d3d9_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Texel positions far past the texture wrap to the same texels; the bound keeps the integer
// conversion defined for any float (NaN reads texel 0).
float TexelPosition(float coordinate, float size) {
    const float p = coordinate * size;
    if (!(p > -1.0e9f)) return p != p ? 0.0f : -1.0e9f;
    return std::min(p, 1.0e9f);
}

// std::floor for the bounded positions above, without a library call where SSE4.1 is not assumed:
// floats of 2^23 and more are whole already.
float Floor(float p) {
    if (!(std::abs(p) < 8388608.0f)) return p;
    const auto whole = static_cast<float>(static_cast<int32_t>(p));
    return whole > p ? whole - 1.0f : whole;
}

} // namespace

struct D3D9Sampler::ReadAny {
    D3D9Vec4 operator()(const D3D9Sampler& s, int32_t x, int32_t y) const {
        return s.read_(s.bits_, s.pitch_, static_cast<UINT>(x), static_cast<UINT>(y));
    }
};

struct D3D9Sampler::ReadA8R8G8B8 {
    static constexpr bool EightBit = true, Opaque = false;
    D3D9Vec4 operator()(const D3D9Sampler& s, int32_t x, int32_t y) const {
        const uint8_t* p = s.bits_ + static_cast<size_t>(y) * s.pitch_ + static_cast<size_t>(x) * 4;
        return D3D9FromBgra(p, D3D9ByteToFloat(p[3]));
    }
};

struct D3D9Sampler::ReadX8R8G8B8 {
    static constexpr bool EightBit = true, Opaque = true;
    D3D9Vec4 operator()(const D3D9Sampler& s, int32_t x, int32_t y) const {
        return D3D9FromBgra(s.bits_ + static_cast<size_t>(y) * s.pitch_ + static_cast<size_t>(x) * 4, 1.0f);
    }
};

#if defined(__SSE2__)
namespace {

// An 8-bit blue, green, red, alpha texel as four floats in red, green, blue, alpha order, with the
// scalar reader's arithmetic (byte times 1/255, alpha 1 for opaque formats) in every lane.
template <bool Opaque> __m128 TexelLanes(const uint8_t* p) {
    int32_t packed;
    std::memcpy(&packed, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero);
    const __m128i lanes = _mm_shuffle_epi32(_mm_unpacklo_epi16(words, zero), _MM_SHUFFLE(3, 0, 1, 2));
    const __m128 value = _mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(1.0f / 255.0f));
    if constexpr (Opaque) {
        const __m128 one = _mm_set_ps(1.0f, 0, 0, 0);
        const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        return _mm_or_ps(_mm_and_ps(value, keep), one);
    }
    return value;
}

__m128 Lerp(__m128 a, __m128 b, __m128 weightA, __m128 weightB) {
    return _mm_add_ps(_mm_mul_ps(a, weightA), _mm_mul_ps(b, weightB));
}

} // namespace
#endif

D3D9Sampler::D3D9Sampler(const IDirect3DBaseTexture9* texture, const DWORD* samplerStates) {
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE) return;
    const IDirect3DSurface9* level = static_cast<const IDirect3DTexture9*>(texture)->Level(0);
    if (!level || level->IsLocked()) return;
    const D3DFORMAT format = level->Desc().Format;
    read_ = D3D9TexelReaderFor(format);
    if (!read_) return;
    bits_ = level->Bits();
    pitch_ = level->Pitch();
    auto axis = [](UINT size, DWORD mode) {
        Axis a;
        a.size = static_cast<int32_t>(size);
        a.mask = (size & (size - 1)) == 0 ? a.size - 1 : -1;
        a.sizeF = static_cast<float>(size);
        a.mode = mode;
        return a;
    };
    u_ = axis(level->Desc().Width, samplerStates[D3DSAMP_ADDRESSU]);
    v_ = axis(level->Desc().Height, samplerStates[D3DSAMP_ADDRESSV]);
    const DWORD mag = samplerStates[D3DSAMP_MAGFILTER], min = samplerStates[D3DSAMP_MINFILTER];
    const bool linear = mag >= D3DTEXF_LINEAR || min >= D3DTEXF_LINEAR;
    if (format == D3DFMT_A8R8G8B8)
        Choose<ReadA8R8G8B8>(linear);
    else if (format == D3DFMT_X8R8G8B8)
        Choose<ReadX8R8G8B8>(linear);
    else
        Choose<ReadAny>(linear);
}

template <class Read> void D3D9Sampler::Choose(bool linear) {
    sample_ = linear ? &D3D9Sampler::Bilinear<Read> : &D3D9Sampler::Nearest<Read>;
}

int32_t D3D9Sampler::Axis::AddressSlowly(int64_t texel) const {
    switch (mode) {
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_BORDER:
        return static_cast<int32_t>(std::clamp<int64_t>(texel, 0, size - 1));
    case D3DTADDRESS_MIRROR: {
        const int64_t period = 2 * static_cast<int64_t>(size);
        int64_t t = mask >= 0 ? texel & (period - 1) : texel % period;
        if (t < 0) t += period;
        return static_cast<int32_t>(t < size ? t : period - 1 - t);
    }
    case D3DTADDRESS_MIRRORONCE: {
        const int64_t t = texel < 0 ? -texel - 1 : texel;
        return static_cast<int32_t>(std::min<int64_t>(t, size - 1));
    }
    default: {
        // Two's complement makes the mask a wrap for negative texels too.
        if (mask >= 0) return static_cast<int32_t>(texel & mask);
        int64_t t = texel % size;
        if (t < 0) t += size;
        return static_cast<int32_t>(t);
    }
    }
}

template <class Read> D3D9Vec4 D3D9Sampler::Nearest(float u, float v) const {
    const float x = TexelPosition(u, u_.sizeF), y = TexelPosition(v, v_.sizeF);
    return Read()(*this, u_.Address(static_cast<int64_t>(Floor(x))), v_.Address(static_cast<int64_t>(Floor(y))));
}

template <class Read> D3D9Vec4 D3D9Sampler::Bilinear(float u, float v) const {
    const float x = TexelPosition(u, u_.sizeF), y = TexelPosition(v, v_.sizeF);
    // Texel centres lie at half-integers.
    const float fx = Floor(x - 0.5f), fy = Floor(y - 0.5f);
    const float ax = x - 0.5f - fx, ay = y - 0.5f - fy;
    const auto x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy);
    const int32_t left = u_.Address(x0), right = u_.Address(x0 + 1);
    const int32_t top = v_.Address(y0), bottom = v_.Address(y0 + 1);
#if defined(__SSE2__)
    if constexpr (requires { Read::EightBit; }) {
        // The four channels in one register each: the same products and sums as the scalar code.
        auto at = [&](int32_t x, int32_t y) {
            return TexelLanes<Read::Opaque>(bits_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * 4);
        };
        const __m128 ax0 = _mm_set1_ps(1 - ax), ax1 = _mm_set1_ps(ax);
        const __m128 upper = Lerp(at(left, top), at(right, top), ax0, ax1);
        const __m128 lower = Lerp(at(left, bottom), at(right, bottom), ax0, ax1);
        D3D9Vec4 out;
        _mm_storeu_ps(&out.x, Lerp(upper, lower, _mm_set1_ps(1 - ay), _mm_set1_ps(ay)));
        return out;
    }
#endif
    const Read read;
    const D3D9Vec4 upper = read(*this, left, top) * (1 - ax) + read(*this, right, top) * ax;
    const D3D9Vec4 lower = read(*this, left, bottom) * (1 - ax) + read(*this, right, bottom) * ax;
    return upper * (1 - ay) + lower * ay;
}
