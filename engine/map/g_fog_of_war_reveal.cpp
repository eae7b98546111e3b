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

// Sets count > 0 bits from bit first on, by plain stores.
void SetBitRun(uint8_t* bytes, uint64_t first, uint64_t count) {
    const uint64_t last = first + count - 1;
    uint8_t* byte = bytes + first / 8;
    uint8_t* const lastByte = bytes + last / 8;
    const uint8_t head = static_cast<uint8_t>(0xFFu << (first % 8));
    const uint8_t tail = static_cast<uint8_t>(0xFFu >> (7 - last % 8));
    if (byte == lastByte) {
        *byte |= head & tail;
        return;
    }
    *byte++ |= head;
    for (; byte != lastByte; ++byte)
        *byte = 0xFF;
    *lastByte |= tail;
}

} // namespace

void GFogofWarSection::ClearBits() {
    stx::fill_bit_run(bits.data(), 0, BitCount(), false);
}

template <class SetRun>
void GFogofWarSection::RevealRows(const float* centre, float radius, uint32_t firstRow, uint32_t endRow,
                                  SetRun setRun) {
    const float cx = centre[0], cy = centre[1], r = radius;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
    const int64_t x0 = int64_t{blockX} * FogCellsPerBlock, x1 = x0 + int64_t{blocksAcross} * FogCellsPerBlock;
    const int64_t y0 = int64_t{blockY} * FogCellsPerBlock, y1 = y0 + int64_t{blocksDown} * FogCellsPerBlock;
    const float icx = static_cast<float>(Trunc(cx)), icy = static_cast<float>(Trunc(cy));
    if (!(icx + r >= static_cast<float>(16 * x0) && static_cast<float>(16 * x1) > icx - r &&
          icy + r >= static_cast<float>(16 * y0) && static_cast<float>(16 * y1) > icy - r))
        return;
    const int64_t first = Trunc((cy - r) * 0.0625f);
    const int64_t end = std::min<int64_t>(1 - Trunc((cy + r) * -0.0625f), y1);
    if (first >= end) return;
    int64_t row = first;
    float dy = static_cast<float>(16 * first + 8) - cy;
    if (y0 - row > MaxSteppedRows) {
        row = y0;
        dy = static_cast<float>(16 * row + 8) - cy;
    }
    // Rows before the wanted ones are stepped over, not skipped at once: dy is the same sum of steps
    // whichever rows a caller wants.
    const int64_t wantedFirst = y0 + firstRow, wantedEnd = std::min<int64_t>(end, y0 + endRow);
    const int64_t stride = RowStride();
    for (; row < wantedEnd; ++row, dy += 16.0f) {
        if (row < wantedFirst) continue;
        const float d = r * r - dy * dy;
        if (!(d >= 0.0f)) continue;
        const float h = static_cast<float>(std::sqrt(static_cast<double>(d)));
        const int64_t start = std::max<int64_t>(0, -x0 - Trunc((cx - h) * -0.0625f));
        const int64_t stop = std::min<int64_t>(x1, 1 - Trunc((cx + h) * -0.0625f)) - x0;
        if (stop <= start) continue;
        setRun(static_cast<uint32_t>((row - y0) * stride + start), static_cast<uint32_t>(stop - start));
    }
}

void GFogofWarSection::RevealCircle(const float* centre, float radius) {
    RevealRows(centre, radius, 0, blocksDown * FogCellsPerBlock, [this](uint32_t first, uint32_t count) {
        // Circles of other threads may cover the same cells.
        stx::fill_shared_bit_run(bits.data(), first, count, true);
    });
}

void GFogofWarSection::RevealCircleRows(const float* centre, float radius, uint32_t firstRow,
                                        uint32_t endRow) {
    RevealRows(centre, radius, firstRow, endRow,
               [this](uint32_t first, uint32_t count) { SetBitRun(bits.data(), first, count); });
}
