// The scene's view camera, cinematic camera and fly mode, the target's projection onto the coarse
// level surface, the per-step copy with the map's requests, and the audio listener that follows.
#include "audio/audio_device.h"
#include "map/g_map_view_state.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Vec3 = GFXCameraVec3;
// Each test sets up view state, runs an update and compares the outcome with values worked out by
// hand. UpdateCamera turns the target, angle, pitch and hover in cameraState into scene->camera,
// the ground directions and the audio listener, while InterpolateCamera fills the same camera from
// two track keys and UpdateFlyCamera from the camera's own position and forward vector. The
// ViewRequests tests need no scene: they copy one camera state into another and check what the
// map's view state hands in and gets back.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// With tolerance 0 this demands equal values. A NaN component fails at any tolerance, since no
// comparison with NaN holds.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A flat map of 4 x 4 sections of 512 units, so the upper bounds of 2048 are its far edges. grids
// is declared before scene because the constructor builds the scene from it.
struct CameraScene : ::testing::Test {
    CameraScene() : grids(4, 4), scene(grids.MakeScene()) {
        scene->cameraState.boundsMax = {2048.0f, 2048.0f};
    }
    void Update() { scene->UpdateCamera(800, 600); }

    TestSceneGrids grids;
    std::unique_ptr<GFXScene> scene;
};

// Keeps the audio state alive for one scope. The other camera tests run without it, so the camera
// updates must also work when no audio state was created.
struct AudioGuard {
    AudioGuard() { audio_state.create(); }
    ~AudioGuard() { audio_state.destroy(); }
};

TEST(CameraStateTest, StartsFromTheHoverShareOfTheSettings) {
    GFXViewSettings settings;
    const GFXCameraState state(settings);
    // The starting hover of 512 lies 212 units into a range of 2700 that begins at 300, so k is
    // about 0.0785. That gives a pitch of about 36.2 and a far plane of about 1078.5.
    const float k = (512.0f - 300.0f) / 2700.0f;
    EXPECT_FLOAT_EQ(state.pitch, (1 - k) * 35.0f + k * 50.0f);
    EXPECT_FLOAT_EQ(state.farPlane, (1 - k) * 1000.0f + k * 2000.0f);
    EXPECT_TRUE(std::isnan(state.lastTarget.x));

    // The track state does not blend by hover: it starts at the full zoomed-out far plane.
    const GFXCameraTrackState track(settings);
    EXPECT_FLOAT_EQ(track.farPlane, 2000.0f);
}

// With equal limits the hover share would divide by a range of zero. The share must come out as 0,
// not as NaN or infinity.
TEST(CameraStateTest, EqualHoverLimitsTakeTheZoomedInValues) {
    GFXViewSettings settings;
    settings.hoverMin = settings.hoverMax = 700.0f;
    const GFXCameraState state(settings);
    EXPECT_FLOAT_EQ(state.pitch, settings.zoomedInPitch);
    EXPECT_FLOAT_EQ(state.farPlane, settings.zoomedInFarPlane);
}

TEST_F(CameraScene, ProjectsTheTargetAlongTheViewOntoTheCornerLevels) {
    // A flat surface at level 0: the line from (700, 300, 50) going down at 45 degrees meets it 50 on.
    const Vec3 down = stx::math::normalize(Vec3{0.0f, -1.0f, -1.0f});
    ExpectNear(scene->ProjectViewTarget({700.0f, 300.0f, 50.0f}, down), {700.0f, 250.0f, 0.0f});
    // Both triangles of a section: a point of the upper one.
    ExpectNear(scene->ProjectViewTarget({400.0f, 450.0f, 50.0f}, down), {400.0f, 400.0f, 0.0f});
    // A horizontal line never meets the flat surface: the target comes back.
    ExpectNear(scene->ProjectViewTarget({700.0f, 300.0f, 50.0f}, {1.0f, 0.0f, 0.0f}),
               {700.0f, 300.0f, 50.0f});
}

