// One sampler stage: level 0 of the bound texture, nearest or bilinear, wrapped, mirrored or clamped.
// The sampling function is chosen once per stage, with the 8-bit formats' texel reads inlined.
#include "d3d9/d3d9_sampler.h"

#include "d3d9/d3d9_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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

// The readers of formats whose texels are 8-bit blue, green, red, alpha (or read as such): Packed
// gives a texel's four bytes, for the inlined fetches below.
struct D3D9Sampler::ReadA8R8G8B8 {
    static constexpr bool EightBit = true, Opaque = false;
    static uint32_t Packed(const D3D9Sampler& s, int32_t x, int32_t y) {
        uint32_t texel;
        std::memcpy(&texel, s.bits_ + static_cast<size_t>(y) * s.pitch_ + static_cast<size_t>(x) * 4, 4);
        return texel;
    }
    D3D9Vec4 operator()(const D3D9Sampler& s, int32_t x, int32_t y) const {
        const uint8_t* p = s.bits_ + static_cast<size_t>(y) * s.pitch_ + static_cast<size_t>(x) * 4;
        return D3D9FromBgra(p, D3D9ByteToFloat(p[3]));
    }
};

struct D3D9Sampler::ReadX8R8G8B8 {
    static constexpr bool EightBit = true, Opaque = true;
    static uint32_t Packed(const D3D9Sampler& s, int32_t x, int32_t y) { return ReadA8R8G8B8::Packed(s, x, y); }
    D3D9Vec4 operator()(const D3D9Sampler& s, int32_t x, int32_t y) const {
        return D3D9FromBgra(s.bits_ + static_cast<size_t>(y) * s.pitch_ + static_cast<size_t>(x) * 4, 1.0f);
    }
};

// The formats of one or two bytes a texel, widened to 8-bit channels as the device reads them.
template <D3DFORMAT Format> struct D3D9Sampler::ReadSmall {
    static constexpr bool EightBit = true, Opaque = false;
    static uint32_t Packed(const D3D9Sampler& s, int32_t x, int32_t y) {
        constexpr size_t bytes = Format == D3DFMT_L8 || Format == D3DFMT_A8 ? 1 : 2;
        return d3d9pixels::ReadSmallColor<Format>(s.bits_ + static_cast<size_t>(y) * s.pitch_ +
                                                  static_cast<size_t>(x) * bytes);
    }
    D3D9Vec4 operator()(const D3D9Sampler& s, int32_t x, int32_t y) const {
        return D3D9FromColor(Packed(s, x, y));
    }
};

// The busiest of them widened four texels at a time: Raw reads a texel's bits, ChannelLanes makes
// four of them the channel registers Channels makes of what Packed gives (each 8-bit channel times
// 1/255, alpha 255 times 1/255), without packing them first.
struct D3D9Sampler::ReadR5G6B5 : ReadSmall<D3DFMT_R5G6B5> {
    static uint32_t Raw(const D3D9Sampler& s, int32_t x, int32_t y) {
        const uint8_t* p = s.bits_ + static_cast<size_t>(y) * s.pitch_ + static_cast<size_t>(x) * 2;
        return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
    }
#if defined(__SSE2__)
    static void ChannelLanes(__m128i raw, __m128 (&out)[4]) {
        auto widen = [](__m128i channel, int bits) {
            return _mm_or_si128(_mm_slli_epi32(channel, 8 - bits), _mm_srli_epi32(channel, 2 * bits - 8));
        };
        const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
        out[0] = _mm_mul_ps(_mm_cvtepi32_ps(widen(_mm_and_si128(_mm_srli_epi32(raw, 11), _mm_set1_epi32(31)), 5)), scale);
        out[1] = _mm_mul_ps(_mm_cvtepi32_ps(widen(_mm_and_si128(_mm_srli_epi32(raw, 5), _mm_set1_epi32(63)), 6)), scale);
        out[2] = _mm_mul_ps(_mm_cvtepi32_ps(widen(_mm_and_si128(raw, _mm_set1_epi32(31)), 5)), scale);
        out[3] = _mm_mul_ps(_mm_set1_ps(255.0f), scale);
    }
#endif
};

struct D3D9Sampler::ReadHalf4 {
    D3D9Vec4 operator()(const D3D9Sampler& s, int32_t x, int32_t y) const {
        return D3D9FromHalf4(s.bits_ + static_cast<size_t>(y) * s.pitch_ + static_cast<size_t>(x) * 8);
    }
};

