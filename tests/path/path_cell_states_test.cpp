// The per-search cell states: nothing of an earlier search or segment shows through, also after the
// blocks were freed between searches while the table stayed.
#include "path/path_cell_states.h"

#include <gtest/gtest.h>

TEST(PathCellStates, NothingOfAnEarlierSearchOrSegmentShowsThrough) {
    constexpr int32_t side = 1100; // 69 x 69 blocks per level
    path_cell_states states;
    for (int search = 0; search < 3; ++search) {
        states.begin(side, side);
        // Every block is new to this search: nothing closed, nothing open.
        for (int32_t y = 3; y < side; y += 16)
            for (int32_t x = 5; x < side; x += 16) {
                ASSERT_FALSE(states.closed(x, y, search % 2)) << "search " << search;
                path_cell_states::cell_block& block = states.block_at(x, y, search % 2);
                const size_t i = path_cell_states::index_of(x, y);
                ASSERT_EQ(block.open_node(i), path_cell_states::no_node);
                block.close(i);
                block.set_open_node(path_cell_states::index_of(x + 1, y), 7);
                ASSERT_TRUE(states.closed(x, y, search % 2));
            }
        EXPECT_GT(states.block_count(), 4096u);
        // A new segment opens everything again.
        states.reset();
        EXPECT_FALSE(states.closed(5, 3, search % 2));
        EXPECT_EQ(states.block_at(5, 3, search % 2).open_node(path_cell_states::index_of(6, 3)),
                  path_cell_states::no_node);
        if (search == 1) states.release_blocks(); // as after a search that made very many blocks
    }
}