TEST_F(CameraScene, ProjectionKeepsTheFirstHitAlongTheView) {
    // A ridge of level 600 along x = 1024: a line sinking slowly meets its near slope, runs under it
    // and comes out of its far slope; the near hit is the one taken.
    for (uint32_t j = 0; j <= 4; ++j)
        grids.corners[j * 5 + 2] = 600.0f;
    // The scene is made again so that it is built from the raised corners. It lacks the bounds the
    // fixture set, which does not matter here because the projection is called directly.
    scene = grids.MakeScene();
    const Vec3 dir = stx::math::normalize(Vec3{1.0f, 0.0f, -0.2f});
    // The near slope is 600 * (x - 512) / 512 and the line is 700 - 0.2 * x. They meet where 1300
    // = x * (0.2 + 600 / 512), at x of about 947.6 and height 510.5. The far slope would give
    // about 1131.8.
    const float x = 1300.0f / (1.0f + 0.2f + 600.0f / 512.0f - 1.0f);
    ExpectNear(scene->ProjectViewTarget({0.0f, 700.0f, 700.0f}, dir), {x, 700.0f, 700.0f - 0.2f * x}, 0.05f);
}

TEST_F(CameraScene, BuildsTheEyeBehindTheTargetAndClampsOnlyAfterAMove) {
    scene->cameraState.target = {1000.0f, 1000.0f, 0.0f};
    scene->cameraState.angle = 0.0f;
    scene->cameraState.pitch = 45.0f;
    scene->cameraState.hover = 100.0f;
    Update();
    const Vec3 forward = stx::math::normalize(Vec3{-1.0f, 0.0f, -1.0f});
    // Angle 0 looks toward -x and pitch 45 tilts the view halfway down. With a hover of 100 the
    // eye therefore stands near (1070.7, 1000, 70.7).
    ExpectNear(scene->camera.forward, forward);
    // The projection slides the target along the view onto level 0: it stays where it is.
    ExpectNear(scene->camera.position, scene->cameraState.target - forward * 100.0f);
    EXPECT_EQ(scene->camera.nearDistance, 8.0f);
    EXPECT_EQ(scene->camera.farDistance, scene->cameraState.farPlane);
    // lastTarget starts as NaN, which equals nothing, so the first update counts as a move. The
    // second finds the target unchanged.
    EXPECT_TRUE(scene->cameraState.moved);
    Update();
    EXPECT_FALSE(scene->cameraState.moved);

    // New bounds alone change nothing while the target stands still.
    scene->cameraState.boundsMax = {500.0f, 500.0f};
    Update();
    EXPECT_FLOAT_EQ(scene->cameraState.target.x, 1000.0f);
    // Moving x alone is enough to have both axes clamped: y was still 1000 and also drops to 500.
    scene->cameraState.target.x = 1200.0f;
    Update();
    EXPECT_FLOAT_EQ(scene->cameraState.target.x, 500.0f);
    EXPECT_FLOAT_EQ(scene->cameraState.target.y, 500.0f);
    EXPECT_TRUE(scene->cameraState.moved);
}

// The low bounds lie above the high ones, where std::clamp would be undefined. x = 500 is under
// the low bound 800 and stops there without being cut to 100; y = 2000 passes the low bound 900
// and is then cut to 100.
TEST_F(CameraScene, CrossedBoundsTestTheLowBoundFirst) {
    scene->cameraState.boundsMin = {800.0f, 900.0f};
    scene->cameraState.boundsMax = {100.0f, 100.0f};
    scene->cameraState.target = {500.0f, 2000.0f, 0.0f};
    scene->cameraState.pitch = 60.0f;
    Update();
    EXPECT_FLOAT_EQ(scene->cameraState.target.x, 800.0f);
    EXPECT_FLOAT_EQ(scene->cameraState.target.y, 100.0f);
    EXPECT_TRUE(std::isfinite(scene->camera.position.x));
}

TEST_F(CameraScene, ANaNTargetIsRefusedAndTheCameraKeepsItsPlace) {
    scene->cameraState.target = {600.0f, 700.0f, 0.0f};
    scene->cameraState.pitch = 50.0f;
    Update();
    const Vec3 eye = scene->camera.position;
    // One bad component is enough to bring back the whole last target. The eye must then match
    // exactly, because a NaN let through would spread to the position and to later updates.
    scene->cameraState.target.x = NaN;
    Update();
    ExpectNear(scene->cameraState.target, {600.0f, 700.0f, 0.0f});
    ExpectNear(scene->camera.position, eye, 0.0f);
    EXPECT_FALSE(scene->cameraState.moved);
}

