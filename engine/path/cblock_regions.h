// The 4-connected regions of one macro block on one level for one size class.
#pragma once

#include <cstdint>

class cpathmap_grid;

// Region numbers per local cell (0 = none); the regions never leave the block.
class cblock_regions {
public:
    cblock_regions(const cpathmap_grid& grid, int32_t originX, int32_t originY, int32_t sizeClass);

    // Gives every open cell a region, numbered from 1 in scan order (rows, then columns).
    void label_all();
    // Marks only the region holding the cell (map coordinates) as region 1; nothing when it is not open.
    void mark_region(int32_t x, int32_t y);

    // The region of a cell given in map coordinates, each local coordinate clamped into 0..15.
    uint8_t region_clamped(int32_t x, int32_t y) const;
    // True when the cell (map coordinates) lies in the block and carries a region.
    bool in_region(int32_t x, int32_t y) const;

private:
    bool open(int32_t lx, int32_t ly) const;
    // One bit per open cell of each row of the block.
    void open_rows(uint32_t (&rows)[16]) const;

    const cpathmap_grid& grid_;
    int32_t originX_;
    int32_t originY_;
    int32_t sizeClass_;
    uint8_t regions_[256] = {};
};
