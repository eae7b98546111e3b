// Tests of placed walk meshes: world box, height query, pick test, stamping and transform_multiply.
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using path_test::flat_square;
using path_test::load_mesh;
using path_test::translation;

namespace {

// A square of side 16 sloping up along x: z = x / 4 (mesh units), as two counter-clockwise triangles.
std::shared_ptr<gpath_mesh_real> slope() {
    auto mesh = std::make_shared<gpath_mesh_real>();
    mesh->vertices = {{0, 0, 0}, {16, 0, 4}, {16, 16, 4}, {0, 16, 0}};
    // Both triangles share the diagonal from (0, 0) to (16, 16): points with y < x fall in the
    // first one and points with y > x in the second.
    mesh->indices = {0, 1, 2, 0, 2, 3};
    mesh->bounds_min = {0, 0, 0};
    mesh->bounds_max = {16, 16, 4};
    return mesh;
}

// One transform fills both transform parameters. No inverse is worked out here, so a test that
// needs a true inverse has to build its instance another way.
gpath_mesh_instance place(std::shared_ptr<gpath_mesh_real> mesh, const path_transform& t) {
    return gpath_mesh_instance(1, std::move(mesh), t, t, 0, 0);
}

// Top-down view: screen x = world x / 100, screen y = -world y / 100 (screen y points down), w = 1.
path_matrix4 top_down() {
    // The four rows yield screen x, screen y, depth and w. World point (104, 112) lands on screen
    // point (1.04, -1.12), which is the screen position the pick tests pass.
    return {0.01f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1};
}

} // namespace

TEST(WalkMeshInstance, WorldBoxIsTheTransformedBoxOfTheMesh) {
    // A quarter turn about z, then a move to (100, 50, 3).
    const path_transform turn = {0, -1, 0, 100, 1, 0, 0, 50, 0, 0, 1, 3};
    const gpath_mesh_instance instance = place(slope(), turn);
    // The rows give x' = 100 - y, y' = x + 50 and z' = z + 3. With x and y in 0..16 and z in 0..4,
    // the box is 84..100, 50..66 and 3..7. The turn makes the mesh's largest y the smallest world
    // x, so the box needs its minimum and maximum worked out after the transform.
    EXPECT_FLOAT_EQ(instance.bounds_min().x, 84);
    EXPECT_FLOAT_EQ(instance.bounds_min().y, 50);
    EXPECT_FLOAT_EQ(instance.bounds_min().z, 3);
    EXPECT_FLOAT_EQ(instance.bounds_max().x, 100);
    EXPECT_FLOAT_EQ(instance.bounds_max().y, 66);
    EXPECT_FLOAT_EQ(instance.bounds_max().z, 7);
}

struct height_case {
    const char* name;
    float x, y;
    float expected; // NaN: no surface
};

class WalkMeshHeight : public ::testing::TestWithParam<height_case> {};

TEST_P(WalkMeshHeight, HeightOfTheFirstWoundTriangleStrictlyContainingThePoint) {
    const height_case& c = GetParam();
    // With the mesh moved by (100, 200, 10), world point (112, 204) is mesh point (12, 4), and the
    // height is 12 / 4 + 10 = 13. Likewise (104, 212) is (4, 12) and gives 4 / 4 + 10 = 11.
    const gpath_mesh_instance instance = place(slope(), translation(100, 200, 10));
    const float height = instance.get_height(c.x, c.y);
    // NaN compares unequal to everything, itself included, so the cases without a surface need a
    // check of their own.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(height)) << height;
    else
        EXPECT_NEAR(height, c.expected, 1e-4f);
}

