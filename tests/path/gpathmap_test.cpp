// Tests of the path map of a map: the change queue and its merging, rebuilds, walk-mesh placement with
// its lifts, teleporters, borders and bad sizes.
#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"
#include "path/gpathmap.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using path_test::drawn_map;
using path_test::flat_square;
using path_test::load_mesh;
using path_test::open_rows;
using path_test::translation;

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// The rectangles come out in queue order, so comparing the lists also checks which record stands
// first.
std::vector<std::array<float, 4>> queued_rects(const gpathmap& map) {
    std::vector<std::array<float, 4>> rects;
    for (const GPathMapChange& change : map.queued_changes())
        rects.push_back({change.area.min_x, change.area.min_y, change.area.max_x, change.area.max_y});
    return rects;
}

struct merge_case {
    const char* name;
    std::vector<std::array<float, 4>> queued;
    std::vector<std::array<float, 4>> expected;
};

// Lifts of one owner in the registry, as their end points.
std::vector<std::array<float, 4>> lifts_of(const gpathmap& map, uint32_t owner) {
    // Each entry holds a.x, a.y, b.x, b.y in cell units, so indexes 0 and 2 are the x values of
    // the two ends.
    std::vector<std::array<float, 4>> points;
    const auto range = map.lifts().equal_range(owner);
    for (auto it = range.first; it != range.second; ++it)
        points.push_back({it->second->a().x, it->second->a().y, it->second->b().x, it->second->b().y});
    return points;
}

// Only x and y are scaled; heights stay as they are. The inverse of scaled(2, 160, 160) is
// scaled(0.5, -80, -80), since (x - 160) / 2 = 0.5 x - 80.
path_transform scaled(float scale, float x, float y) {
    return {scale, 0, 0, x, 0, scale, 0, y, 0, 0, 1, 0};
}

} // namespace

class PathMapMerge : public ::testing::TestWithParam<merge_case> {};

TEST_P(PathMapMerge, TouchingRectanglesBecomeOneRecord) {
    gpathmap map(1024, 1024);
    // The rectangles are queued one at a time, so each merges with what earlier ones left behind.
    // In the bridge case two separate records exist until the third touches both and joins them
    // into 0..110.
    for (const auto& r : GetParam().queued)
        map.update_area(GPathMapChange(r[0], r[1], r[2], r[3]));
    EXPECT_EQ(queued_rects(map), GetParam().expected);
}

