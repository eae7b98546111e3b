// The reflection view volume and the sun shadow projector against numbers worked by hand.
#include "render/gfx_reflection_volume.h"
#include "render/gfx_shadow_projector.h"
#include "stx/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The eye at (0, 0, 100) over a 100 x 100 water rectangle centred under it at height 0, looking down.
GFXReflectionVolume OnePieceVolume() {
    GFXReflectionVolume volume({0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, -1.0f}, 1.0f);
    volume.AddWaterPiece(-50.0f, -50.0f, 50.0f, 50.0f, 0.0f);
    volume.Finish();
    return volume;
}

TEST(ReflectionVolume, PlanesPassThroughTheMirroredEyeFacingInwards) {
    const GFXReflectionVolume volume = OnePieceVolume();
    EXPECT_EQ(volume.Eye()[2], -100.0f);
    // The edge at y = -50: the normal of (-50, -50, 100) x (50, -50, 100) = (0, 10000, 5000) normalised,
    // d = -(n . (0, 0, -100)) = 44.7214.
    const GFXReflectionVolume::Plane& edge = volume.Pieces()[0][0];
    EXPECT_NEAR(edge[0], 0.0f, 1e-6f);
    EXPECT_NEAR(edge[1], 0.894427f, 1e-5f);
    EXPECT_NEAR(edge[2], 0.447214f, 1e-5f);
    EXPECT_NEAR(edge[3], 44.7214f, 1e-3f);
    // The reflected view looks up: the near plane is z = -99.
    EXPECT_EQ(volume.NearPlane(), (GFXReflectionVolume::Plane{0.0f, 0.0f, 1.0f, 99.0f}));
}

TEST(ReflectionVolume, SpheresAboveTheWaterInsideAPyramidAreSeen) {
    const GFXReflectionVolume volume = OnePieceVolume();
    EXPECT_TRUE(volume.IsSphereVisible({0.0f, 0.0f, 50.0f}, 1.0f));
    // At x = 200 the plane x = 50 gives -178.885 + 22.361 + 44.721 = -111.8, below -1.
    EXPECT_FALSE(volume.IsSphereVisible({200.0f, 0.0f, 50.0f}, 1.0f));
    // The pyramid widens to 75 at height 50: a sphere at x = 74 is in, one at x = 80 is out.
    EXPECT_TRUE(volume.IsSphereVisible({74.0f, 0.0f, 50.0f}, 0.5f));
    EXPECT_FALSE(volume.IsSphereVisible({80.0f, 0.0f, 50.0f}, 0.5f));
    // The top at the water height is not above it.
    EXPECT_FALSE(volume.IsSphereVisible({0.0f, 0.0f, -1.0f}, 1.0f));
    EXPECT_TRUE(volume.IsSphereVisible({0.0f, 0.0f, -1.0f}, 1.01f));
}

TEST(ReflectionVolume, BoxesAndHullsFollowTheSameOrderOfTests) {
    const GFXReflectionVolume volume = OnePieceVolume();
    EXPECT_TRUE(volume.IsBoxVisibleCoarse({-5, -5, 10}, {5, 5, 20}));
    EXPECT_TRUE(volume.IsBoxVisible({-5, -5, 10}, {5, 5, 20}, {0, 0, 15}, 9.0f));
    EXPECT_FALSE(volume.IsBoxVisibleCoarse({190, -5, 10}, {210, 5, 20}));
    EXPECT_FALSE(volume.IsBoxVisible({190, -5, 10}, {210, 5, 20}, {200, 0, 15}, 15.0f));
    // A box holding the mirrored eye but not reaching above the water is still rejected.
    EXPECT_FALSE(volume.IsBoxVisibleCoarse({-5, -5, -150}, {5, 5, 0}));
    // Above the water and holding the eye: accepted at once.
    EXPECT_TRUE(volume.IsBoxVisibleCoarse({-5, -5, -150}, {5, 5, 1}));
    EXPECT_TRUE(GFXReflectionVolume::IsBoxBehindPlane({0, 0, 1, 0}, {0, 0, -3}, {1, 1, -1}));
    EXPECT_FALSE(GFXReflectionVolume::IsBoxBehindPlane({0, 0, 1, 0}, {0, 0, -3}, {1, 1, 0}));

    const GFXVec3 quad[4] = {{-5, -5, 10}, {5, -5, 10}, {5, 5, 10}, {-5, 5, 10}};
    EXPECT_TRUE(volume.IsHullVisible4(quad));
    const GFXVec3 far[4] = {{195, -5, 10}, {205, -5, 10}, {205, 5, 10}, {195, 5, 10}};
    EXPECT_FALSE(volume.IsHullVisible4(far));
    const GFXVec3 below[8] = {{-5, -5, -10}, {5, -5, -10}, {5, 5, -10}, {-5, 5, -10},
                              {-5, -5, 0},   {5, -5, 0},   {5, 5, 0},   {-5, 5, 0}};
    EXPECT_FALSE(volume.IsHullVisible8(below));
}

