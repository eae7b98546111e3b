// The view's queries on the main thread while the step worker places walk meshes and rebuilds the map
// (run under ThreadSanitizer in the tsan preset).
#include "path/gpathmap.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using path_test::drawn_map;
using path_test::flat_square;
using path_test::load_mesh;
using path_test::open_rows;
using path_test::translation;

namespace {
class PathQueryThreads : public path_test::engine_fixture {};
} // namespace

TEST_F(PathQueryThreads, ViewQueriesSeeOldOrNewStateWhileTheWorkerRebuilds) {
    std::vector<std::string> rows = open_rows(128, 128);
    drawn_map drawn(rows);
    drawn.rebuild_all();
    const auto mesh = load_mesh(flat_square(64, 0));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int round = 0; round < 40; ++round) {
            // Place a walk mesh, block and reopen a wall: every rebuild rewrites cells the view reads.
            const auto instance =
                drawn.map.add_instance(1, translation(300, 300, 6), translation(-300, -300, -6), 0, 0, mesh);
            drawn.set_ground(40, 40, round % 2 ? '#' : '.');
            drawn.rebuild(30, 30, 50, 50);
            drawn.map.remove_instance(instance);
            drawn.apply_all();
        }
        done = true;
    });
    const path_matrix4 topDown = {0.01f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1};
    int queries = 0;
    while (!done || queries == 0) {
        uint32_t key = 0;
        const float height = drawn.map.get_ground_level(330, 320, 1, key);
        EXPECT_TRUE(std::isnan(height) || height == 6.0f) << height;
        EXPECT_TRUE(drawn.map.is_circle_walkable(600, 600, 0, 40)); // never changed
        drawn.map.is_circle_walkable(324, 324, 0, 20);
        drawn.map.is_quad_walkable({300, 300}, {340, 300}, {340, 340}, {300, 340}, 0);
        path_location hit{};
        float best = 1e9f;
        drawn.map.ray_intersect({330, 320, 100}, {0, 0, -1}, {0, 0, -1, 100}, topDown, hit, best, 3.3f,
                                -3.2f);
        ++queries;
    }
    worker.join();
    EXPECT_GT(queries, 0);
}