// Touching is enough to merge, even at a single corner. In the last case the maximum drops to 1024
// while the minimum stays 2000, so the record is inverted; such a rectangle stays queued but
// rebuilds nothing when applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathMapMerge,
    ::testing::Values(
        merge_case{"apart", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        merge_case{"sharing_an_edge", {{0, 0, 16, 16}, {16, 0, 32, 16}}, {{0, 0, 32, 16}}},
        merge_case{"sharing_a_corner", {{0, 0, 16, 16}, {16, 16, 32, 32}}, {{0, 0, 32, 32}}},
        merge_case{"bridge_swallows_both",
                   {{0, 0, 10, 10}, {100, 100, 110, 110}, {5, 5, 105, 105}},
                   {{0, 0, 110, 110}}},
        merge_case{"merged_goes_to_the_back",
                   {{0, 0, 10, 10}, {500, 500, 510, 510}, {8, 8, 20, 20}},
                   {{500, 500, 510, 510}, {0, 0, 20, 20}}},
        merge_case{"clamped_to_the_map", {{-50, -60, 5000, 20}}, {{0, 0, 1024, 20}}},
        merge_case{"not_a_number_shrinks_to_nothing", {{NAN, 5, NAN, 9}}, {{0, 5, 0, 9}}},
        merge_case{"outside_the_map", {{2000, 2000, 3000, 3000}}, {{2000, 2000, 1024, 1024}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathMap, RectanglesOutsideTheMapOrInvertedRebuildNothing) {
    drawn_map drawn(open_rows(32, 32));
    drawn.rebuild_all();
    // The cell is open in the drawing, so a rebuild reaching it would overwrite the 0. The
    // inverted rectangle 100..50 tests this directly: with its corners swapped it would cover cell
    // 10, which spans world 80..88.
    drawn.map.grid(0).set(10, 10, 0); // a mark a rebuild would restore
    for (const path_world_rect& r :
         {path_world_rect{2000, 2000, 3000, 3000}, path_world_rect{100, 100, 50, 50},
          path_world_rect{-100, -100, -10, -10}, path_world_rect{-infinity, -infinity, -infinity, -infinity},
          path_world_rect{-3e12f, 0, -1e12f, 100}, path_world_rect{infinity, infinity, infinity, infinity}}) {
        drawn.map.update_area(GPathMapChange(r));
        // Applying inside the loop empties the queue each time, so no rectangle can merge with the
        // one before it.
        drawn.apply_all();
    }
    EXPECT_TRUE(drawn.map.queued_changes().empty());
    EXPECT_EQ(drawn.map.grid(0).get(10, 10), 0);
}

TEST(PathMap, RemovalQueuedAfterAnAdditionCancelsIt) {
    gpathmap map(1024, 1024);
    // Pending lifts are keyed by owner. Two owners share this record, to show that a removal takes
    // out the entries of its own owner and leaves the rest.
    GPathMapChange addition(0, 0, 10, 10);
    addition.lift_additions.emplace(5,
                                    std::make_shared<cpath_lift>(path_point2{1, 1}, path_point2{2, 1}, 0, 0));
    addition.lift_additions.emplace(6,
                                    std::make_shared<cpath_lift>(path_point2{1, 2}, path_point2{2, 2}, 0, 0));
    map.update_area(addition);
    GPathMapChange removal(500, 500, 510, 510); // apart: the addition's record is cleaned in place
    removal.lift_removals.insert(5);
    map.update_area(removal);
    // Two records prove that the rectangles did not merge, so front() is still the addition's
    // record. The check is an ASSERT because front() on an empty queue would be undefined.
    ASSERT_EQ(map.queued_changes().size(), 2u);
    EXPECT_EQ(map.queued_changes().front().lift_additions.count(5), 0u);
    EXPECT_EQ(map.queued_changes().front().lift_additions.count(6), 1u);
}

class PathMapWalkMesh : public path_test::engine_fixture {
protected:
    drawn_map drawn{open_rows(64, 64)};
    std::shared_ptr<gpath_mesh_real> floor = load_mesh(flat_square(32, 0)); // six ground edges
};

TEST_F(PathMapWalkMesh, PlacingMakesOneLiftPerGroundEdgeAndStampsLevelOne) {
    // The mesh is flat at height 0, so each of the three edges of its two triangles counts as a
    // ground edge. The shared diagonal is counted twice, once for each triangle.
    ASSERT_EQ(floor->ground_edges.size(), 6u);
    const auto instance =
        drawn.map.add_instance(9, translation(160, 160), translation(-160, -160), 1, 2, floor);
    ASSERT_TRUE(instance);
    // Placing only queues the change; the lifts enter the registry and the cells when the queue is
    // applied.
    drawn.apply_all();
    // The map stamps placed meshes itself; here only the registry and lifts matter.
    EXPECT_EQ(lifts_of(drawn.map, 9).size(), 6u);
    const auto lift = drawn.map.lifts().find(9)->second;
    EXPECT_EQ(lift->mask_low(), 1u);
    EXPECT_EQ(lift->mask_high(), 2u);
    EXPECT_EQ(lift->a().x, 20.0f); // world 160 in cell units
    // The mesh covers world 160..192, which is cells 20 to 24, so (20, 22) is halfway along its
    // left edge.
    EXPECT_TRUE(drawn.map.lift_at(20, 22));
    // A block is 16 cells or 128 world units wide, so a placement at 160 belongs to block 1 on
    // both axes.
    const gpathmap::cmacro_block* block = drawn.map.macro_block(1, 1);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->instance_count, 1);
    EXPECT_FLOAT_EQ(block->bounds_min.x, 160);
    EXPECT_FLOAT_EQ(block->bounds_max.y, 192);
}

TEST_F(PathMapWalkMesh, RemovingTakesAllItsLiftsOutOfTheRegistryAndTheCells) {
    const auto instance =
        drawn.map.add_instance(9, translation(160, 160), translation(-160, -160), 0, 0, floor);
    drawn.apply_all();
    // The removal is queued too, so a second apply is needed before the registry and the cells can
    // be checked.
    drawn.map.remove_instance(instance);
    drawn.apply_all();
    EXPECT_TRUE(lifts_of(drawn.map, 9).empty());
    EXPECT_TRUE(drawn.map.lift_cells().empty());
    EXPECT_EQ(drawn.map.macro_block(1, 1)->instance_count, 0);
    // A block without instances has -1 as its bounds, so instance_count and the bounds have to
    // change together.
    EXPECT_FLOAT_EQ(drawn.map.macro_block(1, 1)->bounds_min.x, -1);
    // An expired instance is ignored.
    drawn.map.remove_instance(std::weak_ptr<gpath_mesh_instance>());
    EXPECT_TRUE(drawn.map.queued_changes().empty());
}

TEST_F(PathMapWalkMesh, ReplacingAtANewScaleKeepsTheNewLifts) {
    // A weak pointer is enough here and does not keep the old placement alive once the map lets go
    // of it.
    std::weak_ptr<gpath_mesh_instance> instance =
        drawn.map.add_instance(9, translation(160, 160), translation(-160, -160), 0, 0, floor);
    drawn.apply_all();
    // Re-placing queues a removal and then an addition for the same owner; they touch and merge.
    drawn.map.remove_instance(instance);
    instance = drawn.map.add_instance(9, scaled(2, 160, 160), scaled(0.5f, -80, -80), 0, 0, floor);
    // One record now holds both a removal and an addition for owner 9. The removal has to act
    // first when it is applied, or it would take the new lifts out as well.
    ASSERT_EQ(drawn.map.queued_changes().size(), 1u);
    drawn.apply_all();
    const auto lifts = lifts_of(drawn.map, 9);
    ASSERT_EQ(lifts.size(), 6u);
    // The largest x tells the placements apart: the old one ends at (160 + 32) / 8 = 24 and the
    // new one at 28.
    float reach = 0;
    for (const auto& l : lifts)
        reach = std::max({reach, l[0], l[2]});
    EXPECT_EQ(reach, 28.0f); // (160 + 64) / 8: the new, larger placement
}

TEST_F(PathMapWalkMesh, MovingFarAwayKeepsTheNewLiftsWhenTheOldPlaceIsMergedLater) {
    std::weak_ptr<gpath_mesh_instance> instance =
        drawn.map.add_instance(9, translation(80, 80), translation(-80, -80), 0, 0, floor);
    drawn.apply_all();
    drawn.map.remove_instance(instance);
    instance = drawn.map.add_instance(9, translation(400, 400), translation(-400, -400), 0, 0, floor);
    // A later change at the old place swallows the removal and moves it behind the addition.
    drawn.map.update_area(GPathMapChange(70, 70, 90, 90));
    // The change at 70..90 touches the old place at 80..112, so it absorbs the removal's record
    // and goes to the back. The addition at 400 is now applied before the removal for the same
    // owner, and its lifts must survive that.
    ASSERT_EQ(drawn.map.queued_changes().size(), 2u);
    drawn.apply_all();
    const auto lifts = lifts_of(drawn.map, 9);
    ASSERT_EQ(lifts.size(), 6u);
    // The new place starts at 400 / 8 = cell 50, while lifts of the old one would lie at cells 10
    // to 14.
    for (const auto& l : lifts)
        EXPECT_GE(l[0], 50.0f);
}

TEST_F(PathMapWalkMesh, RemovingOneOwnersLiftsLeavesTheCellsOfAnotherOwner) {
    // Both owners use the same mesh at the same spot, so their lifts compete for exactly the same
    // cells.
    const auto first = drawn.map.add_instance(1, translation(160, 160), translation(-160, -160), 0, 0, floor);
    const auto second =
        drawn.map.add_instance(2, translation(160, 160), translation(-160, -160), 0, 0, floor);
    drawn.apply_all();
    const auto shared = drawn.map.lift_at(20, 21);
    ASSERT_TRUE(shared);
    drawn.map.remove_instance(second);
    drawn.apply_all();
    EXPECT_TRUE(lifts_of(drawn.map, 2).empty());
    // Emptying the cells of the removed lifts is not enough: where another lift runs through the
    // same cell, the cell must end up with that one. The loop below checks that the lift found
    // belongs to owner 1.
    const auto served = drawn.map.lift_at(20, 21);
    ASSERT_TRUE(served);
    bool ownedByFirst = false;
    for (const auto& [owner, lift] : drawn.map.lifts())
        ownedByFirst |= owner == 1 && lift == served;
    EXPECT_TRUE(ownedByFirst);
    EXPECT_EQ(drawn.map.lift_cells().size(), 19u); // the outline (16 cells) and the shared diagonal (3 more)
}

TEST_F(PathMapWalkMesh, PlacementsOutsideTheBlockGridOrWithoutAMeshAreRefused) {
    drawn_map odd(open_rows(40, 40)); // 2 x 2 whole blocks cover cells 0..31
    EXPECT_FALSE(odd.map.add_instance(1, translation(33 * 8, 8), translation(0, 0), 0, 0, floor));
    EXPECT_FALSE(odd.map.add_instance(1, translation(8, 300), translation(0, 0), 0, 0, floor));
    // This passes if the NaN position is refused, and also if it is accepted but ends up as the
    // single instance of block (0, 0). It fails only if the instance is accepted and that block
    // does not hold exactly one.
    EXPECT_FALSE(odd.map.add_instance(1, translation(NAN, 8), translation(0, 0), 0, 0, floor) &&
                 odd.map.macro_block(0, 0)->instance_count != 1);
    EXPECT_FALSE(odd.map.add_instance(1, translation(8, 8), translation(0, 0), 0, 0, nullptr));
    // Only the origin of the placement counts. Cell 31 is the last one inside the blocks, although
    // the mesh itself reaches on to 248 + 32 = 280, past their edge at 256.
    EXPECT_TRUE(odd.map.add_instance(1, translation(31 * 8, 8), translation(0, 0), 0, 0, floor));
}

TEST_F(PathMapWalkMesh, NonFiniteGroundEdgesMakeNoLifts) {
    // The edges are changed in a copy, so the fixture's mesh keeps its six good ones. Two broken
    // edges leave four lifts, which shows that one bad edge does not cost the mesh its others.
    auto broken = std::make_shared<gpath_mesh_real>(*floor);
    broken->ground_edges[0].from.x = NAN;
    broken->ground_edges[1].to.y = INFINITY;
    drawn.map.add_instance(3, translation(160, 160), translation(0, 0), 0, 0, broken);
    drawn.apply_all();
    EXPECT_EQ(lifts_of(drawn.map, 3).size(), 4u);
}

TEST(PathMap, RebuildGivesClearanceAroundFootprintsAndBlocksTheBorderEverywhere) {
    std::vector<std::string> rows = open_rows(24, 24);
    rows[12][12] = '#';
    drawn_map drawn(rows);
    drawn.rebuild(10, 10, 14, 14); // a small rectangle: the border ring is still cleared in full
    // The window shows cells 8 to 16 with the footprint in the middle. Values count the steps to
    // the nearest blocked cell, diagonal steps included, and stop at 4. Cell (9, 9) gets 3
    // although it lies outside the rebuilt rectangle, so a rebuild has to write clearance beyond
    // the rectangle it is given.
    EXPECT_EQ(path_test::render(drawn.map.grid(0), 8, 8, 17, 17),
              (std::vector<std::string>{"444444444", "433333334", "432222234", "432111234", "432101234",
                                        "432111234", "432222234", "433333334", "444444444"}));
    // The map is 24 cells on a side, so the ring is row and column 0 and 23. Both levels are
    // checked.
    for (int i = 0; i < 24; ++i) {
        for (int level = 0; level < 2; ++level) {
            EXPECT_EQ(drawn.map.grid(level).get(i, 0), 0);
            EXPECT_EQ(drawn.map.grid(level).get(i, 23), 0);
            EXPECT_EQ(drawn.map.grid(level).get(0, i), 0);
            EXPECT_EQ(drawn.map.grid(level).get(23, i), 0);
        }
    }
}

TEST(PathMap, TeleporterEndsHoldFourEvenUnderAFootprintButNeverOnTheBorder) {
    std::vector<std::string> rows = open_rows(32, 32);
    for (int x = 3; x < 8; ++x)
        for (int y = 3; y < 8; ++y)
            rows[y][x] = '#';
    drawn_map drawn(rows);
    // World 41 / 8 truncates to cell 5, the middle of the 5 x 5 footprint on cells 3 to 7. The end
    // is opened there while its neighbours stay blocked.
    EXPECT_TRUE(drawn.map.add_teleporter(77, 5 * 8 + 1, 5 * 8 + 1, 0, 20 * 8, 20 * 8, 0, 0, 0, 8));
    // A teleporter ending on the border is still accepted; its end cells simply stay 0, because
    // the border is stronger than the opening.
    EXPECT_TRUE(drawn.map.add_teleporter(78, 0, 9 * 8, 0, 31 * 8, 31 * 8, 0, 0, 0, 0)); // ends on the ring
    drawn.rebuild_all();
    EXPECT_EQ(drawn.map.grid(0).get(5, 5), 4);
    EXPECT_EQ(drawn.map.grid(0).get(4, 5), 0);
    EXPECT_EQ(drawn.map.grid(0).get(0, 9), 0);
    EXPECT_EQ(drawn.map.grid(0).get(31, 31), 0);
    // The open end cell is an area of its own, reached only by the teleporter.
    const cpathmap_areas& areas = drawn.map.areas();
    EXPECT_NE(areas.get_label(1, 5, 5, 0), 0);
    EXPECT_NE(areas.get_label(1, 5, 5, 0), areas.get_label(1, 20, 20, 0));
    // Label 0 stands for no area: the blocked border cell gets none, even though a teleporter ends
    // on it.
    EXPECT_EQ(areas.get_label(1, 0, 9, 0), 0);
}

TEST(PathMap, TeleporterEndsAreConvertedByTruncationAndCheckedAgainstTheGrid) {
    gpathmap map(256, 256);
    EXPECT_FALSE(map.add_teleporter(1, -8.0f, 16, 0, 100, 100, 0, 0, 0, 0)); // cell -1
    // Truncation rounds toward zero, so -7.9 / 8 = -0.99 becomes cell 0, while -8 / 8 is exactly
    // -1 and is refused. Both signs therefore share cell 0.
    EXPECT_TRUE(map.add_teleporter(2, -7.9f, 16, 0, 100, 100, 0, 0, 0, 0));  // cell 0
    EXPECT_TRUE(map.add_teleporter(3, 7.9f, 16, 1, 100, 100, 1, 0, 0, 0));   // cell 0, level 1
    EXPECT_FALSE(map.add_teleporter(4, 8, 16, 2, 100, 100, 0, 0, 0, 0));     // level 2
    EXPECT_FALSE(map.add_teleporter(5, 8, 16, -1, 100, 100, 0, 0, 0, 0));    // level -1
    // Cells run from 0 to 31 here, and 256 / 8 = 32 is the first one past the end. One bad end is
    // enough to refuse the whole teleporter.
    EXPECT_FALSE(map.add_teleporter(6, 8, 16, 0, 256, 100, 0, 0, 0, 0));     // cell 32 on a 32-cell map
    EXPECT_FALSE(map.add_teleporter(7, NAN, 16, 0, 1e30f, 100, 0, 0, 0, 0)); // far beyond the grid
    EXPECT_EQ(map.teleporters().size(), 2u);
    // The end was given as (-7.9, 16), which is cell (0, 2) on level 0.
    EXPECT_EQ(map.teleporters().find(2)->second->end_a(), (path_cell{0, 2, 0}));
    // Each call queued its two squares anyway (merged where they touch).
    EXPECT_FALSE(map.queued_changes().empty());
}

TEST(PathMap, RemovedTeleporterLeavesItsEndsOpenUntilRebuilt) {
    std::vector<std::string> rows = open_rows(32, 32);
    rows[5][5] = '#';
    drawn_map drawn(rows);
    drawn.map.add_teleporter(7, 40, 40, 0, 160, 160, 0, 0, 0, 0);
    drawn.rebuild_all();
    EXPECT_EQ(drawn.map.teleporter_ends().size(), 2u);
    // Ends are looked up by cell and level. World 40 is cell 5 and world 160 is cell 20, and each
    // end names the cell at the other side. The same cell on level 1 has no end, as checked below.
    const cpathmap::teleporter_end* end = drawn.map.teleporter_end_at({5, 5, 0});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->other, (path_cell{20, 20, 0}));
    EXPECT_EQ(end->teleporter.lock()->owner(), 7u);
    EXPECT_FALSE(drawn.map.teleporter_end_at({5, 5, 1}));
    // Removal drops the teleporter and both end records at once but does not touch the grid. The
    // opened cell keeps its 4 until a rebuild covers it, and only then does the footprint block it
    // again.
    drawn.map.remove_teleporter(7);
    EXPECT_TRUE(drawn.map.teleporters().empty());
    EXPECT_TRUE(drawn.map.teleporter_ends().empty());
    EXPECT_FALSE(drawn.map.teleporter_end_at({5, 5, 0}));
    EXPECT_EQ(drawn.map.grid(0).get(5, 5), 4);
    drawn.rebuild(4, 4, 7, 7);
    EXPECT_EQ(drawn.map.grid(0).get(5, 5), 0);
}

TEST(PathMap, LiftDiscStickingOutOfTheRectangleIsNotStampedPassable) {
    std::vector<std::string> rows = open_rows(48, 48);
    for (int x = 10; x < 30; ++x)
        rows[20][x] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    // The lift runs from x 12 to 16, so its disc has its centre at (14, 20.5) and a radius of half
    // its length, 2 cells. It lies right on the blocked row.
    auto lift = std::make_shared<cpath_lift>(path_point2{12, 20.5f}, path_point2{16, 20.5f}, 0, 0);
    // World units here: this is cells 8 to 20 by 16 to 25, with room for the whole disc, which
    // spans y 18.5 to 22.5.
    GPathMapChange inside(8 * 8, 16 * 8, 20 * 8, 25 * 8);
    inside.lift_additions.emplace(1, lift);
    drawn.map.update_area(inside);
    drawn.apply_all();
    EXPECT_NE(drawn.map.grid(0).get(14, 20), 0); // the disc lies inside: stamped open on both levels
    EXPECT_NE(drawn.map.grid(1).get(14, 20), 0);
    drawn.rebuild(13, 19, 15, 22); // the disc (x 12..16) sticks out: the footprint stays
    EXPECT_EQ(drawn.map.grid(0).get(14, 20), 0);
}

// Placing or removing a walk mesh rebuilds every cell its stamp and its lifts' discs reach, so the
// map comes out as a rebuild of the whole map gives it. A ramp's lift lies on its low edge and its disc
// reaches half the lift's length past the mesh; the ramp's far corners lie on cell edges, where the
// triangle fill still writes the cell beyond.
TEST_F(PathMapWalkMesh, PlacingAndRemovingARampAgreeWithAWholeMapRebuild) {
    path_test::walk_mesh_file file;
    file.vertices = {{0, 0, 0}, {48, 0, 0}, {48, 48, 30}, {0, 48, 30}};
    file.indices = {0, 1, 2, 0, 2, 3};
    file.bounds_min = {0, 0, 0};
    file.bounds_max = {48, 48, 30};
    const auto ramp = load_mesh(file);
    ASSERT_TRUE(ramp);
    // Only the edge from (0, 0) to (48, 0) lies at height 0. The other edges rise to 30 or run
    // along the top, so the ramp gets a single lift.
    ASSERT_EQ(ramp->ground_edges.size(), 1u);
    auto grids = [](const gpathmap& map) {
        return std::make_pair(path_test::render(map.grid(0), 0, 0, 64, 64),
                              path_test::render(map.grid(1), 0, 0, 64, 64));
    };
    // The returned function first stamps the drawn footprints and then the mesh. It holds the
    // instance by value, which keeps it alive, but the drawn map by reference, so it must not
    // outlive that map. A null instance leaves just the drawing.
    auto stamping = [](drawn_map& drawn, const std::shared_ptr<gpath_mesh_instance>& instance) {
        return [&drawn, instance](gpathmap& m, const path_world_rect& rect) {
            drawn.stamper()(m, rect);
            if (instance) instance->stamp_footprint(4, m);
        };
    };
    drawn.rebuild_all();
    // The ramp covers 200..248 by 160..208, cells 25 to 31 by 20 to 26. Its lift is 6 cells long,
    // so the disc reaches 3 cells below the ramp, and the far corner (248, 208) falls exactly on
    // cell edges.
    const auto placed = drawn.map.add_instance(9, translation(200, 160), translation(-200, -160), 0, 0, ramp);
    ASSERT_TRUE(placed);
    drawn.map.apply_queued_changes(1000, stamping(drawn, placed));

    drawn_map whole(open_rows(64, 64));
    const auto same = whole.map.add_instance(9, translation(200, 160), translation(-200, -160), 0, 0, ramp);
    // This rectangle covers the whole map, so it merges with the record the placement queued and
    // everything is rebuilt in one pass.
    whole.map.update_area(GPathMapChange(0, 0, 64 * 8, 64 * 8));
    whole.map.apply_queued_changes(1000, stamping(whole, same));
    EXPECT_EQ(grids(drawn.map), grids(whole.map));

    drawn.map.remove_instance(placed);
    drawn.map.apply_queued_changes(1000, stamping(drawn, nullptr));
    // The reference is a map that never had a ramp. Any stamp or clearance value left over from
    // the removed one would show up as a difference.
    drawn_map never(open_rows(64, 64));
    never.rebuild_all();
    EXPECT_EQ(grids(drawn.map), grids(never.map));
}

TEST(PathMap, BlockBoundsSpanTheInstancesOrAreMinusOne) {
    test::ScopedTempFolder folder;
    LoadEngineGlobals();
    gpathmap map(512, 512);
    const auto mesh = load_mesh(flat_square(16, 2));
    const auto a = map.add_instance(1, translation(10, 20), translation(0, 0), 0, 0, mesh);
    // The third argument of translation moves the mesh up: its own height of 2 plus 5 gives the
    // block's upper bound of 7.
    const auto b = map.add_instance(2, translation(40, 30, 5), translation(0, 0), 0, 0, mesh);
    map.update_block_bounds(0, 0, 4, 4);
    const gpathmap::cmacro_block* block = map.macro_block(0, 0);
    // The meshes cover 10..26 by 20..36 and 40..56 by 30..46, and both origins lie in block (0,
    // 0). Their union is 10..56 by 20..46, with heights 2 to 7.
    EXPECT_EQ(block->instance_count, 2);
    EXPECT_FLOAT_EQ(block->bounds_min.x, 10);
    EXPECT_FLOAT_EQ(block->bounds_min.y, 20);
    EXPECT_FLOAT_EQ(block->bounds_min.z, 2);
    EXPECT_FLOAT_EQ(block->bounds_max.x, 56);
    EXPECT_FLOAT_EQ(block->bounds_max.y, 46);
    EXPECT_FLOAT_EQ(block->bounds_max.z, 7);
    EXPECT_FLOAT_EQ(map.macro_block(1, 1)->bounds_max.x, -1);
    // Instances are ordered by owner key, never by address.
    EXPECT_EQ((*block->instances.begin())->owner_key(), 1u);
    map.update_block_bounds(-5, -5, 99, 99); // clamped
    UnloadEngineGlobals();
}

TEST(PathMap, SizesAreTruncatedAndLimitedToTheCellKeyRange) {
    const gpathmap odd(100.9f * 8, 17.99f * 8);
    // The world size divided by 8 is 100.9 by 17.99 cells, and the fraction is dropped. Only whole
    // blocks of 16 cells count, so 100 / 16 = 6 and 17 / 16 = 1.
    EXPECT_EQ(odd.width(), 100);
    EXPECT_EQ(odd.height(), 17);
    EXPECT_EQ(odd.blocks_across(), 6);
    EXPECT_EQ(odd.blocks_down(), 1);
    const gpathmap wide(40000.0f * 8, 16 * 8);
    // A width of 40000 cells is cut to 32767, the largest signed 16-bit value. The height is
    // within range and stays.
    EXPECT_EQ(wide.width(), 32767);
    EXPECT_EQ(wide.height(), 16);
    // In each pair at least one side comes out as 0, so the map has no cells at all. Queueing,
    // applying and adding a teleporter must cope with that, and even cell (0, 0) is out of range.
    for (const auto& [w, h] :
         {std::pair{NAN, 64.0f}, std::pair{-512.0f, 64.0f}, std::pair{INFINITY, -1.0f}}) {
        gpathmap empty(w, h);
        EXPECT_EQ(empty.width() * empty.height(), 0);
        empty.update_area(GPathMapChange(0, 0, 100, 100));
        empty.apply_queued_changes(5, nullptr);
        EXPECT_FALSE(empty.add_teleporter(1, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    }
}

TEST(PathMap, StepUpdateAppliesAtMostTheLimitOfChanges) {
    drawn_map drawn(open_rows(64, 64));
    // The rectangles start at 0, 100 and 200 and are 10 wide. They don't touch, so they stay three
    // records.
    for (int i = 0; i < 3; ++i)
        drawn.map.update_area(GPathMapChange(i * 100.0f, 0, i * 100.0f + 10, 10));
    int stamped = 0;
    drawn.map.apply_queued_changes(2, [&](gpathmap&, const path_world_rect& rect) {
        ++stamped;
        // Changes are applied from the front of the queue, so the callback sees 0 and then 100;
        // the one at 200 waits for the next call.
        EXPECT_EQ(rect.min_x, (stamped - 1) * 100.0f);
    });
    EXPECT_EQ(stamped, 2);
    EXPECT_EQ(drawn.map.queued_changes().size(), 1u);
}

TEST(PathMap, LiftRemovalOutsideTheMapStillTakesTheLiftsOut) {
    drawn_map drawn(open_rows(32, 32));
    GPathMapChange addition(0, 0, 256, 256);
    addition.lift_additions.emplace(4,
                                    std::make_shared<cpath_lift>(path_point2{3, 3}, path_point2{6, 3}, 0, 0));
    drawn.map.update_area(std::move(addition));
    drawn.apply_all();
    ASSERT_EQ(lifts_of(drawn.map, 4).size(), 1u);
    // The map ends at 256, so this rectangle has nothing to rebuild. The lift removal it carries
    // must be carried out all the same, and not skipped along with the empty rectangle.
    GPathMapChange removal(5000, 5000, 6000, 6000);
    removal.lift_removals.insert(4);
    drawn.map.update_area(std::move(removal));
    drawn.apply_all();
    EXPECT_TRUE(lifts_of(drawn.map, 4).empty());
    // The lift ran from (3, 3) to (6, 3), so cell (4, 3) was one of its cells.
    EXPECT_FALSE(drawn.map.lift_at(4, 3));
}

TEST_F(PathMapWalkMesh, PlacedMeshBecomesASurfaceJoinedToTheGroundByItsLifts) {
    const auto instance =
        drawn.map.add_instance(9, translation(160, 160), translation(-160, -160), 0, 0, floor);
    // The map's objects stamp their walk meshes into every rebuilt rectangle.
    drawn.map.apply_queued_changes(
        10, [&](gpathmap& m, const path_world_rect&) { instance->stamp_footprint(4, m); });
    // The surface covers columns 20 to 24 and rows 20 to 23. From (22, 22) the nearest blocked
    // cell is in row 24, two steps away.
    EXPECT_EQ(drawn.map.grid(1).get(22, 22), 2); // a 5 x 4-cell surface: two steps from its edge
    EXPECT_EQ(drawn.map.grid(1).get(30, 30), 0);
    const cpathmap_areas& areas = drawn.map.areas();
    EXPECT_NE(areas.get_label(1, 22, 22, 1), 0);
    // The start is on the ground and the goal on the mesh's level, so only the lifts on the mesh's
    // edges can join the two.
    EXPECT_TRUE(areas.areas_connected({5, 5, 0}, {22, 22, 1}, 1, 0, 0, 0));
    EXPECT_TRUE(drawn.map.portals().is_lift_cell(1, 22, 20));
    drawn.map.remove_instance(instance);
    // A null callback is allowed and stamps nothing, so the rebuilt rectangle loses the mesh
    // surface, its area label and its lift cells together.
    drawn.map.apply_queued_changes(10, nullptr);
    EXPECT_EQ(drawn.map.grid(1).get(22, 22), 0);
    EXPECT_EQ(areas.get_label(1, 22, 22, 1), 0);
    EXPECT_FALSE(drawn.map.portals().is_lift_cell(1, 22, 20));
}

TEST(PathMap, LiftsWithFarOrNonFiniteEndsStayOnTheGrid) {
    drawn_map drawn(open_rows(32, 32));
    GPathMapChange change(0, 0, 256, 256);
    // This is beyond the 32-bit integer range, which ends near 2.147e9, so such an end can't be
    // converted to a cell number directly. The lines have to be limited to the grid first.
    const float far = 3e9f;
    for (const auto& [a, b] : {std::pair{path_point2{far, far}, path_point2{-far, -2147482624.0f}},
                               std::pair{path_point2{-far, 5}, path_point2{far, 7}},
                               std::pair{path_point2{NAN, 5}, path_point2{9, INFINITY}},
                               std::pair{path_point2{4, 4}, path_point2{4, 4}}})
        change.lift_additions.emplace(1, std::make_shared<cpath_lift>(a, b, 0, 0));
    drawn.map.update_area(std::move(change));
    drawn.apply_all();
    // All four lifts are registered under one owner, even those that get no cell on the grid.
    EXPECT_EQ(lifts_of(drawn.map, 1).size(), 4u);
    // The last lift starts and ends at the same point; despite its zero length it still takes that
    // one cell.
    EXPECT_TRUE(drawn.map.lift_at(4, 4));
    // The line climbs from y = 5 to y = 7 across x -3e9 to 3e9. The grid sits almost exactly at
    // its middle, where y is 6.
    EXPECT_TRUE(drawn.map.lift_at(15, 6)); // the far line crosses the grid one row down
    GPathMapChange removal(0, 0, 256, 256);
    removal.lift_removals.insert(1);
    drawn.map.update_area(std::move(removal));
    drawn.apply_all();
    // Removing the owner must free the cells of each of its lifts, including the ones whose ends
    // lie far off the grid.
    EXPECT_TRUE(drawn.map.lift_cells().empty());
}
