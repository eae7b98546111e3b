// The region fill of one cell against the labelling of a whole block: the marked cells are exactly the
// cells that share the cell's label. Random blocks of every clutter, snakes included, some hanging over
// the grid's edge.
#include "path/cblock_regions.h"
#include "path/cpathmap_grid.h"

#include <gtest/gtest.h>

#include <random>

TEST(BlockRegions, MarkedRegionIsTheLabelledRegionOfTheCell) {
    std::mt19937 random(13);
    constexpr int side = 40;
    for (int round = 0; round < 300; ++round) {
        cpathmap_grid grid(0, side, side, 4);
        const unsigned density = 2 + random() % 5;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (random() % density == 0) grid.set(x, y, static_cast<uint8_t>(random() % 4));
        if (round % 3 == 0) // a winding wall: regions that turn back on themselves
            for (int y = 2; y < side; y += 4)
                for (int x = 0; x < side - 2; ++x)
                    grid.set((y / 4) % 2 == 0 ? x : x + 2, y, 0);
        const int ox = static_cast<int>(random() % 40) - 8, oy = static_cast<int>(random() % 40) - 8;
        const int sizeClass = 1 + static_cast<int>(random() % 4);
        cblock_regions labels(grid, ox, oy, sizeClass);
        labels.label_all();
        const int cx = ox + static_cast<int>(random() % 16), cy = oy + static_cast<int>(random() % 16);
        cblock_regions marked(grid, ox, oy, sizeClass);
        marked.mark_region(cx, cy);
        const bool cellOpen = labels.in_region(cx, cy);
        for (int y = oy; y < oy + 16; ++y)
            for (int x = ox; x < ox + 16; ++x) {
                const bool expected = cellOpen && labels.in_region(x, y) &&
                                      labels.region_clamped(x, y) == labels.region_clamped(cx, cy);
                ASSERT_EQ(marked.in_region(x, y), expected)
                    << "round " << round << " cell " << x << "," << y << " seed cell " << cx << "," << cy;
            }
    }
}
