// The scene's synchronisation from its map after every step, and the local player's selection
// published into the scene just written.
#include "core/engine_globals.h"
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_scene_renderer.h"
#include "render/gfx_scene_sync.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test prepares the scene with index 1 (drawn so far), the map or the source, calls Sync to
// write the scene with index 0, and reads the result through Next. The fixture does not swap the
// two, so a repeated Sync writes scene 0 from scene 1 again. Values left in scene 0 by an earlier
// Sync therefore persist unless the step overwrites them, and some tests seed it on purpose to
// prove that it does.
class SceneSync : public ::testing::Test {
protected:
    void SetUp() override {
        LoadEngineGlobals();
        GMapContext context;
        context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
        map = std::make_unique<GAIMap>(context, 0, "Test", 64, 64);
        // Requests the map made at creation are taken by a first step.
        Sync();
    }
    // The map goes first because it and its scenes hold uses of textures. The texture manager is
    // emptied next, and the globals loaded before the map was made are unloaded last.
    void TearDown() override {
        map.reset();
        Raster().textureManager.DeleteAll();
        UnloadEngineGlobals();
    }
    GFXScene& Drawn() { return MapScene(*map, 1); }
    GFXScene& Next() { return MapScene(*map, 0); }
    // The scene to write comes first and the scene to read second; both are plain scene
    // references, so the compiler would accept them the wrong way round.
    void Sync() { SyncSceneFromMap(Next(), Drawn(), *map, source); }

    test::ScopedTempFolder folder;
    std::unique_ptr<GAIMap> map;
    GFXSceneSyncSource source;
};

TEST_F(SceneSync, AStepWithoutRequestsCarriesTheViewAndWhatFramesChanged) {
    GFXScene& drawn = Drawn();
    drawn.cameraState.target = {700.0f, 800.0f, 3.0f};
    drawn.cameraState.hover = 650.0f;
    drawn.camera.position = {1.0f, 2.0f, 3.0f};
    drawn.camera.xRow = {4.0f, 5.0f, 6.0f, 7.0f};
    // The fly flag is the scenario's, not carried from the scene drawn so far.
    source.flyMode = true;
    // Highlight 42 exists just in the drawn scene and 7 just in the one about to be written.
    // Afterwards 42 alone is left, so the step replaces the written scene's highlights instead of
    // merging the two sets.
    drawn.GetHighlight(42).timer = 0.5f;
    Next().GetHighlight(7);
    Sync();
    GFXScene& next = Next();
    EXPECT_EQ(next.cameraState.target.x, 700.0f);
    EXPECT_EQ(next.cameraState.hover, 650.0f);
    EXPECT_EQ(next.camera.position, drawn.camera.position);
    EXPECT_EQ(next.camera.xRow, drawn.camera.xRow);
    EXPECT_EQ(next.flyMode, 1);
    ASSERT_EQ(next.highlights.size(), 1u);
    EXPECT_EQ(next.highlights.at(42).timer, 0.5f);
    // The map's block now reports the view as it stands.
    EXPECT_EQ(map->ViewState.targetX, 700.0f);
    EXPECT_EQ(map->ViewState.targetY, 800.0f);
    EXPECT_EQ(map->ViewState.hover, 650.0f);
    // The bounds travel the other way from the target and hover: the scene takes them from the
    // map's view block.
    EXPECT_EQ(next.cameraState.boundsMax.x, map->ViewState.boundsMaxX);
}

TEST_F(SceneSync, ViewRequestsAreAppliedOnce) {
    // CentreOn leaves a request behind. The step copies 300 into the scene and clears
    // targetChanged, which is what stops the request from being applied again.
    map->ViewState.CentreOn(300.0f, 400.0f);
    Sync();
    EXPECT_EQ(Next().cameraState.target.x, 300.0f);
    EXPECT_EQ(map->ViewState.targetChanged, 0);
    // The frame moves the view; the next step keeps the move, as nobody asked again.
    Next().cameraState.target.x = 900.0f;
    // The roles are swapped here as in a real next step: scene 0, moved to 900 by the frame, is
    // read and scene 1 is written. A request still pending would pull the target back to 300.
    SyncSceneFromMap(Drawn(), Next(), *map, source);
    EXPECT_EQ(Drawn().cameraState.target.x, 900.0f);
}

