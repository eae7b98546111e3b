// Region labelling inside one macro block, used to link its portals and to find route start portals.
#include "cblock_regions.h"

#include "cpathmap_grid.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct cell_run {
    int8_t y, first, last;
};

// Eight bits spread over the bytes of a word (byte i holds bit i), as a table of the 256 values.
constexpr std::array<uint64_t, 256> byteOfBit = [] {
    std::array<uint64_t, 256> table{};
    for (uint32_t bits = 0; bits < 256; ++bits)
        for (uint32_t i = 0; i < 8; ++i)
            table[bits] |= static_cast<uint64_t>(bits >> i & 1u) << (8 * i);
    return table;
}();

int find_root(int* parent, int i) {
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

} // namespace

cblock_regions::cblock_regions(const cpathmap_grid& grid, int32_t originX, int32_t originY, int32_t sizeClass)
    : grid_(grid), originX_(originX), originY_(originY), sizeClass_(sizeClass) {}

bool cblock_regions::open(int32_t lx, int32_t ly) const {
    return !grid_.closed_to(sizeClass_) && grid_.get(static_cast<uint32_t>(originX_ + lx),
                                                     static_cast<uint32_t>(originY_ + ly)) >= sizeClass_;
}

void cblock_regions::open_rows(uint32_t (&rows)[16]) const {
    if (grid_.closed_to(sizeClass_)) return; // every row stays empty
    const bool inside =
        originX_ >= 0 && originY_ >= 0 && originX_ + 16 <= grid_.width() && originY_ + 16 <= grid_.height();
    for (int32_t ly = 0; ly < 16; ++ly) {
        const int32_t y = originY_ + ly;
        if (y < 0 || y >= grid_.height()) continue;
        const uint8_t* row = grid_.cells() + static_cast<size_t>(y) * grid_.width();
#if defined(__SSE2__)
        if (inside) {
            // value >= class for 16 cells at once: max(value, class) == value, unsigned.
            const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + originX_));
            const __m128i sizeClass = _mm_set1_epi8(static_cast<char>(sizeClass_));
            rows[ly] = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(values, sizeClass), values)));
            continue;
        }
#endif
        for (int32_t lx = 0; lx < 16; ++lx) {
            const int32_t x = originX_ + lx;
            const bool isOpen = (inside || (x >= 0 && x < grid_.width())) && row[x] >= sizeClass_;
            rows[ly] |= static_cast<uint32_t>(isOpen) << lx;
        }
    }
}

void cblock_regions::label_all() {
    // Runs of open cells per row, joined where they overlap the row above (4-connectivity); regions are
    // numbered from 1 in the order of their first cell in row-major order, as a fill per unlabelled open
    // cell would number them.
    uint32_t rows[16] = {}; // one bit per open cell
    open_rows(rows);
    cell_run runs[16 * 8];
    int parent[16 * 8];
    int runCount = 0;
    int previousRowStart = 0, previousRowEnd = 0;
    for (int32_t ly = 0; ly < 16; ++ly) {
        const int rowStart = runCount;
        uint32_t mask = rows[ly];
        while (mask != 0) {
            const int32_t first = __builtin_ctz(mask);
            const int32_t last = first + __builtin_ctz(~(mask >> first)) - 1;
            mask &= ~((2u << last) - 1); // drop the cells up to the run's end
            runs[runCount] = {static_cast<int8_t>(ly), static_cast<int8_t>(first), static_cast<int8_t>(last)};
            parent[runCount] = runCount;
            for (int above = previousRowStart; above < previousRowEnd; ++above) {
                if (runs[above].last < first || runs[above].first > last) continue;
                const int a = find_root(parent, above), b = find_root(parent, runCount);
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
            ++runCount;
        }
        previousRowStart = rowStart;
        previousRowEnd = runCount;
    }
    uint8_t regionOfRoot[16 * 8] = {};
    uint8_t next = 1;
    for (int i = 0; i < runCount; ++i) {
        const int root = find_root(parent, i);
        if (regionOfRoot[root] == 0) regionOfRoot[root] = next++;
        const cell_run& run = runs[i];
        std::fill(regions_ + run.y * 16 + run.first, regions_ + run.y * 16 + run.last + 1,
                  regionOfRoot[root]);
    }
}

void cblock_regions::mark_region(int32_t x, int32_t y) {
    const int32_t lx = x - originX_, ly = y - originY_;
    if (lx < 0 || lx > 15 || ly < 0 || ly > 15 || !open(lx, ly)) return;
    // A fill of the one region, a row of 16 cells at a time: spread along the open runs of a row, then
    // into the rows above and below, until nothing changes.
    uint32_t rows[16] = {};
    open_rows(rows);
    auto spreadAlongRow = [](uint32_t cells, uint32_t open) {
        for (;;) {
            const uint32_t wider = (cells | cells << 1 | cells >> 1) & open;
            if (wider == cells) return cells;
            cells = wider;
        }
    };
    uint32_t region[16] = {};
    region[ly] = spreadAlongRow(1u << lx, rows[ly]);
    for (bool changed = true; changed;) {
        changed = false;
        auto takeFrom = [&](int32_t row, int32_t neighbour) {
            const uint32_t grown = spreadAlongRow(region[row] | (region[neighbour] & rows[row]), rows[row]);
            changed |= grown != region[row];
            region[row] = grown;
        };
        for (int32_t row = 1; row < 16; ++row)
            takeFrom(row, row - 1);
        for (int32_t row = 14; row >= 0; --row)
            takeFrom(row, row + 1);
    }
    for (int32_t row = 0; row < 16; ++row) {
        std::memcpy(regions_ + row * 16, &byteOfBit[region[row] & 0xffu], 8);
        std::memcpy(regions_ + row * 16 + 8, &byteOfBit[region[row] >> 8], 8);
    }
}

uint8_t cblock_regions::region_clamped(int32_t x, int32_t y) const {
    const int32_t lx = std::clamp(x - originX_, 0, 15), ly = std::clamp(y - originY_, 0, 15);
    return regions_[ly * 16 + lx];
}

bool cblock_regions::in_region(int32_t x, int32_t y) const {
    const int32_t lx = x - originX_, ly = y - originY_;
    if (lx < 0 || lx > 15 || ly < 0 || ly > 15) return false;
    return regions_[ly * 16 + lx] != 0;
}
