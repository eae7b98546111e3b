// Texture sampling for the software shaders: one sampler stage's texture, filter and addressing,
// chosen once per draw.
#pragma once

#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_shader_functions.h"
#include "d3d9/d3d9_types.h"

#include <cstdint>
#include <cstring>

class IDirect3DBaseTexture9;
class IDirect3DSurface9;

// Reads the texel at (x, y), inside the surface, as four floats (red, green, blue, alpha).
using D3D9TexelReader = D3D9Vec4 (*)(const uint8_t* bits, UINT pitch, UINT x, UINT y);

// Null for a format no reader exists for.
D3D9_API D3D9TexelReader D3D9TexelReaderFor(D3DFORMAT format);

// An 8-bit blue, green, red, alpha texel as floats; the A8R8G8B8 and X8R8G8B8 readers and the
// sampler's inlined fetches share it.
inline D3D9Vec4 D3D9FromBgra(const uint8_t* p, float alpha) {
    constexpr float byteScale = 1.0f / 255.0f;
    return {p[2] * byteScale, p[1] * byteScale, p[0] * byteScale, alpha};
}
inline float D3D9ByteToFloat(uint8_t value) { return value * (1.0f / 255.0f); }
// The same for a texel read as a D3DCOLOR.
inline D3D9Vec4 D3D9FromColor(D3DCOLOR c) {
    constexpr float byteScale = 1.0f / 255.0f;
    return {((c >> 16) & 0xFF) * byteScale, ((c >> 8) & 0xFF) * byteScale, (c & 0xFF) * byteScale,
            (c >> 24) * byteScale};
}

#if defined(__SSE2__)
// HalfToFloat of the four halves in the low 64 bits: the exponent moved from half to float bias by one
// addition (no carry: it stays below 256), a zero exponent giving a signed zero.
inline __m128 D3D9HalvesToFloats(__m128i halves) {
    const __m128i half = _mm_unpacklo_epi16(halves, _mm_setzero_si128());
    const __m128i sign = _mm_slli_epi32(_mm_and_si128(half, _mm_set1_epi32(0x8000)), 16);
    const __m128i biased = _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(half, _mm_set1_epi32(0x7FFF)), 13),
                                         _mm_set1_epi32((127 - 15) << 23));
    const __m128i zero = _mm_cmpeq_epi32(_mm_and_si128(half, _mm_set1_epi32(0x7C00)), _mm_setzero_si128());
    return _mm_castsi128_ps(_mm_or_si128(_mm_andnot_si128(zero, biased), sign));
}
#endif

// A four-half texel (A16B16G16R16F: red, green, blue, alpha) as floats, with HalfToFloat's bits.
inline D3D9Vec4 D3D9FromHalf4(const uint8_t* p) {
#if defined(__SSE2__)
    return D3D9FromLanes(D3D9HalvesToFloats(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
#else
    uint16_t h[4];
    std::memcpy(h, p, 8);
    return {d3d9pixels::HalfToFloat(h[0]), d3d9pixels::HalfToFloat(h[1]), d3d9pixels::HalfToFloat(h[2]),
            d3d9pixels::HalfToFloat(h[3])};
#endif
}

#if defined(__SSE2__)
// Four four-half texels as channel lanes: lane i of each channel is D3D9FromHalf4(texels[i])'s.
inline D3D9Vec4Lanes D3D9FromHalf4Lanes(const uint8_t* const (&texels)[4]) {
    auto two = [&](int i) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels[i])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels[i + 1])));
    };
    // Texels 0 and 1, 2 and 3, to red and green, then blue and alpha, of all four.
    const __m128i first = two(0), second = two(2);
    const __m128i low = _mm_unpacklo_epi16(first, second), high = _mm_unpackhi_epi16(first, second);
    const __m128i rg = _mm_unpacklo_epi16(low, high), ba = _mm_unpackhi_epi16(low, high);
    return {{D3D9HalvesToFloats(rg)},
            {D3D9HalvesToFloats(_mm_srli_si128(rg, 8))},
            {D3D9HalvesToFloats(ba)},
            {D3D9HalvesToFloats(_mm_srli_si128(ba, 8))}};
}
#endif

