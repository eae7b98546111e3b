// Pixel format sizes and conversions of the stand-in device.
#include "d3d9/d3d9_pixels.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace d3d9pixels {

namespace {
// Converts between 8-bit ARGB colours or float depths and the bytes of one pixel, and works out
// how many bytes rows of each format take. The size functions build on BytesPerPixel and
// IsBlockCompressed, while the colour and depth functions switch on the format and handle one
// pixel at a time. Nothing is shared between calls, so no order is needed, but the pixel pointer
// must reach as many bytes as the format takes. The load and store helpers go through memcpy, so a
// pixel may lie at an unaligned address.
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
void Store16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}

float Channel(D3DCOLOR color, int shift) {
    return static_cast<float>((color >> shift) & 0xFF) / 255.0f;
}

// Clamps before scaling, so the cast never sees a value outside the byte range. The negated test
// also sends NaN to 0. Halves round up: 0.5 gives 127.5 + 0.5 = 128.
uint32_t ChannelByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

D3DCOLOR FromChannels(float a, float r, float g, float b) {
    return (ChannelByte(a) << 24) | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
}

// Depth in 0 .. 1 to an unsigned integer of the given bit count, rounded to nearest.
uint32_t QuantizeDepth(float depth, int bits) {
    // Written as a negation so that NaN becomes 0 along with negative depths.
    if (!(depth > 0.0f)) return 0;
    // The bit count must stay below 32, since shifting a 32-bit one by 32 is undefined.
    if (depth >= 1.0f) return (1u << bits) - 1u;
    // Double keeps the scale exact: a float has 24 significant bits and would round the 31-bit
    // maximum 2147483647 up to 2147483648. At 16 bits, depth 0.5 gives 32767.5 and is stored as
    // 32768.
    const double scaled = static_cast<double>(depth) * static_cast<double>((1u << bits) - 1u);
    return static_cast<uint32_t>(scaled + 0.5);
}
} // namespace

bool IsBlockCompressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

bool IsDepthFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
        return true;
    default:
        return false;
    }
}

bool HasStencil(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D15S1 || format == D3DFMT_D24X4S4 ||
           format == D3DFMT_D24FS8;
}

// The 0 for other formats doubles as the unknown mark that IsKnownFormat tests, so adding a case
// here also makes that format known.
UINT BytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_R16F:
    case D3DFMT_INDEX16:
        return 2;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_INDEX32:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
        return 4;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

bool IsKnownFormat(D3DFORMAT format) {
    return IsBlockCompressed(format) || BytesPerPixel(format) != 0;
}

UINT RowPitch(D3DFORMAT format, UINT width) {
    if (IsBlockCompressed(format)) {
        const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        // Rounds up to whole blocks: a DXT1 row 5 pixels wide takes 2 blocks, 16 bytes.
        return ((width + 3) / 4) * blockBytes;
    }
    // Rows are packed without padding: 3 pixels of R8G8B8 take 9 bytes. An unknown format gives a
    // pitch of 0.
    return width * BytesPerPixel(format);
}

// A partial block row counts as a whole one, so a compressed height of 6 takes 2 rows.
UINT RowCount(D3DFORMAT format, UINT height) {
    return IsBlockCompressed(format) ? (height + 3) / 4 : height;
}

// Lists the same formats as the switches of WriteColor and ReadColor; a new colour format has to
// go into all three.
bool IsColorFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_A8:
    case D3DFMT_R32F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A32B32G32R32F:
        return true;
    default:
        return false;
    }
}

// Narrow channels keep their high bits and drop the rest without rounding.
void WriteColor(D3DFORMAT format, uint8_t* pixel, D3DCOLOR color) {
    const uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        Store32(pixel, color);
        break;
    case D3DFMT_X8R8G8B8:
        // The unused byte is stored as 0xFF, matching the opaque alpha ReadColor gives this
        // format.
        Store32(pixel, color | 0xFF000000u);
        break;
    case D3DFMT_R5G6B5:
        Store16(pixel, static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
        break;
    case D3DFMT_X1R5G5B5:
        Store16(pixel, static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
        break;
    case D3DFMT_A1R5G5B5:
        // One bit of alpha is left, set from 128 upwards.
        Store16(pixel,
                static_cast<uint16_t>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
        break;
    case D3DFMT_A4R4G4B4:
        Store16(pixel,
                static_cast<uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)));
        break;
    // The weights add up to 256, so a grey of 100 stays 100 and white stays 255.
    case D3DFMT_L8:
        // Luma with the usual 0.299 / 0.587 / 0.114 weights in 8-bit fixed point.
        *pixel = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
        break;
    case D3DFMT_A8:
        *pixel = static_cast<uint8_t>(a);
        break;
    case D3DFMT_R32F: {
        const float red = Channel(color, 16);
        std::memcpy(pixel, &red, 4);
        break;
    }
    case D3DFMT_G16R16F:
        Store16(pixel, FloatToHalf(Channel(color, 16)));
        Store16(pixel + 2, FloatToHalf(Channel(color, 8)));
        break;
    case D3DFMT_A16B16G16R16F:
        // The shift runs 16, 8, 0, 24, which stores red, green, blue and then alpha.
        for (int i = 0, shift = 16; i < 4; ++i, shift = shift == 0 ? 24 : shift - 8)
            Store16(pixel + 2 * i, FloatToHalf(Channel(color, shift)));
        break;
    case D3DFMT_A32B32G32R32F:
        for (int i = 0, shift = 16; i < 4; ++i, shift = shift == 0 ? 24 : shift - 8) {
            const float channel = Channel(color, shift);
            std::memcpy(pixel + 4 * i, &channel, 4);
        }
        break;
    default:
        break;
    }
}