TEST_F(SceneSync, FogOfWarIsOffDuringACinematic) {
    struct Case {
        bool fogOfWar, cinematic;
        uint8_t on;
    };
    // Fog is on just for the first case, with the setting on and no cinematic. The cinematic flag
    // itself is passed through unchanged.
    for (const Case& c : {Case{true, false, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
        source.fogOfWar = c.fogOfWar;
        source.cinematic = c.cinematic;
        Sync();
        EXPECT_EQ(Next().fogOfWarOn, c.on);
        EXPECT_EQ(Next().cinematic, c.cinematic);
    }
}

TEST_F(SceneSync, PlayersAndMapLightingAreCopied) {
    source.players[2].seen = true;
    source.players[5].seen = true;
    // Source colours have three components and the scene's have four; the step fills the fourth
    // with 1.
    source.players[3].colour = {0.1f, 0.2f, 0.3f};
    source.players[3].minimapColour = {0.4f, 0.5f, 0.6f};
    source.players[3].showOnMinimap = true;
    source.stepCount = 17;
    source.paused = true;
    map->SunColor = {0.2f, 0.3f, 0.4f};
    // An angle of 90 at pitch 0 lays the sun in the ground plane along y, so the y component of
    // its direction is 1, within the rounding of the trigonometry.
    map->SunAngle = 90.0f;
    map->SunPitch = 0.0f;
    map->HDRBloomScale = 0.8f;
    map->Sky.SkyCloudSpeed = 3.0f;
    map->MaxFarPlane = 4321.0f;
    map->SplatterPalette[3].Texture.Take("Art\\Terrain\\Grass");
    map->SplatterPalette[3].Stretch = 12.0f;
    // The fixture's first Sync has already written this scene, so the flag is cleared to make sure
    // that the 1 checked below comes from the next step.
    Next().minimapRedraw = 0;
    Sync();
    GFXScene& next = Next();
    EXPECT_EQ(next.playerVision, (std::array<uint8_t, 9>{0, 0, 1, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(next.playerColours[3], (GFXVec4{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(next.playerMinimapColours[3], (GFXVec4{0.4f, 0.5f, 0.6f, 1.0f}));
    EXPECT_EQ(next.playerShowOnMinimap[3], 1);
    EXPECT_EQ(next.stepCount, 17u);
    EXPECT_EQ(next.paused, 1);
    EXPECT_EQ(next.minimapRedraw, 1);
    EXPECT_EQ(next.sunColour, (GFXVec3{0.2f, 0.3f, 0.4f}));
    EXPECT_NEAR(next.sunDirection[1], 1.0f, 1e-5f);
    EXPECT_EQ(next.hdrSettings.values[3], 0.8f);
    EXPECT_EQ(next.sky.SkyCloudSpeed, 3.0f);
    EXPECT_EQ(next.trackState.farPlane, 4321.0f);
    GTexture* grass = map->SplatterPalette[3].Texture.Get();
    // The pointers are compared: the scene shares the map's texture object and does not load one
    // of its own.
    EXPECT_EQ(next.splatterTextures[3].texture.Get(), grass);
    EXPECT_EQ(next.splatterTextures[3].scale, 12.0f);
    // The map's use, and the scene's; a second step takes no further use.
    EXPECT_EQ(grass->useCount, 2u);
    Sync();
    EXPECT_EQ(grass->useCount, 2u);
}

TEST_F(SceneSync, TheLocalPlayersFlaresAreListedByTextureInTheMapsOrder) {
    auto flare = [](int32_t player, float x, const std::string& texture) {
        GMinimapFlare record;
        record.player = player;
        record.x = x;
        record.texture.Take(texture);
        return record;
    };
    source.localPlayer = 1;
    // With player 1 local, red gets the flares at 10 and 30 and blue gets the one at 20, while the
    // flare at 40 belongs to player 2 and is dropped. Red comes first because flare "a" is the
    // first one met, although blue sorts before it by name.
    map->MinimapMarks().SetMinimapFlare("a", flare(1, 10.0f, "flares/red"));
    map->MinimapMarks().SetMinimapFlare("b", flare(1, 20.0f, "flares/blue"));
    map->MinimapMarks().SetMinimapFlare("c", flare(1, 30.0f, "flares/red"));
    map->MinimapMarks().SetMinimapFlare("d", flare(2, 40.0f, "flares/red"));
    map->MinimapMarks().AddTimedRevealer(1, 5.0f, 6.0f, 7.0f, 2.0f);
    // A revealer of another player, which must not reach the scene; the one above belongs to the
    // local player and does.
    map->MinimapMarks().AddTimedRevealer(3, 5.0f, 6.0f, 7.0f, 2.0f);
    Sync();
    const auto& lists = Next().minimapFlares;
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].texture.Get(), map->MinimapMarks().MinimapFlares().at("a").texture.Get());
    ASSERT_EQ(lists[0].flares.size(), 2u);
    EXPECT_EQ(lists[0].flares[0].x, 10.0f);
    EXPECT_EQ(lists[0].flares[1].x, 30.0f);
    EXPECT_EQ(lists[1].flares.size(), 1u);
    ASSERT_EQ(Next().revealers.size(), 1u);
    EXPECT_EQ(Next().revealers[0].player, 1);
}

TEST_F(SceneSync, TheRendererSynchronisesTheWrittenSceneFromTheDrawnOne) {
    GFXSceneRenderer renderer;
    Drawn().cameraState.target.x = 555.0f;
    Drawn().GetHighlight(3);
    // The number beside the map is the index of the scene to write. The renderer reads the other
    // one, so the values set in scene 1 turn up in scene 0.
    renderer.SyncFromMap({map.get(), 0}, nullptr);
    EXPECT_EQ(Next().cameraState.target.x, 555.0f);
    EXPECT_EQ(Next().highlights.count(3), 1u);
}

TEST_F(SceneSync, TheSelectionIsPublishedIntoTheWrittenScene) {
    GFXScene& scene = Next();
    // Entries 99 and 98 stand for what an earlier selection left in the scene. Publishing has to
    // clear both, or flags of objects no longer selected would stay.
    scene.rallyFlags.entries[99] = {};
    AddOrderFlagSample(scene.orderFlags, 98, 0.0f, 0.0f, 0);
    GSelectionHighlights highlights;
    highlights.owner = 4;
    // The two samples under key 7 merge into one entry: sumX is 100 + 200 = 300, count is 2, and
    // one moving sample is enough to set moving. Key 8 has a single sample that stands still, so
    // its flag stays 0.
    highlights.orderFlags = {
        {7, 100.0f, 100.0f, 0, false}, {7, 200.0f, 300.0f, 1, true}, {8, 5.0f, 5.0f, 0, false}};
    GFXSceneRenderer renderer;
    renderer.PublishSelection({map.get(), 0}, highlights);
    EXPECT_TRUE(scene.rallyFlags.entries.empty());
    EXPECT_EQ(scene.rallyFlags.ownerPlayer, 4u);
    EXPECT_EQ(scene.orderFlags.ownerPlayer, 4u);
    ASSERT_EQ(scene.orderFlags.entries.size(), 2u);
    const GFXOrderFlagEntry& seven = scene.orderFlags.entries.at(7);
    EXPECT_EQ(seven.sumX, 300.0f);
    EXPECT_EQ(seven.count, 2u);
    EXPECT_EQ(seven.moving, 1);
    EXPECT_EQ(scene.orderFlags.entries.at(8).moving, 0);
}

TEST_F(SceneSync, TheHDRResetOfANewMapIsTakenOnce) {
    GAIMap fresh({}, 1, "Fresh", 32, 32);
    EXPECT_EQ(fresh.SceneRefreshPending, 1);
    SyncSceneFromMap(MapScene(fresh, 0), MapScene(fresh, 1), fresh, source);
    EXPECT_EQ(MapScene(fresh, 0).hdrReset, 1);
    EXPECT_EQ(fresh.SceneRefreshPending, 0);
    // Scene 1 is now written from scene 0, whose hdrReset is still 1. The 0 expected below shows
    // that the flag comes from the map's pending mark, cleared by the first step, and is not
    // carried over between scenes.
    SyncSceneFromMap(MapScene(fresh, 1), MapScene(fresh, 0), fresh, source);
    EXPECT_EQ(MapScene(fresh, 1).hdrReset, 0);
}

TEST_F(SceneSync, TheShadowProjectorTakesTheSunSoftenedNearTheHorizon) {
    map->ShadowIntensity = 0.25f;
    map->MaxShadowDistance = 1500.0f;
    map->SunAngle = 0.0f;
    // Pitch 90 puts the sun overhead, so the light runs down z. The side axis is checked without
    // its sign, as either direction along y is accepted here.
    map->SunPitch = 90.0f;
    Sync();
    const GFXShadowProjector& straightDown = Next().shadowProjector;
    EXPECT_EQ(straightDown.strength, 0.25f);
    EXPECT_EQ(straightDown.distanceLimit, 1500.0f);
    EXPECT_NEAR(straightDown.lightAxis[2], -1.0f, 1e-6f);
    EXPECT_NEAR(straightDown.upAxis[0], 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(straightDown.sideAxis[1]), 1.0f, 1e-6f);

    const struct {
        float pitch;
        float elevationDegrees;
    } cases[] = {{0.0f, 15.95f}, {-30.0f, 15.95f}, {20.0f, 20.0f}, {45.0f, 45.0f}, {180.0f, 164.05f}};
    // The elevation is kept at least 15.95 degrees above either horizon: 0 and -30 both give
    // 15.95, 20 and 45 pass unchanged, and 180 becomes 180 - 15.95 = 164.05.
    for (const auto& c : cases) {
        map->SunPitch = c.pitch;
        Sync();
        const float elevation = std::asin(-Next().shadowProjector.lightAxis[2]) / 0.017453292f;
        // The arcsine cannot exceed 90 degrees, so it returns 15.95 for 164.05 as well. The sign
        // of the light's x tells the sides apart: a positive x means that the sun has passed the
        // zenith, and the angle is taken from 180.
        const float measured = Next().shadowProjector.lightAxis[0] > 0.0f ? 180.0f - elevation : elevation;
        EXPECT_NEAR(measured, c.elevationDegrees, 0.01f) << c.pitch;
    }
}

TEST_F(SceneSync, TheCinematicTrackAndFadeLevelsComeFromTheMap) {
    GCameraView view;
    view.position = {10.0f, 20.0f, 30.0f};
    view.direction = {0.0f, 1.0f, 0.0f};
    view.fieldOfView = 40.0f;
    // With a single key the track has nowhere to move to, so both ends of the step's camera
    // movement equal this view.
    map->Cinematic.track.SetKey(view);
    map->Cinematic.fadeColour = {0.5f, 0.25f, 0.0f};
    // The scene gets the fade level at both ends of the step: 1 / 4 = 0.25 for the counter as it
    // stands, and 2 / 4 = 0.5 for one step later.
    map->Cinematic.fadeDuration = 4;
    map->Cinematic.fadeCounter = 1;
    map->MaxFarPlane = 5000.0f;
    Sync();
    const GFXCameraTrackState& track = Next().trackState;
    EXPECT_EQ(track.position0, (GFXCameraVec3{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(track.position1, track.position0);
    EXPECT_EQ(track.direction1, (GFXCameraVec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(track.fov0, 40.0f);
    EXPECT_EQ(track.farPlane, 5000.0f);
    EXPECT_EQ(track.fadeColour, (GFXCameraVec3{0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(track.fade0, 0.25f);
    EXPECT_EQ(track.fade1, 0.5f);
    // Blacked out, both steps are fully covered whatever the counters say.
    map->Cinematic.faded = true;
    // A duration of 0 leaves nothing to divide by, so the two levels of 1 have to come from the
    // faded flag.
    map->Cinematic.fadeDuration = 0;
    Sync();
    EXPECT_EQ(Next().trackState.fade0, 1.0f);
    EXPECT_EQ(Next().trackState.fade1, 1.0f);
}

TEST_F(SceneSync, SinkingOffsetsSpreadEachRunningHoverChangeOverItsSteps) {
    // The change is divided by its number of steps, four for each unit of duration. From 10 to 4
    // over 2.0 is -6 in 8 steps, or -0.75 a step; from 0 to 1 over 0.25 is done in a single step
    // of 1.
    map->ObjectQueues().AddHoverModifier(12, 10.0f, 4.0f, 2.0f);
    map->ObjectQueues().AddHoverModifier(15, 0.0f, 1.0f, 0.25f);
    // A value other than 0, so that the check below proves the step resets it.
    Next().sinkOffsets.scale = 0.5f;
    Sync();
    const GFXSinkOffsets& sinks = Next().sinkOffsets;
    EXPECT_EQ(sinks.scale, 0.0f);
    ASSERT_EQ(sinks.perStep.size(), 2u);
    EXPECT_EQ(sinks.perStep.at(12), -6.0f / 8.0f);
    EXPECT_EQ(sinks.perStep.at(15), 1.0f);
    EXPECT_EQ(Next().overlayTexture.Get(), nullptr) << "no overlay while DrawCollisionMapLevel is -1";
}

} // namespace