class D3D9_API D3D9Sampler {
public:
    // A stage without a texture, or with one that cannot be read, samples (0, 0, 0, 1).
    D3D9Sampler() = default;
    D3D9Sampler(const IDirect3DBaseTexture9* texture, const DWORD* samplerStates);

    D3D9Vec4 Sample(float u, float v) const { return (this->*sample_)(u, v); }
    // Four pixels' samples; lane i is Sample(u[i], v[i]).
    D3D9Vec4Lanes Sample(D3D9PixelFloats u, D3D9PixelFloats v) const { return (this->*sampleLanes_)(u, v); }
    bool HasTexture() const { return read_ != nullptr; }

private:
    // One texture axis: its size and addressing; mask is size - 1 for sizes that are powers of two
    // (wrapping is then a bit mask), else -1.
    struct Axis {
        int32_t size = 0;
        int32_t mask = -1;
        float sizeF = 0;
        DWORD mode = D3DTADDRESS_WRAP;
        // The texel index of a coordinate along this axis, after addressing. Two's complement makes
        // the mask a wrap for negative texels too; a texel inside the texture is itself in every mode.
        int32_t Address(int64_t texel) const {
            if (mode == D3DTADDRESS_WRAP && mask >= 0) return static_cast<int32_t>(texel & mask);
            return static_cast<uint64_t>(texel) < static_cast<uint64_t>(size) ? static_cast<int32_t>(texel)
                                                                                : AddressSlowly(texel);
        }
        int32_t AddressSlowly(int64_t texel) const;
#if defined(__SSE2__)
        void AddressLanes(__m128i texels, int32_t (&out)[4]) const;
        void AddressLanesInline(__m128i texels, int32_t (&out)[4]) const;
        void AddressPairs(__m128i first, int32_t (&out)[4], int32_t (&next)[4]) const;
#endif
    };
    struct ReadAny;
    struct ReadA8R8G8B8;
    struct ReadX8R8G8B8;
    struct ReadHalf4;
    template <D3DFORMAT Format> struct ReadSmall;
    struct ReadR5G6B5;
    using SampleFunction = D3D9Vec4 (D3D9Sampler::*)(float u, float v) const;
    using SampleLanesFunction = D3D9Vec4Lanes (D3D9Sampler::*)(D3D9PixelFloats u, D3D9PixelFloats v) const;

    D3D9Vec4 Untextured(float, float) const { return {0, 0, 0, 1}; }
    template <class Read> D3D9Vec4 Nearest(float u, float v) const;
    template <class Read> D3D9Vec4 Bilinear(float u, float v) const;
    template <SampleFunction Each> D3D9Vec4Lanes EachLane(D3D9PixelFloats u, D3D9PixelFloats v) const;
#if defined(__SSE2__)
    // The texels of four bilinear samples and the weights of the right and lower texels.
    // shared: the four read the same four texels (a magnified texture).
    struct Footprint {
        alignas(16) int32_t left[4], right[4], top[4], bottom[4];
        __m128 ax, ay;
        bool shared;
    };
    void BilinearFootprint(D3D9PixelFloats u, D3D9PixelFloats v, Footprint& f) const;
    template <class Read> D3D9Vec4Lanes BilinearLanes(D3D9PixelFloats u, D3D9PixelFloats v) const;
    template <class Read> D3D9Vec4Lanes BilinearEachTexel(D3D9PixelFloats u, D3D9PixelFloats v) const;
    template <class Read> D3D9Vec4Lanes NearestLanes(D3D9PixelFloats u, D3D9PixelFloats v) const;
#endif
    template <class Read> void Choose(bool linear);

    const uint8_t* bits_ = nullptr;
    UINT pitch_ = 0;
    Axis u_, v_;
    D3D9TexelReader read_ = nullptr;
    SampleFunction sample_ = &D3D9Sampler::Untextured;
    SampleLanesFunction sampleLanes_ = &D3D9Sampler::EachLane<&D3D9Sampler::Untextured>;
};
