// Memory layout of the stand-in's pixel formats: sizes, pitches and colour and depth conversion.
#pragma once

#include "d3d9/d3d9_types.h"

#include <bit>
#include <cstdint>

namespace d3d9pixels {

D3D9_API bool IsBlockCompressed(D3DFORMAT format);
D3D9_API bool IsDepthFormat(D3DFORMAT format);
D3D9_API bool HasStencil(D3DFORMAT format);
// Bytes per pixel of an uncompressed format; 0 for block-compressed and unknown formats.
D3D9_API UINT BytesPerPixel(D3DFORMAT format);
// Whether surfaces of this format can be made at all (the formats the engine uses).
D3D9_API bool IsKnownFormat(D3DFORMAT format);
// Bytes of one row of pixels, or of one row of 4 x 4 blocks.
D3D9_API UINT RowPitch(D3DFORMAT format, UINT width);
// Rows of storage: the height, or the number of block rows.
D3D9_API UINT RowCount(D3DFORMAT format, UINT height);

// Colour formats: A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, L8, A8, and the float
// targets R32F, G16R16F, A16B16G16R16F, A32B32G32R32F (channels as 0 .. 1; channels a float format
// lacks read as 1); others do nothing.
D3D9_API bool IsColorFormat(D3DFORMAT format);
D3D9_API void WriteColor(D3DFORMAT format, uint8_t* pixel, D3DCOLOR color);
D3D9_API D3DCOLOR ReadColor(D3DFORMAT format, const uint8_t* pixel);

// Expands an n-bit channel to 8 bits by repeating its high bits.
constexpr uint32_t ExpandChannel(uint32_t value, int bits) {
    const uint32_t shifted = value << (8 - bits);
    return shifted | (shifted >> bits);
}

// ReadColor of the formats of one or two bytes a pixel, inline for the texture reads of each format.
template <D3DFORMAT Format> [[gnu::always_inline]] inline D3DCOLOR ReadSmallColor(const uint8_t* pixel) {
    if constexpr (Format == D3DFMT_L8) {
        return 0xFF000000u | (uint32_t{*pixel} * 0x010101u);
    } else if constexpr (Format == D3DFMT_A8) {
        return uint32_t{*pixel} << 24;
    } else {
        const uint32_t v = uint32_t{pixel[0]} | (uint32_t{pixel[1]} << 8);
        if constexpr (Format == D3DFMT_R5G6B5) {
            return 0xFF000000u | (ExpandChannel(v >> 11, 5) << 16) | (ExpandChannel((v >> 5) & 0x3F, 6) << 8) |
                   ExpandChannel(v & 0x1F, 5);
        } else if constexpr (Format == D3DFMT_A4R4G4B4) {
            return (ExpandChannel(v >> 12, 4) << 24) | (ExpandChannel((v >> 8) & 0xF, 4) << 16) |
                   (ExpandChannel((v >> 4) & 0xF, 4) << 8) | ExpandChannel(v & 0xF, 4);
        } else {
            static_assert(Format == D3DFMT_X1R5G5B5 || Format == D3DFMT_A1R5G5B5);
            const uint32_t a = Format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFFu : 0u;
            return (a << 24) | (ExpandChannel((v >> 10) & 0x1F, 5) << 16) | (ExpandChannel((v >> 5) & 0x1F, 5) << 8) |
                   ExpandChannel(v & 0x1F, 5);
        }
    }
}

// Depth-stencil formats: the parts the flags name (D3DCLEAR_ZBUFFER, D3DCLEAR_STENCIL) are written.
D3D9_API void WriteDepthStencil(D3DFORMAT format, uint8_t* pixel, DWORD flags, float depth, DWORD stencil);
D3D9_API float ReadDepth(D3DFORMAT format, const uint8_t* pixel);
D3D9_API DWORD ReadStencil(D3DFORMAT format, const uint8_t* pixel);

// Half floats of the floating-point formats: values past the largest half become it, tiny ones 0.
// Inline: the float targets' texel reads and pixel writes call them for every channel.
inline uint16_t FloatToHalf(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    if (exponent <= 0) return static_cast<uint16_t>(sign);
    if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7BFFu);
    // Round to nearest on the dropped mantissa bits.
    const uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | ((bits >> 13) & 0x3FFu);
    return static_cast<uint16_t>(half + ((bits >> 12) & 1u));
}

inline float HalfToFloat(uint16_t half) {
    const uint32_t sign = (half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    if (exponent == 0) return std::bit_cast<float>(sign);
    return std::bit_cast<float>(sign | ((exponent - 15 + 127) << 23) | ((half & 0x3FFu) << 13));
}

} // namespace d3d9pixels