// Containment is strict. Point (108, 208) is mesh point (8, 8) on the diagonal, so neither
// triangle claims it, and points on an outer edge or a corner are refused in the same way.
INSTANTIATE_TEST_SUITE_P(Cases, WalkMeshHeight,
                         ::testing::Values(height_case{"inside_the_first_triangle", 112, 204, 13},
                                           height_case{"inside_the_second_triangle", 104, 212, 11},
                                           height_case{"on_the_shared_diagonal", 108, 208, NAN},
                                           height_case{"on_the_outer_edge", 100, 208, NAN},
                                           height_case{"on_a_corner", 116, 216, NAN},
                                           height_case{"outside", 90, 208, NAN},
                                           height_case{"not_a_number", NAN, 208, NAN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WalkMeshInstance, MirroredPlacementAndVerticalFacesGiveNoHeight) {
    const path_transform mirrorX = {-1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
    // World point (90, 4) is mesh point (10, 4), well inside the first triangle. Only the winding
    // rejects it, because mirroring x turns counter-clockwise triangles clockwise.
    EXPECT_TRUE(std::isnan(place(slope(), mirrorX).get_height(90, 4)));
    auto wall = std::make_shared<gpath_mesh_real>();
    // All three vertices have y = 0, so seen from above the triangle is a line without area and
    // can contain no point.
    wall->vertices = {{0, 0, 0}, {8, 0, 0}, {8, 0, 8}};
    wall->indices = {0, 1, 2};
    EXPECT_TRUE(std::isnan(place(wall, translation(0, 0)).get_height(4, 0)));
}

TEST(WalkMeshInstance, NonFiniteVerticesGiveNoHeightAndDoNotCrash) {
    auto mesh = slope();
    // Both triangles use vertex 2, so the bad values reach each of them. With the vertex intact,
    // (8, 12) would lie in the second triangle at height 2.
    mesh->vertices[2] = {NAN, INFINITY, NAN};
    const gpath_mesh_instance instance = place(mesh, translation(0, 0));
    EXPECT_TRUE(std::isnan(instance.get_height(8, 12)));
}

TEST(WalkMeshInstance, TransformMultiplyTreatsThePlacementAsAffine) {
    const path_matrix4 a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const path_transform b = {2, 0, 1, 5, 0, 3, 0, 6, 1, 0, 2, 7};
    path_matrix4 out;
    transform_multiply(a, b, out);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float expected = 0;
            for (int k = 0; k < 4; ++k) {
                // The placement stores three rows of four values; the missing fourth row counts as
                // 0, 0, 0, 1. For the top right element this gives 1 * 5 + 2 * 6 + 3 * 7 + 4 * 1 =
                // 42.
                const float bkc = k < 3 ? b[k * 4 + c] : (c == 3 ? 1.0f : 0.0f);
                expected += a[r * 4 + k] * bkc;
            }
            EXPECT_FLOAT_EQ(out[r * 4 + c], expected) << r << "," << c;
        }
}

TEST(WalkMeshInstance, PickKeepsTheNearestPositiveDepth) {
    const auto floor = load_mesh(flat_square(16, 0));
    ASSERT_TRUE(floor);
    const gpath_mesh_instance low = place(floor, translation(100, 100, 0));
    const gpath_mesh_instance high = place(floor, translation(100, 100, 30));
    const path_point3 origin{104, 112, 100}, down{0, 0, -1};
    const std::array<float, 4> depthPlane = {0, 0, -1, 100}; // depth = 100 - z
    // best is both input and output: it carries the nearest depth found so far from one pick to
    // the next, so it starts at a value larger than any depth in this test.
    float hitX = -1, hitY = -1, best = 1e9f;
    low.pick(1.04f, -1.12f, origin, down, depthPlane, top_down(), hitX, hitY, best);
    EXPECT_FLOAT_EQ(best, 100);
    EXPECT_FLOAT_EQ(hitX, 104);
    EXPECT_FLOAT_EQ(hitY, 112);
    // The same line meets this copy at z = 30, so its depth is 100 - 30 = 70, which beats the 100
    // left by the lower one.
    high.pick(1.04f, -1.12f, origin, down, depthPlane, top_down(), hitX, hitY, best);
    EXPECT_FLOAT_EQ(best, 70);
    low.pick(1.04f, -1.12f, origin, down, depthPlane, top_down(), hitX, hitY, best);
    EXPECT_FLOAT_EQ(best, 70); // farther: unchanged
}

TEST(WalkMeshInstance, PickIgnoresHitsBehindTheDepthPlaneAndMissedBoxes) {
    const auto floor = load_mesh(flat_square(16, 0));
    const gpath_mesh_instance instance = place(floor, translation(100, 100, 0));
    const path_point3 down{0, 0, -1};
    float hitX = -1, hitY = -1, best = 1e9f;
    // Depth here is -z - 5, which is -5 on the floor at z = 0. That is smaller than best, so a
    // test for nearness alone would take it; the depth must also be positive.
    instance.pick(1.04f, -1.12f, {104, 112, -5}, down, {0, 0, -1, -5}, top_down(), hitX, hitY, best);
    EXPECT_EQ(best, 1e9f); // depth -5: behind the plane
    instance.pick(5.0f, -5.0f, {500, 500, 100}, down, {0, 0, -1, 100}, top_down(), hitX, hitY, best);
    EXPECT_EQ(best, 1e9f); // the line misses the box
    EXPECT_EQ(hitX, -1);
    // The box test takes the whole line: a ray pointing away from the mesh still reaches the triangles.
    instance.pick(1.04f, -1.12f, {104, 112, 100}, {0, 0, 1}, {0, 0, -1, 100}, top_down(), hitX, hitY, best);
    EXPECT_FLOAT_EQ(best, 100);
}

TEST(WalkMeshInstance, LineMeetsBoxOnAnyFaceAlongTheWholeLine) {
    const path_point3 lo{0, 0, 0}, hi{10, 10, 10};
    EXPECT_TRUE(path_line_meets_box({5, 5, 50}, {0, 0, -1}, lo, hi));
    // Turning the direction round changes nothing, since the box is tested against the line in
    // both directions and not against a ray.
    EXPECT_TRUE(path_line_meets_box({5, 5, 50}, {0, 0, 1}, lo, hi));
    EXPECT_TRUE(path_line_meets_box({-20, 5, 5}, {1, 0, 0}, lo, hi));
    // The line runs along x at y = 15, outside the box's range 0..10, and never changes its y.
    EXPECT_FALSE(path_line_meets_box({-20, 15, 5}, {1, 0, 0}, lo, hi));
    // A zero direction leaves just the point (5, 5, 50), which is above the box.
    EXPECT_FALSE(path_line_meets_box({5, 5, 50}, {0, 0, 0}, lo, hi));
}

class WalkMeshStamp : public ::testing::Test {
protected:
    // A 64 x 64-cell path map with one queued change over the world rectangle.
    void queue(path_world_rect rect) {
        // Stamping depends on two things the tests vary separately: a queued rectangle that
        // touches the mesh's box, and the clip of the level 1 grid, which limits the cells
        // written.
        map.update_area(GPathMapChange(rect));
        map.mark_dirty_region(rect);
    }
    gpathmap map{512, 512};
};

TEST_F(WalkMeshStamp, StampsTheCellsUnderTheMeshOnLevelOne) {
    const gpath_mesh_instance instance = place(load_mesh(flat_square(32, 0)), translation(80, 80));
    queue({0, 0, 512, 512});
    instance.stamp_footprint(4, map);
    int stamped = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The mesh covers world 80..112, which is cells 10 to 14 at 8 units each. Its far
            // edges fall exactly on cell edges, where the fill still writes column 14 but not row
            // 14, hence 5 x 4 = 20 cells.
            const bool under = x >= 10 && x <= 14 && y >= 10 && y < 14;
            EXPECT_EQ(map.grid(1).get(x, y), under ? 4 : 0) << x << "," << y;
            stamped += map.grid(1).get(x, y) != 0;
        }
    EXPECT_EQ(stamped, 20);
    EXPECT_EQ(map.grid(0).get(11, 11), 4); // level 0 untouched
}

TEST_F(WalkMeshStamp, RectangleTouchingTheBoxEdgeOnStampsAndOneUnitOutsideDoesNot) {
    const gpath_mesh_instance instance = place(load_mesh(flat_square(32, 0)), translation(80, 80));
    queue({40, 40, 80, 80});
    instance.stamp_footprint(4, map);
    EXPECT_EQ(map.grid(1).get(10, 9), 0); // clip [5, 10) x [5, 10): the mesh lies just outside it
    // The first record has to be gone before the next is queued. Otherwise the two would merge
    // into 40..80 again and touch the box.
    map.rebuild_dirty_region();
    map.grid(1).set_clip(0, 0, 64, 64);
    queue({40, 40, 79, 79}); // misses the box by one unit: not stamped even with a wide clip
    // The clip is widened after queueing, because queueing narrows it to the rectangle's cells.
    // With the clip out of the way, only the box test can keep the mesh from being stamped.
    map.grid(1).set_clip(0, 0, 64, 64);
    instance.stamp_footprint(4, map);
    EXPECT_EQ(map.grid(1).get(11, 11), 0);
    map.rebuild_dirty_region();
    queue({40, 40, 80, 80}); // touches the box: stamped within the widened clip
    map.grid(1).set_clip(0, 0, 64, 64);
    instance.stamp_footprint(4, map);
    EXPECT_EQ(map.grid(1).get(11, 11), 4);
}

TEST_F(WalkMeshStamp, ClockwiseCreatedQuadIsStampedButHasNoHeight) {
    auto quad = std::make_shared<gpath_mesh_real>();
    quad->vertices = {{0, 0, 0}, {0, 32, 0}, {32, 32, 0}, {32, 0, 0}}; // clockwise with y up
    quad->indices = {0, 1, 3, 1, 2, 3};
    quad->bounds_max = {32, 32, 0};
    const gpath_mesh_instance instance = place(quad, translation(80, 80));
    queue({0, 0, 512, 512});
    instance.stamp_footprint(4, map);
    EXPECT_EQ(map.grid(1).get(12, 12), 4);
    // World (96, 90) is mesh point (16, 10), strictly inside the first triangle, so the clockwise
    // order alone denies it a height. Stamping ignores winding.
    EXPECT_TRUE(std::isnan(instance.get_height(96, 90)));
}

TEST_F(WalkMeshStamp, NothingIsStampedWithoutAQueuedChange) {
    const gpath_mesh_instance instance = place(load_mesh(flat_square(32, 0)), translation(80, 80));
    // The wide clip rules out clipping as the reason for the empty cell: the missing queued change
    // is what stops the stamp.
    map.grid(1).set_clip(0, 0, 64, 64);
    instance.stamp_footprint(4, map);
    EXPECT_EQ(map.grid(1).get(11, 11), 0);
}
