// The label grid's block summaries: reads through them give the stored labels, and candidate reads a
// label the cell holds or, when not exact, one it holds or 0, whatever the order of writes and
// refreshes.
#include "path/cpathmap_label_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// Every cell of the grid (and a ring of cells outside it) reads as get says. Returns how many candidate
// reads were not exact.
int expect_reads_match(const cpathmap_label_grid& grid, const char* when) {
    int inexact = 0;
    for (int32_t y = -1; y <= grid.height(); ++y)
        for (int32_t x = -1; x <= grid.width(); ++x) {
            const uint16_t label = grid.get(x, y);
            EXPECT_EQ(grid.read(x, y), label) << when << " at " << x << "," << y;
            bool exact = false;
            const uint16_t candidate = grid.read_candidate(x, y, exact);
            if (exact) {
                EXPECT_EQ(candidate, label) << when << " at " << x << "," << y;
            } else {
                EXPECT_NE(candidate, 0) << when << " at " << x << "," << y;
                EXPECT_TRUE(label == candidate || label == 0) << when << " at " << x << "," << y;
                ++inexact;
            }
        }
    // A summarised block holds no label but its own and 0.
    for (int32_t by = 0; by < grid.blocks_down(); ++by)
        for (int32_t bx = 0; bx < grid.blocks_across(); ++bx) {
            const int32_t summarised = grid.summarised_label(bx, by);
            const uint16_t* cells = grid.block(bx, by);
            if (summarised < 0 || !cells) continue;
            for (int i = 0; i < 256; ++i)
                EXPECT_TRUE(cells[i] == summarised || cells[i] == 0)
                    << when << " in block " << bx << "," << by;
        }
    return inexact;
}

} // namespace

TEST(LabelGrid, ReadsThroughTheUniformTableMatchTheCellsAfterAnyWrites) {
    // 40 x 35: the last blocks across and down are partly outside the grid.
    cpathmap_label_grid grid(40, 35);
    expect_reads_match(grid, "new");
    std::mt19937 random(5);
    int inexact = 0;
    for (int step = 0; step < 400; ++step) {
        // Few labels, so whole blocks often end up holding one.
        const uint16_t label = static_cast<uint16_t>(random() % 3);
        const int32_t x = static_cast<int32_t>(random() % 40), y = static_cast<int32_t>(random() % 35);
        switch (random() % 4) {
        case 0:
            grid.set(x, y, label);
            break;
        case 1:
            if (label != 0) grid.fill_span(y, 0, 39, label);
            break;
        case 2:
            if (uint16_t* cells = grid.mutable_block(x / 16, y / 16))
                for (int i = 0; i < 256; ++i)
                    cells[i] = label;
            break;
        default:
            grid.refresh_summaries();
            break;
        }
        inexact += expect_reads_match(grid, "after a write");
        if (::testing::Test::HasFailure()) return;
    }
    grid.refresh_summaries();
    expect_reads_match(grid, "after the last refresh");
    EXPECT_GT(inexact, 0); // blocks of one label and 0 were summarised
}
