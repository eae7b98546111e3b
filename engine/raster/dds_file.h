// DDS files: the header as stored, its validation, the texture format it names and the level layout.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstdint>
#include <vector>

struct DDSPixelFormat {
    uint32_t size;
    uint32_t flags;
    uint32_t fourCC;
    uint32_t rgbBitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
};

// The 124 bytes after the magic, little-endian as on disk.
struct DDS {
    uint32_t size;
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitchOrLinearSize;
    uint32_t depth;
    uint32_t mipMapCount;
    uint32_t reserved1[11];
    DDSPixelFormat pixelFormat;
    uint32_t caps[4];
    uint32_t reserved2;
};
static_assert(sizeof(DDS) == 124);

constexpr uint32_t DDSMagic = 0x20534444; // "DDS "
constexpr uint32_t DDSFileHeaderBytes = 4 + sizeof(DDS);
// Header sizes are untrusted: larger sides are refused before anything is allocated.
constexpr uint32_t DDSMaxDimension = 16384;

constexpr uint32_t DDSFlagCaps = 0x1;
constexpr uint32_t DDSFlagHeight = 0x2;
constexpr uint32_t DDSFlagWidth = 0x4;
constexpr uint32_t DDSFlagPixelFormat = 0x1000;
constexpr uint32_t DDSPixelFourCC = 0x4;
constexpr uint32_t DDSPixelRGB = 0x40;
constexpr uint32_t DDSPixelLuminance = 0x20000;

// The header from the 124 bytes behind the magic.
DDS DDSFromBytes(const uint8_t* bytes);
// The format's own rules: sizes, flags, the five accepted pixel formats, DXT sides multiple of 4.
bool DDSHeaderValid(const DDS& header);
// The texture format of a valid header.
D3DFORMAT DDSTextureFormat(const DDS& header);

// The byte size of each stored level of a texture: level 0 by the format, each next one a quarter of
// the previous (integer division) but at least the format's minimum. DXT textures keep only the
// levels whose sides are both at least 4. Empty for formats that have no system copy.
std::vector<uint32_t> TextureLevelSizes(D3DFORMAT format, uint32_t width, uint32_t height,
                                        uint32_t levelCount);
// The level count a DDS header asks for, as the loader takes it: 1 unless both sides are powers of
// two, 0 taken as 1, and never more than the sides allow (a full chain down to 1 x 1).
uint32_t DDSLevelCount(const DDS& header);
// The total bytes of the levels; 64-bit so that no header can make it wrap.
uint64_t TextureLevelBytes(const std::vector<uint32_t>& sizes);
// Why a header that passed DDSHeaderValid still cannot be loaded from a stream of that many bytes
// left after the header: null when it can.
const char* DDSLoadProblem(const DDS& header, uint64_t bytesAfterHeader);
