// A walk level that only ever held its initial value is answered without reading its cells: its pages
// stay unmapped through rebuilds and searches, a write of another value makes every reader read it
// again, and the answers equal those of the same grid read in full.
#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"
#include "path_map_snapshot.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <random>

using path_test::always_room;
using path_test::drawn_map;
using path_test::open_rows;
using path_test::snapshot;

namespace {

// Pages of the grid's cells mapped in the process, whether written or only read (mincore counts both).
size_t mapped_pages(const cpathmap_grid& grid) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(grid.cells()) & ~(page - 1);
    const uintptr_t end =
        reinterpret_cast<uintptr_t>(grid.cells()) + static_cast<uintptr_t>(grid.cell_count());
    std::vector<unsigned char> present((end - first + page - 1) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(first), end - first, present.data()), 0);
    size_t pages = 0;
    for (unsigned char flags : present)
        pages += flags & 1u;
    return pages;
}

// Waypoints as numbers, with the search's closed count first.
std::vector<int64_t> path_answer(const gpathmap& map, const path_location& from, const path_location& to,
                                 float size) {
    std::vector<path_waypoint> path;
    std::vector<int64_t> answer{map.find_path(from, to, 0, 0, 0, path, size)};
    for (const path_waypoint& w : path)
        for (float v : {w.x, w.y})
            answer.push_back(static_cast<int64_t>(v * 1024.0f));
    for (const path_waypoint& w : path) {
        answer.push_back(w.level);
        answer.push_back(w.kind);
    }
    return answer;
}

// Ground with one blocked cell in nine.
std::vector<std::string> cluttered_rows(std::mt19937& random, int size) {
    std::vector<std::string> rows = open_rows(size, size);
    for (auto& row : rows)
        for (char& c : row)
            c = random() % 9 == 0 ? '#' : '.';
    return rows;
}

} // namespace

TEST(UntouchedLevel, LevelOneOfAMapWithoutWalkMeshesIsNeverRead) {
    // Large enough for the grid to be a mapping of its own, whose pages mincore can see. The ground is
    // blocked outside a cluttered patch, which keeps the rebuild short.
    constexpr int size = 1024, patch0 = 96, patch1 = 224;
    std::mt19937 random(7);
    std::vector<std::string> rows(size, std::string(size, '#'));
    for (int y = patch0; y < patch1; ++y)
        for (int x = patch0; x < patch1; ++x)
            rows[y][x] = random() % 9 == 0 ? '#' : '.';
    drawn_map drawn(rows, {}, always_room);
    drawn.map.add_teleporter(1, (patch0 + 3) * 8.0f, (patch0 + 3) * 8.0f, 0, (patch1 - 4) * 8.0f,
                             (patch1 - 4) * 8.0f, 0, 0, 0, 0);
    drawn.rebuild_all();
    drawn.rebuild(patch0 + 10, patch0 + 10, patch0 + 90, patch0 + 90);
    int found = 0;
    for (int query = 0; query < 10; ++query) {
        const path_location from{(patch0 + 2 + random() % 120) * 8.0f, (patch0 + 2 + random() % 120) * 8.0f,
                                 0};
        const path_location to{(patch0 + 2 + random() % 120) * 8.0f, (patch0 + 2 + random() % 120) * 8.0f, 0};
        found += path_answer(drawn.map, from, to, 0.0f)[0] > 0;
    }
    EXPECT_GT(found, 0);
    EXPECT_TRUE(drawn.map.grid(1).untouched());
    EXPECT_EQ(mapped_pages(drawn.map.grid(1)), 0u);
    // The ground was written and read: its pages are there.
    EXPECT_FALSE(drawn.map.grid(0).untouched());
    EXPECT_GT(mapped_pages(drawn.map.grid(0)), 0u);
}

// Each reader of a rebuild given a level-1 write that it must see: the map answers as the same map whose
// grids are read in full from the start, and differently from the map without the write.
struct level_write_case {
    const char* reader;
    std::function<void(drawn_map&)> prepare;   // surface, lifts or teleporters before the whole rebuild
    std::function<void(cpathmap_grid&)> stamp; // written into level 1 while the whole map is rebuilt
    bool rebuildHalfAgain = false;             // then the left half rebuilt without the stamp
};

void PrintTo(const level_write_case& c, std::ostream* out) {
    *out << c.reader;
}

class UntouchedLevelWrite : public ::testing::TestWithParam<level_write_case> {};