#if defined(__SSE2__)
namespace {

// An 8-bit blue, green, red, alpha texel as four floats in red, green, blue, alpha order, with the
// scalar reader's arithmetic (byte times 1/255, alpha 1 for opaque formats) in every lane.
template <bool Opaque> __m128 TexelLanes(uint32_t packed) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(packed)), zero);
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

// Lane Channel of a texel in every lane.
template <int Channel> __m128 Spread(__m128 texel) {
    return _mm_shuffle_ps(texel, texel, _MM_SHUFFLE(Channel, Channel, Channel, Channel));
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
    else if (format == D3DFMT_A16B16G16R16F)
        Choose<ReadHalf4>(linear);
    else if (format == D3DFMT_R5G6B5)
        Choose<ReadR5G6B5>(linear);
    else if (format == D3DFMT_X1R5G5B5)
        Choose<ReadSmall<D3DFMT_X1R5G5B5>>(linear);
    else if (format == D3DFMT_A1R5G5B5)
        Choose<ReadSmall<D3DFMT_A1R5G5B5>>(linear);
    else if (format == D3DFMT_A4R4G4B4)
        Choose<ReadSmall<D3DFMT_A4R4G4B4>>(linear);
    else if (format == D3DFMT_L8)
        Choose<ReadSmall<D3DFMT_L8>>(linear);
    else if (format == D3DFMT_A8)
        Choose<ReadSmall<D3DFMT_A8>>(linear);
    else
        Choose<ReadAny>(linear);
}

template <class Read> void D3D9Sampler::Choose(bool linear) {
    sample_ = linear ? &D3D9Sampler::Bilinear<Read> : &D3D9Sampler::Nearest<Read>;
    sampleLanes_ = linear ? &D3D9Sampler::EachLane<&D3D9Sampler::Bilinear<Read>>
                          : &D3D9Sampler::EachLane<&D3D9Sampler::Nearest<Read>>;
#if defined(__SSE2__)
    if (!linear)
        sampleLanes_ = &D3D9Sampler::NearestLanes<Read>;
    else if constexpr (requires { Read::EightBit; })
        sampleLanes_ = &D3D9Sampler::BilinearLanes<Read>;
    else if constexpr (std::is_same_v<Read, ReadHalf4>)
        sampleLanes_ = &D3D9Sampler::BilinearEachTexel<Read>;
#endif
}

// The one-pixel sample inlined four times: one call for four pixels.
template <D3D9Sampler::SampleFunction Each>
D3D9Vec4Lanes D3D9Sampler::EachLane(D3D9PixelFloats u, D3D9PixelFloats v) const {
    return D3D9LanesOf({(this->*Each)(u[0], v[0]), (this->*Each)(u[1], v[1]), (this->*Each)(u[2], v[2]),
                        (this->*Each)(u[3], v[3])});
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
        auto at = [&](int32_t x, int32_t y) { return TexelLanes<Read::Opaque>(Read::Packed(*this, x, y)); };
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

#if defined(__SSE2__)
namespace {

// TexelPosition of four coordinates.
__m128 TexelPositions(__m128 coordinate, float size) {
    __m128 p = _mm_mul_ps(coordinate, _mm_set1_ps(size));
    p = _mm_andnot_ps(_mm_cmpunord_ps(p, p), p); // NaN reads texel 0
    return _mm_min_ps(_mm_max_ps(p, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
}

// Floor of four positions within 1e9: they convert exactly once whole; truncation is one too high
// below zero.
__m128i Floors(__m128 p) {
    const __m128i whole = _mm_cvttps_epi32(p);
    return _mm_add_epi32(whole, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(whole), p)));
}

// The texel under each of four coordinates, as Nearest finds it.
__m128i TexelFloor(__m128 coordinate, float size) { return Floors(TexelPositions(coordinate, size)); }

// TexelPosition and then Floor(p - 0.5) of four coordinates: the texel left of (or above) each sample
// and the weight of the one after it, as Bilinear computes them.
void TexelPairs(__m128 coordinate, float size, __m128i& first, __m128& weight) {
    const __m128 centred = _mm_sub_ps(TexelPositions(coordinate, size), _mm_set1_ps(0.5f));
    first = Floors(centred);
    weight = _mm_sub_ps(centred, _mm_cvtepi32_ps(first));
}

// Four packed blue, green, red, alpha texels as four channel registers, each byte times 1/255.
void Channels(__m128i texels, bool opaque, __m128 (&out)[4]) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
    out[0] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, 16), byte)), scale);
    out[1] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, 8), byte)), scale);
    out[2] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(texels, byte)), scale);
    out[3] = opaque ? _mm_set1_ps(1.0f) : _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(texels, 24)), scale);
}

} // namespace

