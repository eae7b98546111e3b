// Whole rows of pixels at memory speed: fills, format conversions and nearest-pixel stepping for the
// stand-in device's clears, copies and presents.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstddef>
#include <cstdint>

namespace d3d9pixels {

// One pixel's worth of a fill, packed once: the bytes it writes and the bits of each pixel it keeps
// (a depth-only clear keeps the stencil). A fill that keeps every bit writes nothing.
struct PixelFill {
    static constexpr UINT MaxBytes = 16;
    uint8_t value[MaxBytes] = {};
    uint8_t keep[MaxBytes] = {};
    UINT bytes = 0;
    bool keepsSomeBits = false;
    bool keepsEveryBit = true;
};

// The fill WriteColor makes, for a colour format.
D3D9_API PixelFill ColorFillOf(D3DFORMAT format, D3DCOLOR color);
// The fill WriteDepthStencil makes with these flags, for a depth format.
D3D9_API PixelFill DepthStencilFillOf(D3DFORMAT format, DWORD flags, float depth, DWORD stencil);

// Fills width x height pixels starting at topLeft, rows pitch bytes apart: the first row once, then
// copies of it (pixels that keep bits are merged row by row instead).
D3D9_API void FillRect(uint8_t* topLeft, size_t pitch, UINT width, UINT height, const PixelFill& fill);

// Converts count pixels from one colour format to another, as ReadColor then WriteColor would:
// a plain copy where the formats match, a row loop for the 32-bit pair, per pixel otherwise.
D3D9_API void ConvertRow(D3DFORMAT from, const uint8_t* source, D3DFORMAT to, uint8_t* destination,
                         UINT count);

// The source positions of a nearest-pixel scale, start + (i * sourceSize) / destinationSize for
// i = first, first + 1, ..., stepped by addition after one division. Sizes are positive and below
// 2^32, first is not negative.
class NearestStepper {
public:
    NearestStepper(int64_t start, int64_t sourceSize, int64_t destinationSize, int64_t first)
        : size_(destinationSize), whole_(sourceSize / destinationSize), part_(sourceSize % destinationSize) {
        // Split so that no product leaves 64 bits: first = q * size + r.
        const uint64_t size = static_cast<uint64_t>(destinationSize),
                       source = static_cast<uint64_t>(sourceSize);
        const uint64_t q = static_cast<uint64_t>(first) / size, r = static_cast<uint64_t>(first) % size;
        position_ = start + static_cast<int64_t>(q * source + (r * source) / size);
        remainder_ = static_cast<int64_t>((r * source) % size);
    }
    int64_t Position() const { return position_; }
    void Next() {
        position_ += whole_;
        remainder_ += part_;
        if (remainder_ >= size_) {
            remainder_ -= size_;
            ++position_;
        }
    }

private:
    int64_t size_;
    int64_t whole_;
    int64_t part_;
    int64_t position_;
    int64_t remainder_;
};

} // namespace d3d9pixels
