// Texel readers: one function per texture format, DXT blocks decoded for the one texel asked.
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_sampler.h"

#include <cstring>

namespace {

// ReadDxt5 applies this last, after blending its alpha on the 0 to 255 scale.
constexpr float ByteScale = 1.0f / 255.0f;

// Copies the bytes instead of casting the pointer, so p needs no alignment. The value comes out in
// the host's byte order, which matches the little-endian texture data on Windows.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Widening y before the multiplication keeps y * pitch from wrapping at 32 bits in a 64-bit build.
// Neither coordinate is checked here, so the caller must pass a texel inside the surface.
D3D9Vec4 ReadA8R8G8B8(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    const uint8_t* p = bits + static_cast<size_t>(y) * pitch + x * 4u;
    return D3D9FromBgra(p, D3D9ByteToFloat(p[3]));
}

// The fourth byte of the texel is ignored and alpha is fixed at 1, whatever that byte holds.
D3D9Vec4 ReadX8R8G8B8(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    return D3D9FromBgra(bits + static_cast<size_t>(y) * pitch + x * 4u, 1.0f);
}

D3D9Vec4 ReadHalf4(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    return D3D9FromHalf4(bits + static_cast<size_t>(y) * pitch + x * 8u);
}

// Formats a float target lacks channels of read those as 1.
D3D9Vec4 ReadHalf2(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    const uint8_t* p = bits + static_cast<size_t>(y) * pitch + x * 4u;
    return {d3d9pixels::HalfToFloat(Load16(p)), d3d9pixels::HalfToFloat(Load16(p + 2)), 1.0f, 1.0f};
}

D3D9Vec4 ReadFloat1(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    float red;
    std::memcpy(&red, bits + static_cast<size_t>(y) * pitch + x * 4u, 4);
    return {red, 1.0f, 1.0f, 1.0f};
}

D3D9Vec4 ReadFloat4(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    D3D9Vec4 v;
    // The 16 bytes land directly on the vector, which therefore has to be four packed floats in
    // the order x, y, z, w.
    std::memcpy(&v, bits + static_cast<size_t>(y) * pitch + x * 16u, 16);
    return v;
}

template <D3DFORMAT Format> D3D9Vec4 ReadThroughColor(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    // This is both the texel size and the step along x. A format with wider texels must not be
    // instantiated here without extending this choice, or its texels would be read from the wrong
    // offsets.
    constexpr UINT bytes = Format == D3DFMT_L8 || Format == D3DFMT_A8 ? 1 : 2;
    return D3D9FromColor(d3d9pixels::ReadSmallColor<Format>(bits + static_cast<size_t>(y) * pitch + x * bytes));
}

// The colour half of every DXT block: two 5:6:5 ends and 2-bit indices. DXT1 with c0 <= c1 has
// three colours and transparent black.
D3D9Vec4 BlockColor(const uint8_t* block, UINT x, UINT y, bool threeColorMode) {
    // The ends stay packed because the mode test below compares them as raw 16-bit numbers, not
    // channel by channel.
    const uint32_t c0 = Load16(block), c1 = Load16(block + 2);
    // One byte holds a row of four indices, leftmost texel in the lowest bits. Texel (6, 5) is
    // column 2 of row 1 in its block: byte 5, shifted right by 4.
    const uint32_t index = (block[4 + (y & 3)] >> (2 * (x & 3))) & 3u;
    auto channels = [](uint32_t c, float out[3]) {
        out[0] = static_cast<float>((c >> 11) & 31) / 31.0f;
        out[1] = static_cast<float>((c >> 5) & 63) / 63.0f;
        out[2] = static_cast<float>(c & 31) / 31.0f;
    };
    float a[3], b[3];
    channels(c0, a);
    channels(c1, b);
    // DXT3 and DXT5 pass false, so their blocks use four colours even when c0 <= c1.
    const bool three = threeColorMode && c0 <= c1;
    float wa = 1, wb = 0;
    switch (index) {
    case 0:
        break;
    case 1:
        wa = 0;
        wb = 1;
        break;
    case 2:
        // Index 2 is the midpoint in three-colour mode, otherwise the colour a third of the way
        // from c0 to c1.
        wa = three ? 0.5f : 2.0f / 3.0f;
        wb = three ? 0.5f : 1.0f / 3.0f;
        break;
    default:
        if (three) return {0, 0, 0, 0};
        wa = 1.0f / 3.0f;
        wb = 2.0f / 3.0f;
        break;
    }
    return {a[0] * wa + b[0] * wb, a[1] * wa + b[1] * wb, a[2] * wa + b[2] * wb, 1.0f};
}

// Here pitch spans a row of blocks, not a row of texels. With 16-byte blocks, texel (9, 6) lies in
// block column 2, row 1, so its block starts at pitch + 32.
const uint8_t* Block(const uint8_t* bits, UINT pitch, UINT x, UINT y, UINT blockBytes) {
    return bits + static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 4) * blockBytes;
}