TEST_P(UntouchedLevelWrite, IsSeenByTheReader) {
    const level_write_case& c = GetParam();
    constexpr int size = 64;
    auto build = [&](bool write, bool readInFull) {
        std::mt19937 random(3);
        auto drawn = std::make_unique<drawn_map>(cluttered_rows(random, size), std::vector<std::string>{},
                                                 always_room);
        if (readInFull)
            for (int level = 0; level < 2; ++level)
                drawn->map.grid(level).forget_untouched();
        if (write && c.prepare) c.prepare(*drawn);
        drawn->map.update_area(GPathMapChange(0, 0, size * 8.0f, size * 8.0f));
        drawn->map.apply_queued_changes(1000, [&](gpathmap& m, const path_world_rect& rect) {
            drawn->stamper()(m, rect);
            if (write && c.stamp) c.stamp(m.grid(1));
        });
        if (write) {
            EXPECT_FALSE(drawn->map.grid(1).untouched());
        }
        if (c.rebuildHalfAgain) drawn->rebuild(0, 0, size / 2, size);
        return drawn;
    };
    const auto flagged = build(true, false), readInFull = build(true, true), unwritten = build(false, false);
    EXPECT_TRUE(unwritten->map.grid(1).untouched());
    EXPECT_TRUE(snapshot(flagged->map) == snapshot(readInFull->map));
    EXPECT_FALSE(snapshot(flagged->map) == snapshot(unwritten->map));
    for (int query = 0; query < 16; ++query) {
        const path_location from{(2 + query * 3) * 8.0f + 4, 20.0f * 8, query % 2};
        const path_location to{40.0f * 8, (5 + query * 3) * 8.0f + 4, (query / 2) % 2};
        EXPECT_EQ(path_answer(flagged->map, from, to, 0.0f), path_answer(readInFull->map, from, to, 0.0f))
            << "query " << query;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, UntouchedLevelWrite,
    ::testing::Values(
        // Cells set over block edges, the left half reset again by the second rebuild.
        level_write_case{"rectangle_reset", nullptr,
                         [](cpathmap_grid& g) {
                             for (int y = 10; y < 30; ++y)
                                 for (int x = 10; x < 50; ++x)
                                     g.set(x, y, 4);
                         },
                         true},
        // A disc reaching the border ring, which the rebuild blocks again.
        level_write_case{"border_ring", nullptr,
                         [](cpathmap_grid& g) {
                             g.fill_circle({3.0f, 20.0f}, 6.0f, 4);
                         }},
        // Cells of clearance 1 that the rebuild raises before the transform.
        level_write_case{"raise_passable", nullptr, [](cpathmap_grid& g) { g.fill_rect(20, 20, 44, 40, 1); }},
        // A triangle whose clearance grows in rings from its edges.
        level_write_case{"clearance", nullptr,
                         [](cpathmap_grid& g) {
                             g.fill_triangle({8.0f, 8.0f}, {56.0f, 12.0f}, {20.0f, 56.0f}, 4);
                         }},
        // Open cells across block edges: edge portals, linked by the regions of their blocks.
        level_write_case{"edge_portals_and_block_regions",
                         [](drawn_map& d) {
                             for (int y = 4; y < 60; ++y)
                                 for (int x : {14, 15, 16, 17, 30, 31, 32, 33})
                                     d.set_surface(x, y, '.');
                             for (int x = 14; x < 34; ++x)
                                 d.set_surface(x, 40, '.');
                         },
                         nullptr},
        // A lift's disc opened on both levels: an area of level 1 joined to the ground.
        level_write_case{"area_labels",
                         [](drawn_map& d) {
                             GPathMapChange change(0, 0, 64 * 8.0f, 64 * 8.0f);
                             change.lift_additions.emplace(
                                 1, std::make_shared<cpath_lift>(path_point2{30.5f, 30.5f},
                                                                 path_point2{36.5f, 30.5f}, 0, 0));
                             d.map.update_area(std::move(change));
                         },
                         nullptr},
        // A teleporter end on level 1, opened after the transform.
        level_write_case{"teleporter_end",
                         [](drawn_map& d) {
                             d.map.add_teleporter(9, 12 * 8.0f + 4, 12 * 8.0f + 4, 0, 40 * 8.0f + 4,
                                                  40 * 8.0f + 4, 1, 0, 0, 0);
                         },
                         nullptr}),
    [](const ::testing::TestParamInfo<level_write_case>& info) { return std::string(info.param.reader); });

TEST(UntouchedLevel, AnswersEqualThoseOfTheGridsReadInFull) {
    // Rebuilds and searches on maps without walk meshes, then with platforms and their lifts added.
    for (uint32_t seed : {1u, 2u, 3u}) {
        constexpr int size = 128;
        auto build = [&](bool readInFull) {
            std::mt19937 random(seed);
            auto drawn = std::make_unique<drawn_map>(cluttered_rows(random, size), std::vector<std::string>{},
                                                     always_room);
            if (readInFull)
                for (int level = 0; level < 2; ++level)
                    drawn->map.grid(level).forget_untouched();
            return drawn;
        };
        const auto flagged = build(false), readInFull = build(true);
        std::mt19937 queries(seed);
        auto compare = [&](const char* stage) {
            EXPECT_TRUE(snapshot(flagged->map) == snapshot(readInFull->map)) << stage << ", seed " << seed;
            for (int query = 0; query < 12; ++query) {
                const path_location from{static_cast<float>(queries() % (size * 8)),
                                         static_cast<float>(queries() % (size * 8)),
                                         static_cast<int32_t>(queries() % 2)};
                const path_location to{static_cast<float>(queries() % (size * 8)),
                                       static_cast<float>(queries() % (size * 8)),
                                       static_cast<int32_t>(queries() % 2)};
                const float unitSize = static_cast<float>(queries() % 24);
                EXPECT_EQ(path_answer(flagged->map, from, to, unitSize),
                          path_answer(readInFull->map, from, to, unitSize))
                    << stage << ", seed " << seed << ", query " << query;
            }
        };
        for (const auto& drawn : {flagged.get(), readInFull.get()})
            drawn->rebuild_all();
        EXPECT_TRUE(flagged->map.grid(1).untouched());
        compare("without walk meshes");
        for (const auto& drawn : {flagged.get(), readInFull.get()}) {
            drawn->rebuild(20, 20, 70, 70);
            std::mt19937 platforms(seed);
            path_test::add_platforms_with_lifts(*drawn, platforms, size, 3);
            drawn->apply_all();
        }
        EXPECT_FALSE(flagged->map.grid(1).untouched());
        compare("with platforms");
    }
}
