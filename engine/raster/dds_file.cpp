// DDS header validation and the level layout of textures.
#include "raster/dds_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// Judges a DDS header and works out how many bytes its texture levels take. DDSLoadProblem ties
// the steps together: format and level count give the level sizes, whose sum is held against the
// bytes present. It does not check the pixel format itself, so DDSHeaderValid must have accepted
// the header first; an unknown format would give no levels and a sum of 0.
bool PowerOfTwo(uint32_t value) {
    return value != 0 && std::has_single_bit(value);
}

bool IsDXT(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}
} // namespace

DDS DDSFromBytes(const uint8_t* bytes) {
    DDS header;
    // Copying avoids any demand on the alignment of bytes, which must hold at least sizeof(DDS)
    // bytes.
    std::memcpy(&header, bytes, sizeof header);
    return header;
}

bool DDSHeaderValid(const DDS& header) {
    if (header.size != sizeof(DDS) || header.pixelFormat.size != sizeof(DDSPixelFormat)) return false;
    constexpr uint32_t required = DDSFlagCaps | DDSFlagHeight | DDSFlagWidth | DDSFlagPixelFormat;
    if ((header.flags & required) != required) return false;
    const DDSPixelFormat& pf = header.pixelFormat;
    // DDSTextureFormat tests in this same order, so a header carrying several flags is accepted
    // and decoded as the same format.
    if ((pf.flags & DDSPixelRGB) && pf.rgbBitCount == 32) return true;
    if ((pf.flags & DDSPixelLuminance) && pf.rgbBitCount == 8) return true;
    if (!(pf.flags & DDSPixelFourCC)) return false;
    if (!IsDXT(static_cast<D3DFORMAT>(pf.fourCC))) return false;
    // Compressed images consist of 4 x 4 blocks, so a width of 6 is refused. Zero passes here and
    // is caught by DDSLoadProblem.
    return header.width % 4 == 0 && header.height % 4 == 0;
}

D3DFORMAT DDSTextureFormat(const DDS& header) {
    const DDSPixelFormat& pf = header.pixelFormat;
    if ((pf.flags & DDSPixelRGB) && pf.rgbBitCount == 32) return D3DFMT_A8R8G8B8;
    if ((pf.flags & DDSPixelLuminance) && pf.rgbBitCount == 8) return D3DFMT_L8;
    return static_cast<D3DFORMAT>(pf.fourCC);
}

uint32_t DDSLevelCount(const DDS& header) {
    if (!PowerOfTwo(header.width) || !PowerOfTwo(header.height)) return 1;
    const uint32_t fullChain = static_cast<uint32_t>(std::bit_width(std::max(header.width, header.height)));
    // A side of 256 allows 9 levels, 256 down to 1. A stored count of 0 becomes 1.
    return std::clamp(header.mipMapCount, 1u, fullChain);
}

std::vector<uint32_t> TextureLevelSizes(D3DFORMAT format, uint32_t width, uint32_t height,
                                        uint32_t levelCount) {
    uint64_t size = 0;
    uint32_t minimum = 0;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        size = uint64_t{width} * height * 4;
        minimum = 4;
        break;
    case D3DFMT_L8:
        size = uint64_t{width} * height;
        minimum = 1;
        break;
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        minimum = format == D3DFMT_DXT1 ? 8 : 16;
        // The minimum is also the size of one block: 64 x 32 in DXT1 takes 16 * 8 * 8 = 1024
        // bytes.
        size = uint64_t{std::max(1u, width / 4)} * std::max(1u, height / 4) * minimum;
        break;
    default:
        return {};
    }
    if (IsDXT(format)) {
        // Levels below 4 x 4 texels are never stored.
        uint32_t kept = 0;
        // For 64 x 32 this keeps 4 levels, ending at 8 x 4, because the next would be 4 x 2.
        for (uint32_t w = width, h = height; kept < levelCount && w >= 4 && h >= 4; w /= 2, h /= 2)
            ++kept;
        levelCount = std::max(kept, 1u);
    }
    std::vector<uint32_t> sizes;
    sizes.reserve(levelCount);
    for (uint32_t level = 0; level < levelCount; ++level) {
        // Callers bound the sides, so a level always fits in 32 bits; clamp anyway rather than wrap.
        sizes.push_back(static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
        // An 8 x 8 A8R8G8B8 texture gives 256, 64, 16 and 4 bytes; the minimum stops a level
        // shrinking below one texel or block.
        size = std::max<uint64_t>(size / 4, minimum);
    }
    return sizes;
}

uint64_t TextureLevelBytes(const std::vector<uint32_t>& sizes) {
    uint64_t total = 0;
    for (uint32_t size : sizes)
        total += size;
    return total;
}

const char* DDSLoadProblem(const DDS& header, uint64_t bytesAfterHeader) {
    if (header.width == 0 || header.height == 0) return "empty image";
    // Bounding the sides comes before the size arithmetic, which relies on it.
    if (header.width > DDSMaxDimension || header.height > DDSMaxDimension) return "image too large";
    const std::vector<uint32_t> sizes =
        TextureLevelSizes(DDSTextureFormat(header), header.width, header.height, DDSLevelCount(header));
    if (TextureLevelBytes(sizes) > bytesAfterHeader) return "file too short";
    return nullptr;
}
