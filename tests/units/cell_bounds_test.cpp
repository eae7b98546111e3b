// A cell's creature list boxes after a step, whether the creatures are read from the cell's listing
// or from the list's links.
#include "unit_test_support.h"
#include "support/cell_list_bounds.h"

#include "map/g_map_cell.h"
#include "map/g_map_cell_points.h"

#include <random>
#include <vector>

namespace unit_test {
namespace {

using CellBoundsTest = UnitTest;

TEST_F(CellBoundsTest, ACreatureListsBoxHoldsItsCreaturesWhetherItsListingIsCurrentOrNot) {
    std::mt19937 random(69);
    std::uniform_real_distribution<float> place(520.0f, 1000.0f);
    std::vector<TestCreature*> creatures;
    // Two players, more creatures than the walk fetches ahead, in one cell.
    for (int k = 0; k < 30; ++k)
        creatures.push_back(&MakeCreature(place(random), place(random), 1 + k % 2));
    GMapCell& cell = map->CellAt(600, 600);
    ASSERT_EQ(&map->CellAt(999, 999), &cell);
    for (const bool listed : {true, false, true, true, false}) {
        for (TestCreature* creature : creatures)
            creature->SetLocation(place(random), place(random), 0);
        if (listed) {
            CellCreatures(cell, 1);
        } else {
            // A link leaves the listing out of date.
            creatures.push_back(&MakeCreature(place(random), place(random), 2));
        }
        ASSERT_EQ(cell.creatureOrderCurrent, listed ? 1 : 0);
        cell.UpdateBounds();
        for (const uint32_t player : {1u, 2u}) {
            const GMapCellList& list = cell.players[player].creatures;
            EXPECT_EQ(list.changed, 0);
            EXPECT_EQ(list.bounds, FreshBounds(list)) << "player " << player << (listed ? ", listed" : "");
        }
    }
}

} // namespace
} // namespace unit_test
