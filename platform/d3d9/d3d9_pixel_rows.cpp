// Row fills, row conversions and fill packing of the stand-in device's pixel formats.
#include "d3d9/d3d9_pixel_rows.h"

#include "d3d9/d3d9_pixels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace d3d9pixels {

namespace {

// Packs one pixel by writing it over all-zero and all-one bits: bits that differ are the ones the
// write keeps, the rest are what it writes. The per-pixel writer stays the one definition.
template <class Write> PixelFill Probe(UINT bytes, Write write) {
    PixelFill fill;
    // The cap keeps the loop below inside the MaxBytes arrays.
    fill.bytes = std::min(bytes, PixelFill::MaxBytes);
    uint8_t ones[PixelFill::MaxBytes];
    std::memset(ones, 0xFF, sizeof ones);
    // PixelFill zeroes value, so this pass runs over all-zero bits and leaves every kept bit 0 in
    // value. MergeRow relies on that when it ORs value in.
    write(fill.value);
    write(ones);
    for (UINT i = 0; i < fill.bytes; ++i) {
        // A written bit comes out the same in both passes and XORs to 0; a kept bit stays 0 in one
        // and 1 in the other and XORs to 1.
        fill.keep[i] = static_cast<uint8_t>(fill.value[i] ^ ones[i]);
        fill.keepsSomeBits = fill.keepsSomeBits || fill.keep[i] != 0;
        fill.keepsEveryBit = fill.keepsEveryBit && fill.keep[i] == 0xFF;
    }
    return fill;
}

void ReplicatePixel(uint8_t* row, const uint8_t* pixel, UINT bytes, size_t count) {
    const size_t total = size_t{bytes} * count;
    // Returning here also means pixel[0] is not read for a zero-byte pixel.
    if (total == 0) return;
    // For a one-byte pixel the range is empty and the test true, so such formats end in the
    // memset.
    if (std::all_of(pixel + 1, pixel + bytes, [&](uint8_t b) { return b == pixel[0]; })) {
        std::memset(row, pixel[0], total);
        return;
    }
    // Doubling copies: each round copies what is already there.
    std::memcpy(row, pixel, bytes);
    // filled stays a whole number of pixels until the last round, so the pattern keeps its phase,
    // and chunk is at most filled, so source and destination do not overlap. Seven 4-byte pixels
    // grow 4, 8, 16, then 12 more to 28.
    for (size_t filled = bytes; filled < total;) {
        const size_t chunk = std::min(filled, total - filled);
        std::memcpy(row + filled, row, chunk);
        filled += chunk;
    }
}

void MergeRow(uint8_t* row, const PixelFill& fill, UINT width) {
    if (fill.bytes == 4) {
        uint32_t value, keep;
        std::memcpy(&value, fill.value, 4);
        std::memcpy(&keep, fill.keep, 4);
        for (UINT x = 0; x < width; ++x, row += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, row, 4);
            // With keep 0x000000FF and value 0x12345600, a pixel 0xAABBCCDD becomes 0x123456DD.
            pixel = (pixel & keep) | value;
            std::memcpy(row, &pixel, 4);
        }
        return;
    }
    for (UINT x = 0; x < width; ++x)
        for (UINT i = 0; i < fill.bytes; ++i, ++row)
            *row = static_cast<uint8_t>((*row & fill.keep[i]) | fill.value[i]);
}

// Formats whose ReadColor then WriteColor gives back the same bytes, so a copy may be a memcpy.
bool RoundTripsExactly(D3DFORMAT format) {
    // X8R8G8B8 is not listed because ConvertRow sets its top byte to 0xFF, which may differ from
    // the source byte.
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_A8:
        return true;
    default:
        return false;
    }
}

bool IsEightBitRgb(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

} // namespace

PixelFill ColorFillOf(D3DFORMAT format, D3DCOLOR color) {
    return Probe(BytesPerPixel(format), [&](uint8_t* pixel) { WriteColor(format, pixel, color); });
}

PixelFill DepthStencilFillOf(D3DFORMAT format, DWORD flags, float depth, DWORD stencil) {
    return Probe(BytesPerPixel(format),
                 [&](uint8_t* pixel) { WriteDepthStencil(format, pixel, flags, depth, stencil); });
}

void FillRect(uint8_t* topLeft, size_t pitch, UINT width, UINT height, const PixelFill& fill) {
    // The zero height check matters because the plain path fills the first row outside its loop.
    if (width == 0 || height == 0 || fill.keepsEveryBit) return;
    // Kept bits can differ from row to row, so the first row cannot be copied down here.
    if (fill.keepsSomeBits) {
        for (UINT y = 0; y < height; ++y)
            MergeRow(topLeft + y * pitch, fill, width);
        return;
    }
    ReplicatePixel(topLeft, fill.value, fill.bytes, width);
    const size_t rowBytes = size_t{fill.bytes} * width;
    // Only rowBytes are copied, so the bytes between a row's end and the next pitch step stay as
    // they were.
    for (UINT y = 1; y < height; ++y)
        std::memcpy(topLeft + y * pitch, topLeft, rowBytes);
}

void ConvertRow(D3DFORMAT from, const uint8_t* source, D3DFORMAT to, uint8_t* destination, UINT count) {
    if (count == 0) return;
    if (from == to && RoundTripsExactly(from)) {
        std::memcpy(destination, source, size_t{count} * BytesPerPixel(from));
        return;
    }
    // A8R8G8B8 to itself has already returned above, so at least one side lacks alpha and forcing
    // 0xFF loses none that should survive.
    if (IsEightBitRgb(from) && IsEightBitRgb(to)) {
        // Either side without alpha reads or writes it as opaque.
        UINT x = 0;
#if defined(__SSE2__)
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        // For a count of 10 this handles pixels 0 to 7, and the loop below finishes 8 and 9.
        for (; x + 4 <= count; x += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * size_t{x}));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * size_t{x}),
                             _mm_or_si128(pixels, opaque));
        }
#endif
        for (; x < count; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, source + 4 * size_t{x}, 4);
            pixel |= 0xFF000000u;
            std::memcpy(destination + 4 * size_t{x}, &pixel, 4);
        }
        return;
    }
    const UINT fromBytes = BytesPerPixel(from), toBytes = BytesPerPixel(to);
    for (UINT x = 0; x < count; ++x)
        WriteColor(to, destination + size_t{x} * toBytes, ReadColor(from, source + size_t{x} * fromBytes));
}

} // namespace d3d9pixels