// AddressLanes with the common cases inline: power-of-two wraps, and texels all inside the texture
// (a texel inside is itself in every mode).
[[gnu::always_inline]] inline void D3D9Sampler::Axis::AddressLanesInline(__m128i texels, int32_t (&out)[4]) const {
    if (mode == D3DTADDRESS_WRAP && mask >= 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(texels, _mm_set1_epi32(mask)));
        return;
    }
    const __m128i inside =
        _mm_and_si128(_mm_cmpgt_epi32(texels, _mm_set1_epi32(-1)), _mm_cmplt_epi32(texels, _mm_set1_epi32(size)));
    if (_mm_movemask_epi8(inside) == 0xFFFF)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), texels);
    else
        AddressLanes(texels, out);
}

// Address of the texels first and first + 1 of four samples: pairs both inside the texture (most
// samples) are tested at once.
[[gnu::always_inline]] inline void D3D9Sampler::Axis::AddressPairs(__m128i first, int32_t (&out)[4],
                                                                  int32_t (&next)[4]) const {
    const __m128i second = _mm_add_epi32(first, _mm_set1_epi32(1));
    if (!(mode == D3DTADDRESS_WRAP && mask >= 0)) {
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(first, _mm_set1_epi32(-1)),
                                             _mm_cmplt_epi32(second, _mm_set1_epi32(size)));
        if (_mm_movemask_epi8(inside) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(next), second);
            return;
        }
    }
    AddressLanesInline(first, out);
    AddressLanesInline(second, next);
}

