// DXT block decoding: colour palettes from two R5G6B5 end points, explicit and interpolated alpha.
#include "raster/dxt_blocks.h"

#include <cstddef>

namespace {

constexpr uint32_t Opaque = 0xFF000000u;
// DXT3 and DXT5 carry their own alpha, so their decoders strip the palette's opaque alpha with
// this mask before putting theirs in.
constexpr uint32_t ColourBits = 0x00FFFFFFu;

// Assembled byte by byte, so a block needs no alignment and the host's byte order does not matter.
uint16_t Read16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint32_t Read32(const uint8_t* at) {
    // The top byte is widened to unsigned before its shift: as a promoted int, a value of 128 or
    // more would be shifted into the sign bit.
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

struct Channels {
    uint32_t r, g, b;
};

// The low bits stay zero: 31 expands to 248, not 255.
Channels Expand(uint16_t c) {
    // Green has six bits and moves up by two, so 63 becomes 252; red and blue have five and move
    // up by three.
    return {static_cast<uint32_t>(c >> 11) << 3, static_cast<uint32_t>((c >> 5) & 63) << 2,
            static_cast<uint32_t>(c & 31) << 3};
}

uint32_t Pack(Channels c) {
    return Opaque | c.r << 16 | c.g << 8 | c.b;
}

// Weighs the first argument double, so swapping the arguments gives the other third. Division
// truncates: 248 and 0 give 165, swapped 82.
Channels BlendColorThird(Channels a, Channels b) {
    return {(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3};
}

Channels AverageColor(Channels a, Channels b) {
    return {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
}

// The four opaque colours of a colour block; with threeColour allowed and colour 0 <= colour 1, the
// third is the average and the fourth transparent black.
void ColourPalette(const uint8_t* block, bool threeColourAllowed, uint32_t palette[4]) {
    const uint16_t c0 = Read16(block);
    const uint16_t c1 = Read16(block + 2);
    const Channels a = Expand(c0);
    const Channels b = Expand(c1);
    palette[0] = Pack(a);
    palette[1] = Pack(b);
    // The raw 16-bit values are compared, not the expanded channels. Equal end points therefore
    // take the three-colour branch, but only for DXT1, the one caller that allows it.
    if (c0 > c1 || !threeColourAllowed) {
        palette[2] = Pack(BlendColorThird(a, b));
        palette[3] = Pack(BlendColorThird(b, a));
    } else {
        palette[2] = Pack(AverageColor(a, b));
        palette[3] = 0;
    }
}

// Calls texel(n) for n = 4 * row + column and stores the result, skipping columns past the stride.
template <class Texel>
void WriteBlock(uint32_t* destination, uint32_t x, uint32_t y, uint32_t stride, Texel texel) {
    // With stride 6 and x 4, two columns are written. Testing x against the stride first keeps the
    // unsigned subtraction from wrapping.
    const uint32_t columns = x >= stride ? 0 : (stride - x < 4 ? stride - x : 4);
    for (uint32_t row = 0; row < 4; ++row) {
        uint32_t* line = destination + static_cast<size_t>(y + row) * stride + x;
        for (uint32_t column = 0; column < columns; ++column)
            line[column] = texel(row * 4 + column);
    }
}

} // namespace

void DecodeDXT1Block(uint32_t* destination, const uint8_t* block, uint32_t x, uint32_t y, uint32_t stride) {
    uint32_t palette[4];
    ColourPalette(block, true, palette);
    const uint32_t indices = Read32(block + 4);
    // Two index bits per texel, lowest first: texel 5 (row 1, column 1) reads bits 10 and 11.
    WriteBlock(destination, x, y, stride, [&](uint32_t n) { return palette[(indices >> (2 * n)) & 3]; });
}

void DecodeDXT3Block(uint32_t* destination, const uint8_t* block, uint32_t x, uint32_t y, uint32_t stride) {
    uint32_t palette[4];
    ColourPalette(block + 8, false, palette);
    const uint32_t indices = Read32(block + 12);
    const uint64_t alphas = Read32(block) | uint64_t{Read32(block + 4)} << 32;
    WriteBlock(destination, x, y, stride, [&](uint32_t n) {
        // Multiplying by 0x11 repeats the four bits in both halves of the byte, so 15 becomes 255
        // and 8 becomes 136.
        const uint32_t alpha = static_cast<uint32_t>((alphas >> (4 * n)) & 15) * 0x11;
        return alpha << 24 | (palette[(indices >> (2 * n)) & 3] & ColourBits);
    });
}

void DecodeDXT5Block(uint32_t* destination, const uint8_t* block, uint32_t x, uint32_t y, uint32_t stride) {
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    uint32_t alpha[8] = {a0, a1};
    // The order of the two end points selects the mode: six interpolated steps, or four plus fixed
    // 0 and 255.
    if (a0 > a1) {
        // The weight k of a0 falls from 6 to 1 while i fills entries 2 to 7. Adding 3 rounds to
        // nearest: 255 and 0 give 219 for entry 2 and 36 for entry 7.
        for (uint32_t k = 6, i = 2; k >= 1; --k, ++i)
            alpha[i] = (k * a0 + (7 - k) * a1 + 3) / 7;
    } else {
        for (uint32_t k = 4, i = 2; k >= 1; --k, ++i)
            alpha[i] = (k * a0 + (5 - k) * a1 + 2) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // Sixteen 3-bit indices fill the 48 bits of bytes 2 to 7; texel 15 reads bits 45 to 47.
    const uint64_t alphaIndices = Read16(block + 2) | uint64_t{Read32(block + 4)} << 16;
    uint32_t palette[4];
    ColourPalette(block + 8, false, palette);
    const uint32_t indices = Read32(block + 12);
    WriteBlock(destination, x, y, stride, [&](uint32_t n) {
        return alpha[(alphaIndices >> (3 * n)) & 7] << 24 | (palette[(indices >> (2 * n)) & 3] & ColourBits);
    });
}
