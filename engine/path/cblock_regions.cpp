// Region labelling inside one macro block, used to link its portals and to find route start portals.
#include "cblock_regions.h"

#include "cpathmap_grid.h"

#include <algorithm>

cblock_regions::cblock_regions(const cpathmap_grid& grid, int32_t originX, int32_t originY, int32_t sizeClass)
    : grid_(grid), originX_(originX), originY_(originY), sizeClass_(sizeClass) {}

bool cblock_regions::open(int32_t lx, int32_t ly) const {
    return grid_.get(static_cast<uint32_t>(originX_ + lx), static_cast<uint32_t>(originY_ + ly)) >=
           sizeClass_;
}

void cblock_regions::fill(int32_t lx, int32_t ly, uint8_t region) {
    // At most 256 cells: a fixed stack of local cell indices is enough.
    uint8_t stack[256];
    int size = 0;
    regions_[ly * 16 + lx] = region;
    stack[size++] = static_cast<uint8_t>(ly * 16 + lx);
    while (size > 0) {
        const int cell = stack[--size];
        const int x = cell & 15, y = cell >> 4;
        const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : neighbours) {
            if (n[0] < 0 || n[0] > 15 || n[1] < 0 || n[1] > 15) continue;
            const int index = n[1] * 16 + n[0];
            if (regions_[index] != 0 || !open(n[0], n[1])) continue;
            regions_[index] = region;
            stack[size++] = static_cast<uint8_t>(index);
        }
    }
}

void cblock_regions::label_all() {
    uint8_t next = 1;
    for (int32_t ly = 0; ly < 16; ++ly)
        for (int32_t lx = 0; lx < 16; ++lx)
            if (regions_[ly * 16 + lx] == 0 && open(lx, ly)) fill(lx, ly, next++);
}

void cblock_regions::mark_region(int32_t x, int32_t y) {
    const int32_t lx = x - originX_, ly = y - originY_;
    if (lx < 0 || lx > 15 || ly < 0 || ly > 15 || !open(lx, ly)) return;
    fill(lx, ly, 1);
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
