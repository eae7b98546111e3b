// Guards the search and rebuild results against change: fixed seeded maps and queries whose paths,
// node counts and area labels hash to values recorded from a known-good build.
#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using path_test::always_room;
using path_test::drawn_map;
using path_test::open_rows;

namespace {

// Random clutter with walled rooms (long corridors and door gaps give the portal route and the
// straightening real work), walk-mesh platforms with lifts, and teleporters.
void build_map(drawn_map& drawn, std::mt19937& random, int size) {
    path_test::draw_walled_clutter(drawn, random, size, 40, 12);
    drawn.rebuild_all();
    path_test::add_platforms_with_lifts(drawn, random, size, 5);
    const float world = static_cast<float>(size * 8 - 40);
    for (int teleporter = 0; teleporter < 4; ++teleporter)
        drawn.map.add_teleporter(100 + teleporter, static_cast<float>(random() % 100) / 100 * world + 20,
                                 static_cast<float>(random() % 100) / 100 * world + 20, 0,
                                 static_cast<float>(random() % 100) / 100 * world + 20,
                                 static_cast<float>(random() % 100) / 100 * world + 20, teleporter % 2, 0, 0,
                                 0);
    drawn.rebuild_all();
}

uint64_t run(uint32_t seed, int size, int queries) {
    std::mt19937 random(seed);
    std::vector<std::string> surface(size, std::string(size, '#'));
    drawn_map drawn(open_rows(size, size), surface, always_room);
    build_map(drawn, random, size);
    path_test::value_hash hash;
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass)
        for (int level = 0; level < 2; ++level)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    hash.add(drawn.map.areas().get_label(sizeClass, x, y, level));
    std::vector<path_element> path;
    for (int query = 0; query < queries; ++query) {
        const uint8_t sizeClass = static_cast<uint8_t>(1 + random() % 4);
        // Usable ends, so that most queries search.
        const path_cell start = path_test::random_usable_cell(drawn, random, size, sizeClass);
        const path_cell goal = path_test::random_usable_cell(drawn, random, size, sizeClass);
        const int32_t closed = drawn.map.search(start, goal, sizeClass, 0, 0, 0, path);
        hash.add(closed);
        hash.add(static_cast<int64_t>(path.size()));
        for (const path_element& element : path)
            for (int64_t v : {element.cell.x, element.cell.y, element.cell.level, element.kind})
                hash.add(v);
    }
    return hash.value;
}

struct guard_case {
    uint32_t seed;
    int size;
    uint64_t expected;
};

} // namespace

TEST(PathResultGuard, SeededMapsGiveTheRecordedPathsAndLabels) {
    const guard_case cases[] = {
        {1, 160, 0x771b1059f685693full},
        {2, 200, 0x31e6a63537ae7fb5ull},
        {3, 256, 0xb51a462c70414f5dull},
    };
    for (const guard_case& c : cases) {
        const uint64_t got = run(c.seed, c.size, 1500);
        EXPECT_EQ(got, c.expected) << "seed " << c.seed << " gives 0x" << std::hex << got;
    }
}