TEST(ReflectionVolume, PiecesAtTwoHeightsMirrorTheEyeAboutTheirMean) {
    GFXReflectionVolume volume({0.0f, 0.0f, 100.0f}, {1.0f, 0.0f, 0.0f}, 1.0f);
    volume.AddWaterPiece(0, 0, 512, 512, 10.0f);
    volume.AddWaterPiece(512, 0, 1024, 512, 20.0f);
    volume.Finish();
    EXPECT_EQ(volume.WaterHeight(), 15.0f);
    EXPECT_EQ(volume.Eye()[2], -70.0f);
    // Each piece keeps its own mirrored eye: the plane of the first passes through (0, 0, -80).
    const GFXReflectionVolume::Plane& edge = volume.Pieces()[0][0];
    EXPECT_NEAR(edge[2] * -80.0f + edge[3], 0.0f, 1e-3f);
    const GFXReflectionVolume::Plane& other = volume.Pieces()[1][0];
    EXPECT_NEAR(other[2] * -60.0f + other[3], 0.0f, 1e-3f);
}

TEST(ReflectionVolume, DegenerateAndEmptyInputStaysHarmless) {
    GFXReflectionVolume empty({0, 0, 100}, {0, 0, -1}, 1.0f);
    empty.Finish();
    EXPECT_FALSE(empty.Finished());
    EXPECT_EQ(empty.Eye()[2], 100.0f);

    // A rectangle of no area directly under the eye: no plane becomes not-a-number.
    GFXReflectionVolume point({0, 0, 100}, {0, 0, -1}, 1.0f);
    point.AddWaterPiece(0, 0, 0, 0, 0);
    point.Finish();
    for (const GFXReflectionVolume::Plane& plane : point.Pieces()[0])
        for (float value : plane)
            EXPECT_FALSE(std::isnan(value));
}

// Straight down, with a camera looking down from (0, 0, 100), corner rays (+-1, +-1, -1), near 10, far
// 100: the corners are (+-10, +-10, 90) and (+-100, +-100, 0).
class ShadowProjector : public ::testing::Test {
protected:
    void SetUp() override {
        projector.SetSun(0.0f, 90.0f, 0.5f, 2000.0f);
        camera.position = {0.0f, 0.0f, 100.0f};
        camera.forward = {0.0f, 0.0f, -1.0f};
        camera.up = {0.0f, 1.0f, 0.0f};
        camera.nearDistance = 10.0f;
        camera.farDistance = 100.0f;
        camera.cornerRays[0] = {-1.0f, 1.0f, -1.0f};
        camera.cornerRays[1] = {1.0f, 1.0f, -1.0f};
        camera.cornerRays[2] = {-1.0f, -1.0f, -1.0f};
        camera.cornerRays[3] = {1.0f, -1.0f, -1.0f};
    }

    GFXShadowProjector projector;
    GCamera camera{};
};

TEST_F(ShadowProjector, TheSunStraightDownGivesTheWorkedAxes) {
    EXPECT_NEAR(projector.lightAxis[2], -1.0f, 1e-6f);
    EXPECT_NEAR(projector.upAxis[0], 1.0f, 1e-6f);
    EXPECT_NEAR(projector.sideAxis[1], 1.0f, 1e-6f);
    GFXShadowProjector nan;
    nan.SetSun(0.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 2000.0f);
    EXPECT_NEAR(nan.lightAxis[2], -1.0f, 1e-6f);
}