TEST_F(CameraScene, PitchNinetyLooksStraightDown) {
    scene->cameraState.target = {600.0f, 700.0f, 0.0f};
    scene->cameraState.pitch = 90.0f;
    Update();
    ExpectNear(scene->camera.forward, {0.0f, 0.0f, -1.0f});
    const GCamera& c = scene->camera;
    // Looking straight down, forward is parallel to the world's up, so a cross product of the two
    // has no length and normalizing it would give NaN. The basis has to be built so that this case
    // stays finite.
    for (float v : {c.side.x, c.side.y, c.up.x, c.up.y, c.xRow.x, c.yRow.y})
        EXPECT_TRUE(std::isfinite(v));
    const auto& g = scene->cameraState.groundUp;
    // Forward has no ground part here, yet groundUp must still be a unit vector for whoever moves
    // along it.
    EXPECT_NEAR(g.x * g.x + g.y * g.y, 1.0f, 1e-4f);
}

TEST_F(CameraScene, GroundDirectionsFollowTheHeading) {
    scene->cameraState.target = {600.0f, 700.0f, 0.0f};
    scene->cameraState.angle = 0.0f;
    scene->cameraState.pitch = 45.0f;
    Update();
    // Looking toward -x: the screen's up runs along -x on the ground, its left along -y.
    EXPECT_NEAR(scene->cameraState.groundUp.x, -1.0f, 1e-5f);
    EXPECT_NEAR(scene->cameraState.groundUp.y, 0.0f, 1e-5f);
    EXPECT_NEAR(scene->cameraState.groundLeft.x, 0.0f, 1e-5f);
    // Only the axis is pinned down for groundLeft; the absolute value leaves its sign open.
    EXPECT_NEAR(std::abs(scene->cameraState.groundLeft.y), 1.0f, 1e-5f);
}

TEST_F(CameraScene, TheAudioListenerFollowsTheViewAndTheTrack) {
    AudioGuard audio;
    scene->cameraState.target = {600.0f, 700.0f, 0.0f};
    scene->cameraState.angle = 0.0f;
    scene->cameraState.pitch = 45.0f;
    Update();
    const Vec3 forward = scene->camera.forward;
    // In the normal view the listener sits 64 units from the target toward the eye, whatever the
    // hover. Here that is about (645.3, 700, 45.3).
    const Vec3 listener = scene->cameraState.target - forward * 64.0f;
    EXPECT_NEAR(Audio().cachedPosition[0], listener.x, 1e-3f);
    EXPECT_NEAR(Audio().cachedPosition[2], listener.z, 1e-3f);
    // The orientation holds six floats, forward first and then up, so index 0 is forward.x and
    // index 5 is up.z.
    EXPECT_FLOAT_EQ(Audio().cachedOrientation[0], forward.x);
    EXPECT_FLOAT_EQ(Audio().cachedOrientation[5], scene->camera.up.z);

    // Equal keys make the result independent of t. During a track the listener is at the eye
    // itself, without the 64 unit offset.
    scene->trackState.position0 = {10.0f, 20.0f, 30.0f};
    scene->trackState.position1 = {10.0f, 20.0f, 30.0f};
    scene->InterpolateCamera(0.5f, 800, 600);
    EXPECT_FLOAT_EQ(Audio().cachedPosition[1], 20.0f);
}

TEST_F(CameraScene, TheTrackShowsEachStepsKeysAtTheEnds) {
    GFXCameraTrackState& track = scene->trackState;
    track.position0 = {0.0f, 0.0f, 100.0f};
    track.position1 = {100.0f, 0.0f, 300.0f};
    track.direction0 = {1.0f, 0.0f, 0.0f};
    track.direction1 = {0.0f, 1.0f, 0.0f};
    track.fov0 = 40.0f;
    track.fov1 = 80.0f;
    track.farPlane = 1500.0f;
    struct Row {
        float t;
        Vec3 eye, forward;
        float fov;
    };
    // Halfway between the two directions a plain blend gives (0.5, 0.5, 0), which is too short.
    // Normalizing it gives sqrt(0.5) for both components.
    const float r = std::sqrt(0.5f);
    for (const Row& row :
         {Row{0.0f, {0, 0, 100}, {1, 0, 0}, 40.0f}, Row{1.0f, {100, 0, 300}, {0, 1, 0}, 80.0f},
          Row{0.5f, {50, 0, 200}, {r, r, 0}, 60.0f}}) {
        scene->InterpolateCamera(row.t, 800, 600);
        ExpectNear(scene->camera.position, row.eye);
        ExpectNear(scene->camera.forward, row.forward);
        EXPECT_FLOAT_EQ(scene->camera.fieldOfView, row.fov);
        EXPECT_EQ(scene->camera.farDistance, 1500.0f);
    }
}