// Narrow formats do not give back the exact colour written: a red of 200 in R5G6B5 is stored as 25
// and read as 206. Float channels are clamped to 0 .. 1 by FromChannels, so a stored 2.5 reads as
// 255.
D3DCOLOR ReadColor(D3DFORMAT format, const uint8_t* pixel) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return Load32(pixel);
    case D3DFMT_X8R8G8B8:
        return Load32(pixel) | 0xFF000000u;
    case D3DFMT_R5G6B5:
        return ReadSmallColor<D3DFMT_R5G6B5>(pixel);
    case D3DFMT_X1R5G5B5:
        return ReadSmallColor<D3DFMT_X1R5G5B5>(pixel);
    case D3DFMT_A1R5G5B5:
        return ReadSmallColor<D3DFMT_A1R5G5B5>(pixel);
    case D3DFMT_A4R4G4B4:
        return ReadSmallColor<D3DFMT_A4R4G4B4>(pixel);
    case D3DFMT_L8:
        return ReadSmallColor<D3DFMT_L8>(pixel);
    case D3DFMT_A8:
        return ReadSmallColor<D3DFMT_A8>(pixel);
    case D3DFMT_R32F: {
        float red;
        std::memcpy(&red, pixel, 4);
        return FromChannels(1.0f, red, 1.0f, 1.0f);
    }
    case D3DFMT_G16R16F:
        return FromChannels(1.0f, HalfToFloat(Load16(pixel)), HalfToFloat(Load16(pixel + 2)), 1.0f);
    case D3DFMT_A16B16G16R16F:
        // Alpha is the last half in memory but the first argument, hence offset 6 before 0.
        return FromChannels(HalfToFloat(Load16(pixel + 6)), HalfToFloat(Load16(pixel)),
                            HalfToFloat(Load16(pixel + 2)), HalfToFloat(Load16(pixel + 4)));
    case D3DFMT_A32B32G32R32F: {
        float channels[4];
        std::memcpy(channels, pixel, 16);
        return FromChannels(channels[3], channels[0], channels[1], channels[2]);
    }
    default:
        return 0;
    }
}

void WriteDepthStencil(D3DFORMAT format, uint8_t* pixel, DWORD flags, float depth, DWORD stencil) {
    const bool writeDepth = (flags & D3DCLEAR_ZBUFFER) != 0;
    const bool writeStencil = (flags & D3DCLEAR_STENCIL) != 0;
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        if (writeDepth) Store16(pixel, static_cast<uint16_t>(QuantizeDepth(depth, 16)));
        break;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8: {
        // Depth and stencil share one word, so it is loaded first and the part no flag names is
        // put back as it was.
        uint32_t v = Load32(pixel);
        if (writeDepth) v = (QuantizeDepth(depth, 24) << 8) | (v & 0xFF);
        // D24X8 has no stencil, so its low byte is kept even when the stencil flag is set.
        if (writeStencil && format == D3DFMT_D24S8) v = (v & 0xFFFFFF00u) | (stencil & 0xFF);
        Store32(pixel, v);
        break;
    }
    case D3DFMT_D32:
        // Quantised to 31 bits and moved up one, as QuantizeDepth cannot take 32. Depth 1 is
        // stored as 0xFFFFFFFE, and ReadDepth shifts it back down.
        if (writeDepth) Store32(pixel, QuantizeDepth(depth, 32 - 1) << 1);
        break;
    case D3DFMT_D32F_LOCKABLE:
        // The float is stored as given, without clamping.
        if (writeDepth) std::memcpy(pixel, &depth, 4);
        break;
    default:
        break;
    }
}

// Divides by the same maximum QuantizeDepth scaled with, so 0 and 1 come back exactly. The wider
// integers are divided in double and narrowed once at the end.
float ReadDepth(D3DFORMAT format, const uint8_t* pixel) {
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        return static_cast<float>(Load16(pixel)) / 65535.0f;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
        return static_cast<float>(static_cast<double>(Load32(pixel) >> 8) / 16777215.0);
    case D3DFMT_D32:
        return static_cast<float>(static_cast<double>(Load32(pixel) >> 1) / 2147483647.0);
    case D3DFMT_D32F_LOCKABLE: {
        float depth;
        std::memcpy(&depth, pixel, 4);
        return depth;
    }
    default:
        return 0.0f;
    }
}

DWORD ReadStencil(D3DFORMAT format, const uint8_t* pixel) {
    return format == D3DFMT_D24S8 ? Load32(pixel) & 0xFF : 0;
}

} // namespace d3d9pixels
