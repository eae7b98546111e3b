// Present's copy: whole rows converted in one go, scaled rows gathered from one converted source row.
#include "d3d9/d3d9_present.h"

#include "d3d9/d3d9_objects.h"
#include "d3d9/d3d9_pixel_rows.h"
#include "d3d9/d3d9_pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The destination span [first, end) of one axis whose nearest source positions fall inside the
// source surface, and the source position of first.
struct Span {
    int64_t first = 0;
    int64_t end = 0;
    int64_t sourceFirst = 0;
};

// Source positions grow with the destination position, so the ones inside [0, sourceLimit) are one run.
Span ClipAxis(int64_t sourceStart, int64_t sourceSize, int64_t destinationStart, int64_t destinationSize,
              int64_t destinationLimit, int64_t sourceLimit) {
    Span span;
    const int64_t from = std::max<int64_t>(destinationStart, 0);
    const int64_t to = std::min<int64_t>(destinationStart + destinationSize, destinationLimit);
    d3d9pixels::NearestStepper step(sourceStart, sourceSize, destinationSize, from - destinationStart);
    int64_t x = from;
    for (; x < to && step.Position() < 0; ++x)
        step.Next();
    span.first = x;
    span.sourceFirst = step.Position();
    for (; x < to && step.Position() < sourceLimit; ++x)
        step.Next();
    span.end = x;
    return span;
}

int64_t Width(const RECT& r) {
    return int64_t{r.right} - r.left;
}
int64_t Height(const RECT& r) {
    return int64_t{r.bottom} - r.top;
}

} // namespace

void D3D9PresentCopy(const IDirect3DSurface9& back, const RECT& source, const RECT& destination,
                     IDirect3DSurface9& screen) {
    if (Width(source) <= 0 || Height(source) <= 0 || Width(destination) <= 0 || Height(destination) <= 0)
        return;
    const D3DSURFACE_DESC& from = back.Desc();
    const D3DSURFACE_DESC& to = screen.Desc();
    const Span columns =
        ClipAxis(source.left, Width(source), destination.left, Width(destination), to.Width, from.Width);
    const Span rows =
        ClipAxis(source.top, Height(source), destination.top, Height(destination), to.Height, from.Height);
    if (columns.first >= columns.end || rows.first >= rows.end) return;
    const UINT count = static_cast<UINT>(columns.end - columns.first);
    const UINT screenX = static_cast<UINT>(columns.first);
    const size_t rowBytes = size_t{count} * d3d9pixels::BytesPerPixel(to.Format);

    // A scaled row takes these source columns of the converted source row, in order.
    const bool scaled = Width(source) != Width(destination);
    std::vector<UINT> sourceColumns;
    std::vector<uint8_t> converted;
    UINT sourceX = static_cast<UINT>(columns.sourceFirst);
    UINT sourceCount = count;
    if (scaled) {
        d3d9pixels::NearestStepper step(source.left, Width(source), Width(destination),
                                        columns.first - destination.left);
        for (UINT i = 0; i < count; ++i, step.Next())
            sourceColumns.push_back(static_cast<UINT>(step.Position() - columns.sourceFirst));
        sourceCount = sourceColumns.back() + 1;
        converted.resize(size_t{sourceCount} * d3d9pixels::BytesPerPixel(to.Format));
    }

    d3d9pixels::NearestStepper step(source.top, Height(source), Height(destination),
                                    rows.first - destination.top);
    int64_t previousSourceY = -1;
    for (int64_t y = rows.first; y < rows.end; ++y, step.Next()) {
        const int64_t sourceY = step.Position();
        uint8_t* target = screen.PixelAt(screenX, static_cast<UINT>(y));
        if (sourceY == previousSourceY) {
            // A row scaled up repeats the one above it.
            std::memcpy(target, target - screen.Pitch(), rowBytes);
            continue;
        }
        previousSourceY = sourceY;
        const uint8_t* sourceRow = back.PixelAt(sourceX, static_cast<UINT>(sourceY));
        if (!scaled) {
            d3d9pixels::ConvertRow(from.Format, sourceRow, to.Format, target, count);
            continue;
        }
        d3d9pixels::ConvertRow(from.Format, sourceRow, to.Format, converted.data(), sourceCount);
        const UINT bytes = d3d9pixels::BytesPerPixel(to.Format);
        for (UINT i = 0; i < count; ++i)
            std::memcpy(target + size_t{i} * bytes, converted.data() + size_t{sourceColumns[i]} * bytes,
                        bytes);
    }
}