D3D9Vec4 ReadDxt1(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    return BlockColor(Block(bits, pitch, x, y, 8), x, y, true);
}

D3D9Vec4 ReadDxt3(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    const uint8_t* block = Block(bits, pitch, x, y, 16);
    // The alpha half fills the first 8 bytes, so the colour half starts at byte 8.
    D3D9Vec4 c = BlockColor(block + 8, x, y, false);
    // Each row of alpha takes two bytes, with the even column in the low nibble. Column 3 of row 2
    // reads byte 5 and shifts by 4 to reach its high nibble.
    const uint32_t nibble = (block[2 * (y & 3) + ((x & 3) >> 1)] >> (4 * (x & 1))) & 15u;
    c.w = static_cast<float>(nibble) / 15.0f;
    return c;
}

D3D9Vec4 ReadDxt5(const uint8_t* bits, UINT pitch, UINT x, UINT y) {
    const uint8_t* block = Block(bits, pitch, x, y, 16);
    D3D9Vec4 c = BlockColor(block + 8, x, y, false);
    const uint32_t a0 = block[0], a1 = block[1];
    // Sixteen 3-bit indices are packed row by row. Column 2 of row 1 is texel 6 and starts at bit
    // 18.
    const uint32_t bit = 3 * (4 * (y & 3) + (x & 3));
    // An index can straddle two bytes, as texel 2 does with bits 6 to 8, so all 48 bits are
    // gathered first, lowest byte first.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    const uint32_t index = static_cast<uint32_t>(indices >> bit) & 7u;
    float alpha;
    // The order of the ends picks the palette. With a0 = 200 and a1 = 60, index 3 gives (5 * 200 +
    // 2 * 60) / 7 = 160. With the ends swapped only four blends lie between them, so index 3 gives
    // (3 * 60 + 2 * 200) / 5 = 116, and indices 6 and 7 mean exactly 0 and 255.
    if (index == 0)
        alpha = static_cast<float>(a0);
    else if (index == 1)
        alpha = static_cast<float>(a1);
    else if (a0 > a1)
        alpha = (static_cast<float>(8 - index) * a0 + static_cast<float>(index - 1) * a1) / 7.0f;
    else if (index < 6)
        alpha = (static_cast<float>(6 - index) * a0 + static_cast<float>(index - 1) * a1) / 5.0f;
    else
        alpha = index == 6 ? 0.0f : 255.0f;
    c.w = alpha * ByteScale;
    return c;
}

} // namespace

// Choosing the reader once per format spares a switch per texel. The result is null for a format
// not listed, so it must be tested before the call.
D3D9TexelReader D3D9TexelReaderFor(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return &ReadA8R8G8B8;
    case D3DFMT_X8R8G8B8:
        return &ReadX8R8G8B8;
    case D3DFMT_DXT1:
        return &ReadDxt1;
    // DXT2 and DXT4 differ from DXT3 and DXT5 only in meaning premultiplied colour. The bits
    // decode alike, and the colour is returned as stored, not divided by alpha.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        return &ReadDxt3;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return &ReadDxt5;
    case D3DFMT_A16B16G16R16F:
        return &ReadHalf4;
    case D3DFMT_G16R16F:
        return &ReadHalf2;
    case D3DFMT_R32F:
        return &ReadFloat1;
    case D3DFMT_A32B32G32R32F:
        return &ReadFloat4;
    case D3DFMT_R5G6B5:
        return &ReadThroughColor<D3DFMT_R5G6B5>;
    case D3DFMT_X1R5G5B5:
        return &ReadThroughColor<D3DFMT_X1R5G5B5>;
    case D3DFMT_A1R5G5B5:
        return &ReadThroughColor<D3DFMT_A1R5G5B5>;
    case D3DFMT_A4R4G4B4:
        return &ReadThroughColor<D3DFMT_A4R4G4B4>;
    case D3DFMT_L8:
        return &ReadThroughColor<D3DFMT_L8>;
    case D3DFMT_A8:
        return &ReadThroughColor<D3DFMT_A8>;
    default:
        return nullptr;
    }
}
