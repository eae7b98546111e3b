// The same rebuilds with one and with eight worker threads give identical grids, labels, links and
// portals, compared byte for byte.
#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"
#include "path_map_snapshot.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <random>

using path_test::always_room;
using path_test::drawn_map;
using path_test::open_rows;
using path_test::snapshot;

namespace {

// A seeded map with obstacles, walk-mesh surfaces, lifts along their rims and teleporters, rebuilt whole
// and then piece by piece.
std::vector<std::string> run(unsigned workers, uint32_t seed) {
    std::mt19937 random(seed);
    const int size = 160;
    std::vector<std::string> rows = open_rows(size, size), surface(size, std::string(size, '#'));
    for (auto& row : rows)
        for (char& c : row)
            c = random() % 9 == 0 ? '#' : '.';
    drawn_map drawn(rows, surface, always_room);
    drawn.map.set_worker_count(workers);
    std::vector<std::string> snapshots;
    path_test::add_platforms_with_lifts(drawn, random, size, 6);
    for (int teleporter = 0; teleporter < 4; ++teleporter)
        drawn.map.add_teleporter(100 + teleporter, static_cast<float>(random() % 1200 + 20),
                                 static_cast<float>(random() % 1200 + 20), 0,
                                 static_cast<float>(random() % 1200 + 20),
                                 static_cast<float>(random() % 1200 + 20), teleporter % 2, 0, 0, 0);
    drawn.rebuild_all();
    snapshots.push_back(snapshot(drawn.map));
    for (int change = 0; change < 8; ++change) {
        const int x = static_cast<int>(random() % size), y = static_cast<int>(random() % size);
        for (int dy = 0; dy < 6; ++dy)
            for (int dx = 0; dx < 6; ++dx)
                if (x + dx < size && y + dy < size) drawn.set_ground(x + dx, y + dy, change % 2 ? '#' : '.');
        if (change == 5) drawn.map.remove_teleporter(101);
        drawn.rebuild(x - 30, y - 30, x + 37, y + 37); // large enough to run on the workers
        snapshots.push_back(snapshot(drawn.map));
    }
    return snapshots;
}

} // namespace

TEST(RebuildDeterminism, OneAndEightWorkersGiveTheSameBytes) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<std::string> single = run(1, seed);
        const std::vector<std::string> eight = run(8, seed);
        ASSERT_EQ(single.size(), eight.size());
        for (size_t i = 0; i < single.size(); ++i)
            EXPECT_TRUE(single[i] == eight[i]) << "seed " << seed << " snapshot " << i;
    }
}
