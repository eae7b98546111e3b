// Reading texels of level 0 on the CPU: single texels as floats, and the whole level decoded to
// A8R8G8B8 in the scratch buffer.
#include "raster/dxt_blocks.h"
#include "raster/g_texture_base.h"

#include <cstring>

namespace {

// Decoded channels lie between 0 and 1, so -1 in each of the four lets a caller tell a failed read
// from black or from full transparency.
constexpr GTexelColor Unreadable{-1.0f, -1.0f, -1.0f, -1.0f};

using BlockDecoder = void (*)(uint32_t*, const uint8_t*, uint32_t, uint32_t, uint32_t);

// The decoder and block size of a DXT format; null for others.
BlockDecoder DecoderOf(D3DFORMAT format, uint32_t& blockBytes) {
    // blockBytes is written on every path and is the step from one block to the next along a row.
    // It is 0 exactly when the result is null, so callers test the decoder before using either.
    switch (format) {
    case D3DFMT_DXT1:
        blockBytes = 8;
        return DecodeDXT1Block;
    case D3DFMT_DXT3:
        blockBytes = 16;
        return DecodeDXT3Block;
    case D3DFMT_DXT5:
        blockBytes = 16;
        return DecodeDXT5Block;
    default:
        blockBytes = 0;
        return nullptr;
    }
}

// Alpha sits in the top byte but comes last in the result: 0x80FF0000 gives red 1, green 0, blue 0
// and alpha 128 / 255, about 0.5.
GTexelColor FromARGB(uint32_t c) {
    return {static_cast<float>((c >> 16) & 255) / 255.0f, static_cast<float>((c >> 8) & 255) / 255.0f,
            static_cast<float>(c & 255) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}

// Copied bytewise, because a byte pointer into locked memory need not be aligned for a uint32_t.
uint32_t ReadTexel32(const uint8_t* at) {
    uint32_t texel;
    std::memcpy(&texel, at, 4);
    return texel;
}

// Releases a device lock however the read ends.
struct HeldLock {
    // Keep it in one local and do not copy it: each copy would release the same lock again.
    GTextureLock lock;
    ~HeldLock() { ReleaseTextureLock(lock); }
};

} // namespace

GTexelColor GTextureBase2D::GetPixel(uint32_t x, uint32_t y) {
    if (x >= width_ || y >= height_) return Unreadable;
    const HeldLock held{LockReadOnly()};
    const GTextureLock& lock = held.lock;
    if (!lock.bits) return Unreadable;
    const auto* bits = static_cast<const uint8_t*>(lock.bits);
    if (format_ == D3DFMT_A8R8G8B8)
        return FromARGB(ReadTexel32(bits + size_t{y} * lock.pitch + size_t{x} * 4));
    if (format_ == D3DFMT_L8) {
        const float l = static_cast<float>(bits[size_t{y} * lock.pitch + x]) / 255.0f;
        return {l, l, l, 1.0f};
    }
    uint32_t blockBytes = 0;
    const BlockDecoder decode = DecoderOf(format_, blockBytes);
    if (!decode) return Unreadable;
    uint32_t block[16];
    // For DXT the pitch spans a whole row of 4 x 4 blocks. Texel (6, 9) of a DXT1 level lies in
    // block column 1 of block row 2, so 2 pitches + 8 bytes in, and is entry 1 * 4 + 2 = 6 of the
    // decoded block.
    decode(block, bits + size_t{y / 4} * lock.pitch + size_t{x / 4} * blockBytes, 0, 0, 4);
    return FromARGB(block[(y % 4) * 4 + x % 4]);
}

void GTextureBase2D::DecodeToScratch() {
    std::vector<uint32_t>& scratch = TextureScratch();
    scratch.resize(size_t{width_} * height_);
    const HeldLock held{LockReadOnly()};
    const GTextureLock& lock = held.lock;
    if (!lock.bits) return;
    const auto* bits = static_cast<const uint8_t*>(lock.bits);
    if (format_ == D3DFMT_A8R8G8B8) {
        // Row by row, since the pitch may be larger than the texel bytes of a row while the
        // scratch buffer has no padding.
        for (uint32_t row = 0; row < height_; ++row)
            std::memcpy(scratch.data() + size_t{row} * width_, bits + size_t{row} * lock.pitch,
                        size_t{width_} * 4);
        return;
    }
    if (format_ == D3DFMT_L8) {
        for (uint32_t row = 0; row < height_; ++row) {
            const uint8_t* source = bits + size_t{row} * lock.pitch;
            uint32_t* target = scratch.data() + size_t{row} * width_;
            // The product repeats the luminance in all three colour bytes without a carry: 0x80
            // becomes 0xFF808080.
            for (uint32_t column = 0; column < width_; ++column)
                target[column] = 0xFF000000u + source[column] * 0x010101u;
        }
        return;
    }
    uint32_t blockBytes = 0;
    const BlockDecoder decode = DecoderOf(format_, blockBytes);
    if (!decode) return;
    for (uint32_t y = 0; y < height_; y += 4) {
        const uint8_t* blockRow = bits + size_t{y / 4} * lock.pitch;
        if (y + 4 <= height_) {
            for (uint32_t x = 0; x < width_; x += 4, blockRow += blockBytes)
                decode(scratch.data(), blockRow, x, y, width_);
            continue;
        }
        // A last block row cut short by the height: decode aside and keep the rows that exist.
        for (uint32_t x = 0; x < width_; x += 4, blockRow += blockBytes) {
            uint32_t block[16];
            decode(block, blockRow, 0, 0, 4);
            // With height 10 the last pass has y = 8 and keeps rows 0 and 1; the column test trims
            // a block crossing the right edge in the same way.
            for (uint32_t row = 0; y + row < height_; ++row)
                for (uint32_t column = 0; column < 4 && x + column < width_; ++column)
                    scratch[size_t{y + row} * width_ + x + column] = block[row * 4 + column];
        }
    }
}