TEST_F(CameraScene, FlyModeTurnsTheForwardVectorAboutTheAxis) {
    scene->camera.forward = {1.0f, 0.0f, 0.0f};
    // acos(-1) is pi, so this is a quarter turn. It follows the right-hand rule: about z it takes
    // +x to +y, and the next one about x takes +y to +z.
    scene->FlyModeRotate(std::acos(-1.0f) / 2.0f, {0.0f, 0.0f, 1.0f});
    ExpectNear(scene->camera.forward, {0.0f, 1.0f, 0.0f}, 1e-5f);
    scene->FlyModeRotate(std::acos(-1.0f) / 2.0f, {1.0f, 0.0f, 0.0f});
    ExpectNear(scene->camera.forward, {0.0f, 0.0f, 1.0f}, 1e-5f);

    scene->camera.forward = stx::math::normalize(Vec3{1.0f, 1.0f, -1.0f});
    scene->camera.position = {5.0f, 6.0f, 7.0f};
    scene->cameraState.farPlane = 1234.0f;
    // The fly update keeps the position as set and takes only the far plane from cameraState, so
    // target, hover and pitch have no say in where the eye is.
    scene->UpdateFlyCamera(800, 600);
    EXPECT_EQ(scene->camera.farDistance, 1234.0f);
    EXPECT_EQ(scene->camera.nearDistance, 8.0f);
    ExpectNear(scene->camera.position, {5.0f, 6.0f, 7.0f}, 0.0f);
}

struct ViewRequests : ::testing::Test {
    ViewRequests() {
        map.boundsMinX = 10.0f;
        map.boundsMinY = 20.0f;
        map.boundsMaxX = 900.0f;
        map.boundsMaxY = 800.0f;
        // All request flags start cleared, so a test raises just the ones it means to try.
        map.targetChanged = map.hoverChanged = map.angleChanged = map.pitchChanged = 0;
        other.target = {300.0f, 400.0f, 5.0f};
        other.hover = 700.0f;
        other.angle = 30.0f;
        other.pitch = 40.0f;
    }
    GMapViewState map;
    GFXCameraState other{GFXViewSettings{}};
    GFXCameraState state{GFXViewSettings{}};
};

TEST_F(ViewRequests, AStepWithoutRequestsCarriesTheViewAndReportsIt) {
    // Bounds come from the map with no flag needed. Target, hover, angle and pitch come from the
    // other state and are then written back to the map, so that it shows the view in use.
    state.SyncFrom(map, other);
    ExpectNear(state.target, other.target, 0.0f);
    EXPECT_EQ(state.hover, 700.0f);
    EXPECT_EQ(state.boundsMin.x, 10.0f);
    EXPECT_EQ(state.boundsMax.y, 800.0f);
    EXPECT_EQ(map.targetX, 300.0f);
    EXPECT_EQ(map.targetY, 400.0f);
    EXPECT_EQ(map.hover, 700.0f);
    EXPECT_EQ(map.angle, 30.0f);
    EXPECT_EQ(map.pitch, 40.0f);
}

TEST_F(ViewRequests, RequestsApplyOnceAndNaNIsRefused) {
    map.targetChanged = map.hoverChanged = map.angleChanged = map.pitchChanged = 1;
    map.targetX = 50.0f;
    map.targetY = 60.0f;
    map.hover = 900.0f;
    // A refused value falls back to the other state's 30. Its flag is still cleared and the map's
    // NaN overwritten, so the bad request is not met again at the next step.
    map.angle = NaN;
    map.pitch = 70.0f;
    state.SyncFrom(map, other);
    EXPECT_EQ(state.target.x, 50.0f);
    EXPECT_EQ(state.target.y, 60.0f);
    EXPECT_EQ(state.hover, 900.0f);
    EXPECT_EQ(state.angle, 30.0f);
    EXPECT_EQ(state.pitch, 70.0f);
    EXPECT_FALSE(map.targetChanged || map.hoverChanged || map.angleChanged || map.pitchChanged);
    EXPECT_EQ(map.angle, 30.0f);

    map.targetChanged = 1;
    // The target is accepted or refused as a pair: the valid y of 1 is dropped along with the NaN
    // x, and both come from the previous state.
    map.targetX = NaN;
    map.targetY = 1.0f;
    GFXCameraState next{GFXViewSettings{}};
    next.SyncFrom(map, state);
    EXPECT_EQ(next.target.x, 50.0f);
    EXPECT_EQ(next.target.y, 60.0f);
    EXPECT_EQ(map.targetX, 50.0f);
}

} // namespace
