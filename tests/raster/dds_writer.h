// Writes DDS files for the tests: a header for each accepted format, or any header a test damages.
#pragma once

#include "raster/dds_file.h"

#include <cstring>
#include <string>

namespace test {

// A valid header for the format (A8R8G8B8, L8 or a DXT FourCC) and size.
inline DDS DDSHeaderFor(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t mipMapCount) {
    DDS header{};
    header.size = sizeof(DDS);
    header.flags = DDSFlagCaps | DDSFlagHeight | DDSFlagWidth | DDSFlagPixelFormat;
    header.width = width;
    header.height = height;
    header.mipMapCount = mipMapCount;
    header.pixelFormat.size = sizeof(DDSPixelFormat);
    if (format == D3DFMT_A8R8G8B8) {
        header.pixelFormat.flags = DDSPixelRGB;
        header.pixelFormat.rgbBitCount = 32;
        header.pixelFormat.redMask = 0x00FF0000;
        header.pixelFormat.greenMask = 0x0000FF00;
        header.pixelFormat.blueMask = 0x000000FF;
        header.pixelFormat.alphaMask = 0xFF000000;
    } else if (format == D3DFMT_L8) {
        header.pixelFormat.flags = DDSPixelLuminance;
        header.pixelFormat.rgbBitCount = 8;
    } else {
        header.pixelFormat.flags = DDSPixelFourCC;
        header.pixelFormat.fourCC = static_cast<uint32_t>(format);
    }
    return header;
}

inline std::string DDSBytes(const DDS& header, const std::string& levels, uint32_t magic = DDSMagic) {
    std::string file(DDSFileHeaderBytes, '\0');
    std::memcpy(file.data(), &magic, 4);
    std::memcpy(file.data() + 4, &header, sizeof header);
    return file + levels;
}

inline std::string DDSFile(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t mipMapCount,
                           const std::string& levels) {
    return DDSBytes(DDSHeaderFor(format, width, height, mipMapCount), levels);
}

// Little-endian bytes of 16- and 32-bit values, for block data.
inline std::string Bytes16(uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
inline std::string Bytes32(uint32_t value) {
    return Bytes16(static_cast<uint16_t>(value)) + Bytes16(static_cast<uint16_t>(value >> 16));
}

} // namespace test
