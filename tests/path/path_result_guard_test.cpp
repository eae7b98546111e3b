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

using path_test::drawn_map;
using path_test::open_rows;

namespace {

bool always_room(uint32_t, int32_t) {
    return true;
}

// Random clutter with walled rooms (long corridors and door gaps give the portal route and the
// straightening real work), walk-mesh platforms with lifts, and teleporters.
void build_map(drawn_map& drawn, std::mt19937& random, int size) {
    path_test::draw_walled_clutter(drawn, random, size, 40, 12);
    drawn.rebuild_all();
    for (int platform = 0; platform < 5; ++platform) {
        const int x0 = 5 + static_cast<int>(random() % (size - 30)),
                  y0 = 5 + static_cast<int>(random() % (size - 30));
        for (int y = y0; y < y0 + 20; ++y)
            for (int x = x0; x < x0 + 20; ++x)
                drawn.set_surface(x, y, '.');
        GPathMapChange change(x0 * 8.0f - 40, y0 * 8.0f - 40, x0 * 8.0f + 200, y0 * 8.0f + 200);
        change.lift_additions.emplace(platform,
                                      std::make_shared<cpath_lift>(path_point2{x0 + 0.5f, y0 + 3.5f},
                                                                   path_point2{x0 + 0.5f, y0 + 12.5f}, 0, 0,
                                                                   static_cast<uint64_t>(platform)));
        drawn.map.update_area(change);
    }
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
        auto usableCell = [&]() {
            path_cell cell{};
            for (int attempt = 0; attempt < 50; ++attempt) {
                cell = {static_cast<int32_t>(random() % size), static_cast<int32_t>(random() % size),
                        static_cast<int32_t>(random() % 4 == 0)};
                if (drawn.map.grid(cell.level).get(cell.x, cell.y) >= sizeClass) break;
            }
            return cell;
        };
        const path_cell start = usableCell();
        const path_cell goal = usableCell();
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
