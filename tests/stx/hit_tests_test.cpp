// Ray and segment hit tests: domes, the box pre-test and turned boxes, with parallel and inside cases.
#include "stx/hit_tests.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vec3 = HitVec3;
// Exact comparison with this value is sound because it is only stored and copied, never computed,
// and the distances expected of real hits are all positive.
constexpr float NoHit = -1;

// The hit distance, or NoHit; the out-parameter must stay untouched on a miss.
float dome(const vec3& origin, const vec3& direction, float maxDistance = 100) {
    float distance = NoHit;
    // The dome stands on the origin with a base radius of 2 and a height of 1, so it fills z from
    // 0 to 1 and reaches 2 sideways at the base.
    const bool hit = RayHitsDome({0, 0, 0}, direction, origin, maxDistance, 2.0f, 1.0f, distance);
    EXPECT_EQ(hit, distance != NoHit);
    return distance;
}

TEST(RayHitsDome, TableOfRays) {
    struct Row {
        const char* what;
        vec3 origin, direction;
        float maxDistance, distance;
    };
    // For the horizontal ray at z = 0.5 the surface satisfies x²/4 + 0.25 = 1, so x = -√3 and the
    // distance from -5 is 5 - √3, about 3.27. The ray from z = 5 meets the top at 4, and a limit
    // of exactly 4 is already too short. From inside, the base counts as a hit but the curved
    // surface does not. The slightly rising ray reaches z = 0 only at x = 45, far outside the base
    // disc, although it crosses the mirrored lower half.
    const Row cases[] = {
        {"from above onto the top", {0, 0, 5}, {0, 0, -1}, 100, 4},
        {"horizontal into the side", {-5, 0, 0.5f}, {1, 0, 0}, 100, 5 - std::sqrt(3.0f)},
        {"too short", {0, 0, 5}, {0, 0, -1}, 4, NoHit},
        {"pointing away", {0, 0, 5}, {0, 0, 1}, 100, NoHit},
        {"passing beside", {-5, 3, 0.5f}, {1, 0, 0}, 100, NoHit},
        {"inside, down through the base", {0.5f, 0, 0.5f}, {0, 0, -1}, 100, 0.5f},
        {"inside, upward", {0.5f, 0, 0.5f}, {0, 0, 1}, 100, NoHit},
        {"from below through the base", {1, 0, -3}, {0, 0, 1}, 100, 3},
        {"from below outside the disc", {2.5f, 0, -3}, {0, 0, 1}, 100, NoHit},
        {"parallel below the base", {-5, 0, -0.5f}, {1, 0, 0}, 100, NoHit},
        {"lower half of the ellipsoid is no dome", {-5, 0, -0.5f}, {1, 0, 0.01f}, 100, NoHit},
        {"zero direction", {0, 0, 5}, {0, 0, 0}, 100, NoHit},
    };
    for (const Row& row : cases) {
        const float got = dome(row.origin, row.direction, row.maxDistance);
        if (row.distance == NoHit)
            EXPECT_EQ(got, NoHit) << row.what;
        else
            EXPECT_NEAR(got, row.distance, 1e-5f) << row.what;
    }
}

TEST(RayHitsDomeInBox, RejectsBoxesAwayFromTheDome) {
    const vec3 origin{-5, 0, 0.5f}, direction{1, 0, 0};
    const float horizontal = 1;
    struct Row {
        const char* what;
        vec3 boxMin, boxMax;
        bool hit;
    };
    const Row cases[] = {
        {"overlapping", {-5, -1, 0}, {5, 1, 1}, true},
        {"touching the dome's side", {-5, 2, 0}, {5, 3, 1}, true},
        {"beside the dome", {-5, 2.01f, 0}, {5, 3, 1}, false},
        {"above the dome", {-5, -1, 1.01f}, {5, 1, 2}, false},
        {"below the base", {-5, -1, -2}, {5, 1, -0.01f}, false},
        {"touching the base", {-5, -1, -2}, {5, 1, 0}, true},
    };
    for (const Row& row : cases) {
        float distance = NoHit;
        // The maximum corner goes in before the minimum. Both have the same type, so swapping them
        // would compile without a word.
        const bool hit = RayHitsDomeInBox({0, 0, 0}, row.boxMax, row.boxMin, direction, origin, 100,
                                          horizontal, 2.0f, 1.0f, distance);
        EXPECT_EQ(hit, row.hit) << row.what;
        if (hit) {
            EXPECT_NEAR(distance, 5 - std::sqrt(3.0f), 1e-5f) << row.what;
        }
    }
}

