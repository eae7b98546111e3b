// The label grid's block summaries: reads through them give the stored labels, and candidate reads a
// label the cell holds or, when not exact, one it holds or 0, whatever the order of writes and
// refreshes.
#include "path/cpathmap_label_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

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

namespace {

// The twin: a plain array of every cell's label, written the way each grid write is defined to work.
struct label_array {
    int32_t width, height;
    std::vector<uint16_t> cells;
    label_array(int32_t w, int32_t h) : width(w), height(h), cells(static_cast<size_t>(w) * h, 0) {}
    uint16_t& at(int32_t x, int32_t y) { return cells[static_cast<size_t>(y) * width + x]; }
};

void expect_grid_matches(const cpathmap_label_grid& grid, label_array& twin, const char* when, int step) {
    for (int32_t y = 0; y < twin.height; ++y)
        for (int32_t x = 0; x < twin.width; ++x)
            ASSERT_EQ(grid.get(x, y), twin.at(x, y)) << when << " step " << step << " at " << x << "," << y;
}

} // namespace

TEST(LabelGrid, HoldsTheLabelsAPlainArrayHoldsUnderAnyWrites) {
    // Blocks of one label give up their arrays at each refresh and are made again by the writes that
    // change them; none of it may change a label.
    cpathmap_label_grid grid(40, 35);
    label_array twin(40, 35);
    std::mt19937 random(11);
    for (int step = 0; step < 600; ++step) {
        const uint16_t label = static_cast<uint16_t>(random() % 3);
        const int32_t x = static_cast<int32_t>(random() % 40), y = static_cast<int32_t>(random() % 35);
        switch (random() % 6) {
        case 0:
            grid.set(x, y, label);
            twin.at(x, y) = label;
            break;
        case 1: {
            if (label == 0) break;
            const int32_t x1 = std::min(39, x + static_cast<int32_t>(random() % 40));
            grid.fill_span(y, x, x1, label);
            for (int32_t i = x; i <= x1; ++i)
                twin.at(i, y) = label;
            break;
        }
        case 2:
            if (uint16_t* cells = grid.mutable_block(x / 16, y / 16)) {
                cells[(y % 16) * 16 + x % 16] = label;
                twin.at(x, y) = label;
            } else {
                // Only a block holding 0 everywhere has nothing to write.
                for (int32_t j = y / 16 * 16; j < std::min(35, y / 16 * 16 + 16); ++j)
                    for (int32_t i = x / 16 * 16; i < std::min(40, x / 16 * 16 + 16); ++i)
                        ASSERT_EQ(twin.at(i, j), 0) << "step " << step;
            }
            break;
        case 3:
            if (random() % 8 == 0) {
                grid.clear_all();
                std::fill(twin.cells.begin(), twin.cells.end(), uint16_t{0});
            }
            break;
        default:
            grid.refresh_summaries();
            break;
        }
        expect_grid_matches(grid, twin, "after a write", step);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(LabelGrid, ABlockOfOneLabelKeepsNoArrayUntilAWriteChangesIt) {
    cpathmap_label_grid grid(32, 16);
    for (int32_t y = 0; y < 16; ++y)
        grid.fill_span(y, 0, 31, 7);
    EXPECT_EQ(grid.block_arrays(), 2u);
    grid.refresh_summaries();
    EXPECT_EQ(grid.block_arrays(), 0u);
    EXPECT_EQ(grid.block(0, 0), nullptr);
    EXPECT_EQ(grid.summarised_label(1, 0), 7);
    EXPECT_EQ(grid.get(31, 15), 7);
    EXPECT_EQ(grid.read(5, 5), 7);

    grid.set(3, 3, 7);           // the label it holds already
    grid.fill_span(4, 0, 31, 7); // likewise
    EXPECT_EQ(grid.block_arrays(), 0u);

    grid.set(3, 3, 9);
    ASSERT_NE(grid.block(0, 0), nullptr);
    EXPECT_EQ(grid.block(1, 0), nullptr);
    EXPECT_EQ(grid.get(3, 3), 9);
    EXPECT_EQ(grid.get(4, 3), 7);
    EXPECT_EQ(grid.get(15, 15), 7);

    grid.set(3, 3, 7);
    grid.refresh_summaries();
    EXPECT_EQ(grid.block_arrays(), 0u); // one label again
    grid.clear_all();
    EXPECT_EQ(grid.get(3, 3), 0);
    EXPECT_EQ(grid.mutable_block(0, 0), nullptr); // all 0: nothing to write
}