TEST_F(ShadowProjector, FitGivesTheWorkedRows) {
    projector.Fit(camera, -1000.0f, 1000.0f);
    // u = y and v = x span -100 .. 100; w = -z spans -90 .. 0, padded by 32: 154.
    const auto& t = projector.textureRows;
    EXPECT_NEAR(t[0][1], 0.005f, 1e-7f);
    EXPECT_NEAR(t[0][3], 0.5f, 1e-6f);
    EXPECT_NEAR(t[1][0], 0.005f, 1e-7f);
    EXPECT_NEAR(t[2][2], -1.0f / 154.0f, 1e-7f);
    EXPECT_NEAR(t[2][3], 122.0f / 154.0f, 1e-6f);
    EXPECT_NEAR(projector.clipRows[0][1], 0.01f, 1e-7f);
    EXPECT_NEAR(projector.clipRows[0][3], 0.0f, 1e-6f);
    EXPECT_NEAR(projector.clipRows[1][0], -0.01f, 1e-7f);
    EXPECT_NEAR(projector.clipRows[1][3], 0.0f, 1e-6f);
    EXPECT_NEAR(projector.inverseExtents[2], 1.0f / 154.0f, 1e-7f);
}

TEST_F(ShadowProjector, FitClampsCornersIntoTheHeightRangeAndTheDistanceLimit) {
    // The far corners move along their rays from z 0 up to 20: (+-80, +-80, 20).
    projector.Fit(camera, 20.0f, 1000.0f);
    EXPECT_NEAR(projector.inverseExtents[0], 1.0f / 160.0f, 1e-7f);
    EXPECT_NEAR(projector.inverseExtents[2], 1.0f / 134.0f, 1e-7f);
    // A shadow distance of 50 cuts the far corners to (+-50, +-50, 50).
    projector.distanceLimit = 50.0f;
    projector.Fit(camera, -1000.0f, 1000.0f);
    EXPECT_NEAR(projector.inverseExtents[0], 1.0f / 100.0f, 1e-7f);
    // An empty height range stays finite.
    projector.Fit(camera, 50.0f, 10.0f);
    for (const auto& row : projector.textureRows)
        for (float value : row)
            EXPECT_TRUE(std::isfinite(value));
}

TEST_F(ShadowProjector, SphereAndCornerTestsUseTheTextureRows) {
    projector.Fit(camera, -1000.0f, 1000.0f);
    // t0 = 130 / 200 + 0.5 = 1.15: a radius of 40 (0.2) still reaches inside, 20 (0.1) does not.
    EXPECT_TRUE(projector.IsSphereVisible({0.0f, 130.0f, 0.0f}, 40.0f));
    EXPECT_FALSE(projector.IsSphereVisible({0.0f, 130.0f, 0.0f}, 20.0f));
    // Between the sun and the fitted range (t2 < 0) the corners pass, the sphere decides.
    const GFXVec3 boxMin{-10, -10, 130}, boxMax{10, 10, 140};
    GFXVec3 corners[8];
    for (int c = 0; c < 8; ++c)
        corners[c] = {c & 1 ? boxMax[0] : boxMin[0], c & 2 ? boxMax[1] : boxMin[1],
                      c & 4 ? boxMax[2] : boxMin[2]};
    EXPECT_TRUE(projector.AreCornersInside(8, corners));
    EXPECT_FALSE(projector.IsBoxVisible(boxMin, boxMax, {0, 0, 135}, 5.0f));
    EXPECT_TRUE(projector.IsBoxVisible(boxMin, boxMax, {0, 0, 135}, 20.0f));
    // Beyond the far side in depth (below the ground range) the corners fail.
    const GFXVec3 deep[2] = {{0, 0, -40}, {5, 5, -50}};
    EXPECT_FALSE(projector.AreCornersInside(2, deep));
}

} // namespace