// A box 4 long (along u), 2 wide, 3 high on (10, 0, 0), turned 90 degrees so its length runs along y.
OrientedBox turned_box() {
    OrientedBox box;
    box.baseCentre = {10, 0, 0};
    // Cosine 0 and sine 1 point u along +y, so the box covers x from 9 to 11, y from -2 to 2 and z
    // from 0 to 3. The distances in the tables below follow from these bounds.
    box.cosTurn = 0;
    box.sinTurn = 1;
    box.halfLength = 2;
    box.halfWidth = 1;
    box.height = 3;
    return box;
}

// Derives the unit direction and the length from the two ends, so start and end must differ or the
// division by the length fails. The search limit is the smaller of maxDistance and the segment's
// own length, which keeps hits beyond the end point out.
float segment(const OrientedBox& box, const vec3& start, const vec3& end, float maxDistance = 100) {
    const vec3 d = end - start;
    const float length = stx::math::length(d);
    const vec3 direction = d * (1 / length);
    float distance = NoHit;
    const bool hit =
        SegmentHitsOrientedBox(box, direction, start, end, std::min(maxDistance, length), distance);
    EXPECT_EQ(hit, distance != NoHit);
    return distance;
}

TEST(SegmentHitsOrientedBox, TableOfSegments) {
    const OrientedBox box = turned_box();
    OrientedBox shifted = box;
    shifted.offsetAlong = 5; // the centre moves 5 along u, which now points along +y
    struct Row {
        const char* what;
        // A reference, so both boxes have to outlive the table; they are locals declared before
        // it.
        const OrientedBox& box;
        vec3 start, end;
        float distance;
    };
    // Each distance is the gap from the start to the first face: x from 0 to 9 gives 9, y from -10
    // to -2 gives 8, z from 10 down to 3 gives 7. A segment lying exactly in the face plane x = 9
    // counts as a hit, while one that starts inside does not, even when it leaves through a face.
    // The segment ending at x = 9 misses because its length equals the hit distance. The shifted
    // box covers y from 3 to 7, so the segment at y = 0 passes it and the one at y = 5 hits.
    const Row cases[] = {
        {"through the w face from -x", box, {0, 0, 1}, {20, 0, 1}, 9},
        {"through the u face from -y", box, {10, -10, 1}, {10, 10, 1}, 8},
        {"through the top", box, {10, 0, 10}, {10, 0, -10}, 7},
        {"through the bottom", box, {10.5f, 1, -4}, {10.5f, 1, 4}, 4},
        {"parallel to the top, above it", box, {0, 0, 3.5f}, {20, 0, 3.5f}, NoHit},
        {"parallel along a face plane", box, {9, -10, 1}, {9, 10, 1}, 8},
        {"start inside", box, {10, 0, 1}, {20, 0, 1}, NoHit},
        {"both ends beyond the same face", box, {0, -5, 1}, {8, 5, 1}, NoHit},
        {"ending at the face", box, {0, 0, 1}, {9, 0, 1}, NoHit},
        {"passing beside", box, {0, 5, 1}, {20, 5, 1}, NoHit},
        {"offset box missed at the old place", shifted, {0, 0, 1}, {20, 0, 1}, NoHit},
        {"offset box hit at the new place", shifted, {0, 5, 1}, {20, 5, 1}, 9},
        {"vertical segment inside the footprint", box, {10, 0, 1}, {10, 0, 2}, NoHit},
    };
    for (const Row& row : cases) {
        const float got = segment(row.box, row.start, row.end);
        if (row.distance == NoHit)
            EXPECT_EQ(got, NoHit) << row.what;
        else
            EXPECT_NEAR(got, row.distance, 1e-5f) << row.what;
    }
}

TEST(SegmentHitsOrientedBox, MaximumDistanceIsExclusive) {
    const OrientedBox box = turned_box();
    // The face is exactly 9 away, so a limit of 9 misses and 9.001 hits. Code that passes a
    // previous hit's distance as the limit therefore accepts only strictly nearer hits.
    EXPECT_EQ(segment(box, {0, 0, 1}, {20, 0, 1}, 9), NoHit);
    EXPECT_NEAR(segment(box, {0, 0, 1}, {20, 0, 1}, 9.001f), 9, 1e-5f);
}

} // namespace
