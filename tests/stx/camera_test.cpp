// The camera record: the numbers Update derives, and the point, sphere, box and hull tests.
#include "stx/camera.h"
#include "stx/selection_frustum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vec3 = GCamera::vec3;

// 60 degrees, 1920 x 1080, near 8, far 1000, at the origin looking along +x.
GCamera reference_camera() {
    // Update derives the scales, axes, rays and planes from these fields, so a test that changes a
    // field afterwards must call Update again before it checks anything.
    GCamera camera;
    camera.position = {0, 0, 0};
    camera.forward = {1, 0, 0};
    camera.fieldOfView = 60;
    camera.nearDistance = 8;
    camera.farDistance = 1000;
    camera.Update(1920, 1080);
    return camera;
}

// A tolerance of 0 demands equal components, which the axis checks use; 0 and -0 still pass.
void expect_near(const vec3& actual, const vec3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(CameraUpdate, ReferenceNumbers) {
    const GCamera camera = reference_camera();
    // The field of view is vertical: 1 / tan(30°) = 1.73205, and xScale is that times 1080 / 1920
    // = 0.97428.
    EXPECT_NEAR(camera.yScale, 1.7320509f, 1e-6f);
    EXPECT_NEAR(camera.xScale, 0.9742786f, 1e-6f);
    expect_near(camera.side, {0, 1, 0}, 0, "side");
    expect_near(camera.up, {0, 0, 1}, 0, "up");
    // At unit depth the view reaches 0.5 / scale to each side, not 1 / scale: 0.5 / 0.97428 =
    // 0.5132 along side and 0.5 / 1.73205 = 0.2887 along up. The first corner lies towards -side
    // and +up.
    const vec3 c1 = {1, -0.5132f, 0.2887f};
    expect_near(camera.cornerRays[0], stx::math::normalize(c1), 1e-4f, "c1");
    const vec3 minusSide{camera.frustumPlanes[GCamera::MinusSide].x,
                         camera.frustumPlanes[GCamera::MinusSide].y,
                         camera.frustumPlanes[GCamera::MinusSide].z};
    // The normal points into the view: a point at depth x is in front while y > -0.5132 x, and
    // 0.2963 / 0.5774 is that same 0.5132. The plane passes through the eye, so w is 0 for a
    // camera at the origin.
    expect_near(minusSide, stx::math::normalize(vec3{0.2963f, 0.5774f, 0}), 1e-4f, "-side plane");
    EXPECT_EQ(camera.frustumPlanes[GCamera::MinusSide].w, 0.0f);
    // Plane distances are positive inside, so near reads x - 8 and far reads 1000 - x.
    EXPECT_EQ(camera.frustumPlanes[GCamera::Near], (GCamera::plane{1, 0, 0, -8}));
    EXPECT_EQ(camera.frustumPlanes[GCamera::Far], (GCamera::plane{-1, 0, 0, 1000}));
    EXPECT_NEAR(camera.cornerOffsetLength, std::hypot(0.5f / camera.xScale, 0.5f / camera.yScale), 1e-6f);
}

TEST(CameraUpdate, ProjectionRowsMapNearToZeroAndEdgesToOne) {
    GCamera camera = reference_camera();
    // A position off the origin and a tilted direction bring the translation terms and all the
    // axes into play, which the reference camera would leave at zero.
    camera.position = {10, 20, 30};
    camera.forward = stx::math::normalize(vec3{1, 1, -0.5f});
    camera.Update(800, 600);
    // The same sum serves a matrix row and a plane: for a plane with a unit normal it is the
    // signed distance.
    auto project = [&](const vec3& p, const GCamera::plane& row) {
        return row.x * p.x + row.y * p.y + row.z * p.z + row.w;
    };
    const vec3 nearPoint = camera.position + camera.forward * camera.nearDistance;
    const vec3 farPoint = camera.position + camera.forward * camera.farDistance;
    // Depth runs from 0 at near to 1 at far, but only after division by w.
    EXPECT_NEAR(project(nearPoint, camera.zRow) / project(nearPoint, camera.wRow), 0.0f, 1e-5f);
    EXPECT_NEAR(project(farPoint, camera.zRow) / project(farPoint, camera.wRow), 1.0f, 1e-5f);
    const float depth = 50;
    // At 800 x 600, xScale is 1.73205 * 0.75 = 1.299, so at depth 50 the edge lies 0.3849 * 50 =
    // 19.2 units along side and must land on x / w = 1.
    const vec3 edge = camera.position + camera.forward * depth + camera.side * (0.5f / camera.xScale * depth);
    EXPECT_NEAR(project(edge, camera.xRow) / project(edge, camera.wRow), 1.0f, 1e-4f);
    EXPECT_EQ(camera.ViewProjection()[3], camera.ViewDepthPlane());
    GCamera::plane view[4];
    camera.ViewMatrix(view);
    // The third view row measures distance along forward and the first measures it along side,
    // which is 0 for a point straight ahead.
    EXPECT_NEAR(project(nearPoint, view[2]), camera.nearDistance, 1e-4f);
    EXPECT_NEAR(project(nearPoint, view[0]), 0.0f, 1e-4f);
    // Every corner ray lies on its corner plane and inside the two frustum planes that meet there.
    for (int i = 0; i < 4; ++i) {
        // A ray and the plane of the same index must belong to the same corner; a change in the
        // order of one array alone breaks this.
        const vec3 along = camera.position + camera.cornerRays[i] * 100.0f;
        EXPECT_NEAR(project(along, camera.cornerPlanes[i]), 0.0f, 1e-3f) << i;
        const GCamera::plane& p = camera.cornerPlanes[i];
        EXPECT_GE(p.x * camera.forward.x + p.y * camera.forward.y + p.z * camera.forward.z, 0.0f) << i;
    }
}

TEST(CameraUpdate, LookingStraightDownHasNoSideVector) {
    GCamera camera = reference_camera();
    // Forward is now parallel to the z axis, which leaves no horizontal direction to choose as
    // side. The result is NaN, not a substitute axis, so code that uses side has to cope with it.
    camera.forward = {0, 0, -1};
    camera.Update(1920, 1080);
    EXPECT_TRUE(std::isnan(camera.side.x));
}

TEST(CameraUpdate, DegenerateCamerasSeeNoPoint) {
    struct Row {
        const char* what;
        float fieldOfView, nearDistance, farDistance;
        uint32_t width, height;
    };
    // With near equal to far a point would need a depth both above and below 100; with near 500
    // and far 100 the two ranges do not meet either.
    const Row cases[] = {
        {"no field of view", 0, 8, 1000, 1920, 1080},  {"zero screen width", 60, 8, 1000, 0, 1080},
        {"zero screen height", 60, 8, 1000, 1920, 0},  {"near equals far", 60, 100, 100, 1920, 1080},
        {"near beyond far", 60, 500, 100, 1920, 1080},
    };
    for (const Row& row : cases) {
        GCamera camera = reference_camera();
        camera.fieldOfView = row.fieldOfView;
        camera.nearDistance = row.nearDistance;
        camera.farDistance = row.farDistance;
        camera.Update(row.width, row.height);
        // The reference camera sees all three points, so a rejection comes from the degenerate
        // setting. Two of them have depth 100, exactly on the coinciding near and far planes.
        for (const vec3& p : {vec3{50, 0, 0}, vec3{300, 1, 1}, vec3{100, -20, 5}})
            EXPECT_FALSE(camera.IsPointVisible(p)) << row.what;
        // A selection has no far limit, so only the point at depth 50 is tried: it is nearer than
        // the near distance in both near/far rows.
        const GSelectionFrustum selection(camera, 1, -1, -1, 1);
        EXPECT_FALSE(selection.Contains({50, 0, 0})) << row.what;
    }
}

TEST(CameraVisibility, PointsAndSpheres) {
    const GCamera camera = reference_camera();
    struct Row {
        vec3 point;
        bool visible;
    };
    // Both limits are exclusive: depths 8 and 1000 are out. At depth 100 the view reaches 51.3
    // sideways and 28.9 up, so y = 60 and z = 40 miss while (-50, 27) fits.
    const Row cases[] = {
        {{100, 0, 0}, true},   {{8, 0, 0}, false},    {{8.001f, 0, 0}, true},
        {{1000, 0, 0}, false}, {{999, 0, 0}, true},   {{-50, 0, 0}, false},
        {{100, 60, 0}, false}, {{100, 0, 40}, false}, {{100, -50, 27}, true},
    };
    for (const Row& row : cases)
        EXPECT_EQ(camera.IsPointVisible(row.point), row.visible)
            << row.point.x << "," << row.point.y << "," << row.point.z;
    // The centre is 3 units behind the near plane, so the radius must exceed 3.
    EXPECT_TRUE(camera.IsSphereVisible({5, 0, 0}, 3.5f));
    EXPECT_FALSE(camera.IsSphereVisible({5, 0, 0}, 3.0f)) << "touching the near plane is outside";
    // The centre is 18.7 units past the side edge, which is 16.6 measured square to the slanted
    // plane, so a radius of 20 reaches in.
    EXPECT_TRUE(camera.IsSphereVisible({100, 70, 0}, 20.0f));
    EXPECT_FALSE(camera.IsSphereVisible({100, 200, 0}, 20.0f));
}

TEST(CameraVisibility, Boxes) {
    const GCamera camera = reference_camera();
    struct Row {
        const char* what;
        vec3 lo, hi;
        bool visible;
        // 0 is outside, 1 is partly inside or undecided, 2 is wholly inside.
        int classified;
    };
    // A box that holds the eye counts as visible even if it ends before the near plane, as the box
    // from 0 to 1 does. The range is half open: a minimum corner at the eye counts, a maximum
    // corner there does not.
    const Row cases[] = {
        {"wholly inside", {90, -5, -5}, {110, 5, 5}, true, 2},
        {"straddling the near plane", {0.5f, -1, -1}, {20, 1, 1}, true, 1},
        {"behind the eye", {-30, -5, -5}, {-10, 5, 5}, false, 0},
        {"beyond far", {1100, -5, -5}, {1200, 5, 5}, false, 0},
        {"huge box around the eye", {-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}, true, 1},
        {"minimum corner at the eye", {0, 0, 0}, {1, 1, 1}, true, 1},
        {"maximum corner at the eye", {-1, -1, -1}, {0, 0, 0}, false, 0},
    };
    for (const Row& row : cases) {
        // The sphere has to enclose the box, so its radius is half the diagonal: for the first row
        // sqrt(400 + 100 + 100) / 2 = 12.2.
        const vec3 centre = (row.lo + row.hi) * 0.5f;
        const float radius = stx::math::length(row.hi - row.lo) * 0.5f;
        EXPECT_EQ(camera.IsBoxVisible(row.lo, row.hi), row.visible) << row.what;
        EXPECT_EQ(camera.IsBoxVisibleWithSphere(row.lo, row.hi, centre, radius), row.visible) << row.what;
        EXPECT_EQ(camera.ClassifyBox(row.lo, row.hi, centre, radius), row.classified) << row.what;
        const vec3 corners[8] = {{row.lo.x, row.lo.y, row.lo.z}, {row.hi.x, row.lo.y, row.lo.z},
                                 {row.lo.x, row.hi.y, row.lo.z}, {row.hi.x, row.hi.y, row.lo.z},
                                 {row.lo.x, row.lo.y, row.hi.z}, {row.hi.x, row.lo.y, row.hi.z},
                                 {row.lo.x, row.hi.y, row.hi.z}, {row.hi.x, row.hi.y, row.hi.z}};
        // Hulls have no eye shortcut, so only boxes away from the eye answer alike.
        const bool holdsEye = row.lo.x <= 0 && row.hi.x > 0;
        // The box from 0 to 1 shows the difference: all its corners are nearer than 8, so the near
        // plane alone would reject it.
        if (!holdsEye) {
            EXPECT_EQ(camera.IsHullVisible8(corners), row.visible) << row.what;
        }
    }
}

TEST(CameraVisibility, BoxOutsideNearAnEdgeCountsAsVisible) {
    // Turned 45 degrees, an axis-aligned box just outside the corner of the near and -side planes
    // has a corner in front of each plane but no point inside both.
    GCamera camera = reference_camera();
    camera.forward = stx::math::normalize(vec3{1, 1, 0});
    camera.Update(1920, 1080);
    // Corner (7.656, 2.657) is inside the -side plane but only 7.29 deep, short of near. Corner
    // (9.456, 2.657) is 8.57 deep but 4.81 off axis, where the view ends at 4.40.
    const vec3 lo{7.656f, 0.857f, -1}, hi{9.456f, 2.657f, 1};
    const vec3 centre = (lo + hi) * 0.5f;
    const float radius = stx::math::length(hi - lo) * 0.5f;
    for (float fx : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        for (float fy : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
            EXPECT_FALSE(camera.IsPointVisible({lo.x + fx * (hi.x - lo.x), lo.y + fy * (hi.y - lo.y), 0}));
    // A box is rejected only when all its corners are behind one same plane, so this answer is a
    // harmless false positive. Visible therefore means "may be visible", and ClassifyBox must not
    // answer 2 here.
    EXPECT_TRUE(camera.IsBoxVisible(lo, hi));
    EXPECT_TRUE(camera.IsBoxVisibleWithSphere(lo, hi, centre, radius));
    EXPECT_EQ(camera.ClassifyBox(lo, hi, centre, radius), 1);
    const vec3 corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                             {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    EXPECT_TRUE(camera.IsHullVisible8(corners));
    // The first four corners are the face at z = -1, which already holds both deciding corners.
    EXPECT_TRUE(camera.IsHullVisible4(corners));
}

TEST(CameraVisibility, HullsHaveNoEyeShortcut) {
    const GCamera camera = reference_camera();
    const vec3 behind[6] = {{-1, -1, -1}, {-1, 1, -1}, {-2, 0, 0}, {-1, -1, 1}, {-1, 1, 1}, {-3, 0, 0}};
    EXPECT_FALSE(camera.IsHullVisible6(behind));
    // One corner in view is enough, though the other three are behind the eye.
    const vec3 mixed[4] = {{-1, 0, 0}, {100, 0, 0}, {-1, 1, 0}, {-1, 0, 1}};
    EXPECT_TRUE(camera.IsHullVisible4(mixed));
}

TEST(PlaneTests, CornersOnThePlaneCountAsInFront) {
    const GCamera::plane ground{0, 0, 1, 0};
    // Each corner adds 1 when in front or on the plane and subtracts 1 when behind, so the sum
    // runs from -8 to 8 and a box cut in half gives 0.
    EXPECT_EQ(BoxPlaneCornerCount(ground, {0, 0, 0}, {1, 1, 0}), 8);
    EXPECT_FALSE(IsBoxBehindPlane(ground, {0, 0, 0}, {1, 1, 0}));
    EXPECT_EQ(BoxPlaneCornerCount(ground, {0, 0, -2}, {1, 1, -1}), -8);
    EXPECT_TRUE(IsBoxBehindPlane(ground, {0, 0, -2}, {1, 1, -1}));
    EXPECT_EQ(BoxPlaneCornerCount(ground, {0, 0, -1}, {1, 1, 1}), 0);
    // Only the last point touches the plane. The test of eight sees it and fails; those of six and
    // four stop before it.
    const vec3 points[8] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1},
                            {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, 0}};
    EXPECT_FALSE(PointsBehindPlane8(ground, points));
    EXPECT_TRUE(PointsBehindPlane6(ground, points));
    EXPECT_TRUE(PointsBehindPlane4(ground, points));
}

TEST(SelectionFrustum, ContainsWhatTheRectangleShows) {
    const GCamera camera = reference_camera();
    // The whole screen (x from +1 to -1, y from -1 to +1) selects what the camera sees up to far.
    const GSelectionFrustum whole(camera, 1, -1, -1, 1);
    const GSelectionFrustum leftHalf(camera, 0, -1, -1, 1);
    struct Row {
        vec3 point;
        bool inWhole, inLeft;
    };
    // A point on the rectangle's edge is out, as (100, 0, 0) is for the left half. Nearer than
    // near is out too, but depth 5000 is selected although far is 1000.
    const Row cases[] = {
        {{100, -10, 0}, true, true}, {{100, 10, 0}, true, false},  {{100, 0, 0}, true, false},
        {{5, 0, 0}, false, false},   {{100, 0, 40}, false, false}, {{5000, -1, 0}, true, true},
    };
    for (const Row& row : cases) {
        EXPECT_EQ(whole.Contains(row.point), row.inWhole)
            << row.point.x << "," << row.point.y << "," << row.point.z;
        EXPECT_EQ(leftHalf.Contains(row.point), row.inLeft)
            << row.point.x << "," << row.point.y << "," << row.point.z;
    }
    EXPECT_EQ(whole.planes[4], camera.frustumPlanes[GCamera::Near]);
    expect_near(whole.rays[0], camera.cornerRays[0], 1e-6f, "r1 is c1 for the whole screen");
}

TEST(SelectionFrustum, DegenerateRectangleContainsNothing) {
    const GCamera camera = reference_camera();
    // Both x values are 0.5, so the rectangle has no area. At depth 100 that line lies at y =
    // 25.7, and the point at 27 is just beside it.
    const GSelectionFrustum line(camera, 0.5f, -1, 0.5f, 1);
    for (const vec3& p : {vec3{100, 0, 0}, vec3{100, -27, 0}, vec3{100, 27, 0}})
        EXPECT_FALSE(line.Contains(p));
}

} // namespace
