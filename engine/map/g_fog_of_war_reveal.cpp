// GFogofWarSection: revealing circles into the bits and clearing them.
#include "map/g_fog_of_war_section.h"

#include "stx/bit_run.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t Trunc(float value) {
    return stx::saturate_cast<int32_t>(value);
}

// Rows before the section are only stepped over; past this many the row distance is computed at once
// (a radius of more than 65536 units, which no map has).
constexpr int64_t MaxSteppedRows = 4096;

} // namespace

void GFogofWarSection::ClearBits() {
    stx::fill_bit_run(bits.data(), 0, BitCount(), false);
}

void GFogofWarSection::RevealCircle(const float* centre, float radius) {
    const float cx = centre[0], cy = centre[1], r = radius;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
    const int64_t x0 = int64_t{blockX} * FogCellsPerBlock, x1 = x0 + int64_t{blocksAcross} * FogCellsPerBlock;
    const int64_t y0 = int64_t{blockY} * FogCellsPerBlock, y1 = y0 + int64_t{blocksDown} * FogCellsPerBlock;
    const float icx = static_cast<float>(Trunc(cx)), icy = static_cast<float>(Trunc(cy));
    if (!(icx + r >= static_cast<float>(16 * x0) && static_cast<float>(16 * x1) > icx - r &&
          icy + r >= static_cast<float>(16 * y0) && static_cast<float>(16 * y1) > icy - r))
        return;
    const int64_t firstRow = Trunc((cy - r) * 0.0625f);
    const int64_t endRow = std::min<int64_t>(1 - Trunc((cy + r) * -0.0625f), y1);
    if (firstRow >= endRow) return;
    int64_t row = firstRow;
    float dy = static_cast<float>(16 * firstRow + 8) - cy;
    if (y0 - row > MaxSteppedRows) {
        row = y0;
        dy = static_cast<float>(16 * row + 8) - cy;
    }
    const int64_t stride = RowStride();
    for (; row < endRow; ++row, dy += 16.0f) {
        if (row < y0) continue;
        const float d = r * r - dy * dy;
        if (!(d >= 0.0f)) continue;
        const float h = static_cast<float>(std::sqrt(static_cast<double>(d)));
        const int64_t start = std::max<int64_t>(0, -x0 - Trunc((cx - h) * -0.0625f));
        const int64_t end = std::min<int64_t>(x1, 1 - Trunc((cx + h) * -0.0625f)) - x0;
        if (end <= start) continue;
        const int64_t first = (row - y0) * stride + start;
        // Circles of other threads' orders may cover the same cells.
        stx::fill_shared_bit_run(bits.data(), static_cast<uint32_t>(first),
                                 static_cast<uint32_t>(end - start), true);
    }
}