// The texels around four bilinear samples and the weights of the right and lower ones, as Bilinear
// finds them.
[[gnu::always_inline]] inline void D3D9Sampler::BilinearFootprint(D3D9PixelFloats u, D3D9PixelFloats v,
                                                                  Footprint& f) const {
    __m128i x0, y0;
    TexelPairs(u.v, u_.sizeF, x0, f.ax);
    TexelPairs(v.v, v_.sizeF, y0, f.ay);
    const __m128i sameX = _mm_cmpeq_epi32(x0, _mm_shuffle_epi32(x0, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m128i sameY = _mm_cmpeq_epi32(y0, _mm_shuffle_epi32(y0, _MM_SHUFFLE(0, 0, 0, 0)));
    f.shared = _mm_movemask_epi8(_mm_and_si128(sameX, sameY)) == 0xFFFF;
    u_.AddressPairs(x0, f.left, f.right);
    v_.AddressPairs(y0, f.top, f.bottom);
}

// Address of four texel indices: wraps of sizes that are powers of two and clamps in lanes, other
// modes one by one.
void D3D9Sampler::Axis::AddressLanes(__m128i texels, int32_t (&out)[4]) const {
    auto* lanes = reinterpret_cast<__m128i*>(out);
    if (mode == D3DTADDRESS_WRAP && mask >= 0) {
        _mm_storeu_si128(lanes, _mm_and_si128(texels, _mm_set1_epi32(mask)));
        return;
    }
    if (mode == D3DTADDRESS_CLAMP || mode == D3DTADDRESS_BORDER) {
        const __m128i last = _mm_set1_epi32(size - 1);
        const __m128i atLeastZero = _mm_andnot_si128(_mm_cmplt_epi32(texels, _mm_setzero_si128()), texels);
        const __m128i above = _mm_cmpgt_epi32(atLeastZero, last);
        _mm_storeu_si128(lanes, _mm_or_si128(_mm_andnot_si128(above, atLeastZero), _mm_and_si128(above, last)));
        return;
    }
    _mm_storeu_si128(lanes, texels);
    for (int32_t& texel : out)
        texel = Address(texel);
}

// Bilinear for four pixels at once, lane by lane the same arithmetic as Bilinear.
template <class Read> D3D9Vec4Lanes D3D9Sampler::BilinearLanes(D3D9PixelFloats u, D3D9PixelFloats v) const {
    Footprint f;
    BilinearFootprint(u, v, f);
    const __m128 ax = f.ax, ay = f.ay;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 ax0 = _mm_sub_ps(one, ax), ay0 = _mm_sub_ps(one, ay);
    if (f.shared) {
        // A magnified texture: the four pixels read the same four texels, each read and widened once
        // and its channels spread over the lanes (the same values Channels gives every lane).
        const __m128 texels[4] = {TexelLanes<Read::Opaque>(Read::Packed(*this, f.left[0], f.top[0])),
                                  TexelLanes<Read::Opaque>(Read::Packed(*this, f.right[0], f.top[0])),
                                  TexelLanes<Read::Opaque>(Read::Packed(*this, f.left[0], f.bottom[0])),
                                  TexelLanes<Read::Opaque>(Read::Packed(*this, f.right[0], f.bottom[0]))};
        auto channel = [&](auto spread) {
            return Lerp(Lerp(spread(texels[0]), spread(texels[1]), ax0, ax),
                        Lerp(spread(texels[2]), spread(texels[3]), ax0, ax), ay0, ay);
        };
        return {{channel(Spread<0>)}, {channel(Spread<1>)}, {channel(Spread<2>)}, {channel(Spread<3>)}};
    }
    // The four texels of each pixel, by corner.
    __m128 topLeft[4], topRight[4], bottomLeft[4], bottomRight[4];
    // Made in registers: four narrow stores read back as one wide load would stall on each corner.
    auto corner = [&](const int32_t(&x)[4], const int32_t(&y)[4], __m128(&out)[4]) {
        if constexpr (requires { Read::ChannelLanes(_mm_setzero_si128(), out); }) {
            Read::ChannelLanes(_mm_setr_epi32(static_cast<int32_t>(Read::Raw(*this, x[0], y[0])),
                                              static_cast<int32_t>(Read::Raw(*this, x[1], y[1])),
                                              static_cast<int32_t>(Read::Raw(*this, x[2], y[2])),
                                              static_cast<int32_t>(Read::Raw(*this, x[3], y[3]))),
                               out);
        } else {
            Channels(_mm_setr_epi32(static_cast<int32_t>(Read::Packed(*this, x[0], y[0])),
                                    static_cast<int32_t>(Read::Packed(*this, x[1], y[1])),
                                    static_cast<int32_t>(Read::Packed(*this, x[2], y[2])),
                                    static_cast<int32_t>(Read::Packed(*this, x[3], y[3]))),
                     Read::Opaque, out);
        }
    };
    corner(f.left, f.top, topLeft);
    corner(f.right, f.top, topRight);
    corner(f.left, f.bottom, bottomLeft);
    corner(f.right, f.bottom, bottomRight);
    __m128 out[4];
    for (int c = 0; c < 4; ++c) {
        const __m128 upper = Lerp(topLeft[c], topRight[c], ax0, ax);
        const __m128 lower = Lerp(bottomLeft[c], bottomRight[c], ax0, ax);
        out[c] = Lerp(upper, lower, ay0, ay);
    }
    return {{out[0]}, {out[1]}, {out[2]}, {out[3]}};
}
// Bilinear for four pixels of a format read a texel at a time: the footprint in lanes, then each
// pixel's four texels weighted as Bilinear weighs them.
template <class Read> D3D9Vec4Lanes D3D9Sampler::BilinearEachTexel(D3D9PixelFloats u, D3D9PixelFloats v) const {
    Footprint f;
    BilinearFootprint(u, v, f);
    alignas(16) float ax[4], ay[4];
    _mm_store_ps(ax, f.ax);
    _mm_store_ps(ay, f.ay);
    const Read read;
    std::array<D3D9Vec4, 4> pixels;
    for (int i = 0; i < 4; ++i) {
        const D3D9Vec4 upper = read(*this, f.left[i], f.top[i]) * (1 - ax[i]) + read(*this, f.right[i], f.top[i]) * ax[i];
        const D3D9Vec4 lower =
            read(*this, f.left[i], f.bottom[i]) * (1 - ax[i]) + read(*this, f.right[i], f.bottom[i]) * ax[i];
        pixels[static_cast<size_t>(i)] = upper * (1 - ay[i]) + lower * ay[i];
    }
    return D3D9LanesOf(pixels);
}

// Nearest for four pixels: positions and floors in lanes (TexelPosition and Floor), then a read per pixel.
template <class Read> D3D9Vec4Lanes D3D9Sampler::NearestLanes(D3D9PixelFloats u, D3D9PixelFloats v) const {
    alignas(16) int32_t x[4], y[4];
    u_.AddressLanesInline(TexelFloor(u.v, u_.sizeF), x);
    v_.AddressLanesInline(TexelFloor(v.v, v_.sizeF), y);
    if constexpr (std::is_same_v<Read, ReadHalf4>) {
        const uint8_t* texels[4];
        for (int i = 0; i < 4; ++i)
            texels[i] = bits_ + static_cast<size_t>(y[i]) * pitch_ + static_cast<size_t>(x[i]) * 8;
        return D3D9FromHalf4Lanes(texels);
    }
    const Read read;
    return D3D9LanesOf({read(*this, x[0], y[0]), read(*this, x[1], y[1]), read(*this, x[2], y[2]), read(*this, x[3], y[3])});
}
#endif
