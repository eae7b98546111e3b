// The view, camera and window exports as a host calls them: the current map's view requests, the
// drawn scene's view values, fly mode, the ground cursors and the window, with and without a scenario.
#include "export_engine_fixture.h"

#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "interface/g_interface.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_ground_cursors.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_scene.h"
#include "script/state.h"

#include <cmath>
#include <limits>

namespace {

using ViewExports = test::ExportEngineFixture;

GFXScene& DrawnScene(GScenario& scenario) {
    const GSceneRef drawn = scenario.DrawnScene();
    return MapScene(*drawn.map, drawn.index);
}

TEST_F(ViewExports, WithoutAScenarioTheViewExportsDoNothing) {
    float bounds[4] = {-1, -1, -1, -1};
    for (int round = 0; round < 2; ++round) {
        Quellmar_CenterViewOnPoint(10, 10);
        Quellmar_CenterViewOnUnit(bounds);
        Quellmar_MoveViewAngle(10);
        Quellmar_MoveViewDistance(10);
        Quellmar_ResetView();
        Quellmar_MoveViewByMouseCoords(0, 0, 10, 10);
        Quellmar_FlyModeRotate(1, 0.5f);
        Quellmar_FlyModeMove(1, 1);
        Quellmar_GetViewTargetBounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]);
        EXPECT_EQ(bounds[0], -1.0f);
        Quellmar_SetFlyMode(1);
        EXPECT_EQ(Quellmar_IsFlyMode(), 0) << "fly mode needs a scenario";
        EXPECT_EQ(Quellmar_CreateCinematicCamera(), nullptr);
        EXPECT_EQ(Quellmar_GetFieldofView(), 60.0f);
        // The second round runs after a scenario was made and unloaded.
        NewScenario();
        Quellmar_UnLoadScenario();
    }
}

TEST_F(ViewExports, BoundsAndCentringActOnTheCurrentMapsRequests) {
    NewScenario();
    Quellmar_SetViewTargetBounds(100, 200, 300, 400);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    Quellmar_GetViewTargetBounds(&minX, &minY, &maxX, &maxY);
    EXPECT_EQ(minX, 100.0f);
    EXPECT_EQ(minY, 200.0f);
    EXPECT_EQ(maxX, 300.0f);
    EXPECT_EQ(maxY, 400.0f);
    Quellmar_GetViewTargetBounds(nullptr, nullptr, nullptr, &maxY); // null pointers are skipped
    GMapViewState& view = CurrentMap().ViewState;
    view.targetChanged = 0;
    Quellmar_CenterViewOnPoint(50, 900);
    EXPECT_EQ(view.targetX, 100.0f) << "below the minimum lands on it";
    EXPECT_EQ(view.targetY, 400.0f) << "above the maximum lands on it";
    EXPECT_EQ(view.targetChanged, 1);
    // Numbers that are not finite request nothing and set no bounds.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Quellmar_CenterViewOnPoint(nan, 250);
    Quellmar_SetViewTargetBounds(0, 0, std::numeric_limits<float>::infinity(), 10);
    EXPECT_EQ(view.targetX, 100.0f);
    EXPECT_EQ(view.boundsMaxX, 300.0f);
}

TEST_F(ViewExports, CentringOnAUnitLooksTheObjectUp) {
    GScenario& scenario = NewScenario();
    AddMarkerTemplate("Flag");
    GAIMap& map = CurrentMap();
    GMapObjectBase* flag =
        map.NewObject(scenario.MainState(), EngineTemplateRegistry()->FindTemplate("Flag"),
                      scenario.NextObjectID("Flag"), {700, 800, 0}, 5.0f, {1, 0, 0}, {0, 0, 1}, 0);
    ASSERT_NE(flag, nullptr);
    Quellmar_CenterViewOnUnit(flag);
    EXPECT_EQ(map.ViewState.targetX, 700.0f);
    EXPECT_EQ(map.ViewState.targetY, 800.0f);
    // A pointer that is no object of the scenario is refused, never read.
    float notAnObject[16] = {};
    Quellmar_CenterViewOnUnit(notAnObject);
    Quellmar_CenterViewOnUnit(nullptr);
    EXPECT_EQ(map.ViewState.targetX, 700.0f);
    map.DeleteObject(flag);
    Quellmar_CenterViewOnPoint(900, 900);
    Quellmar_CenterViewOnUnit(flag); // deleted: refused
    EXPECT_EQ(map.ViewState.targetX, 900.0f);
}

TEST_F(ViewExports, AngleWrapsOnceAndDistanceStaysInTheHoverRange) {
    GScenario& scenario = NewScenario();
    GFXScene& scene = DrawnScene(scenario);
    struct Row {
        float start, delta, expected;
    };
    for (const Row& row : {Row{10, -30, 340}, Row{350, 400, 390}, Row{100, 20, 120}, Row{350, 10, 0}}) {
        scene.cameraState.angle = row.start;
        Quellmar_MoveViewAngle(row.delta);
        EXPECT_EQ(scene.cameraState.angle, row.expected) << row.start << " + " << row.delta;
    }
    engine_settings->viewHoverMin = 300;
    engine_settings->viewHoverMax = 3000;
    scene.cameraState.hover = 2900;
    Quellmar_MoveViewDistance(500);
    EXPECT_EQ(scene.cameraState.hover, 3000.0f);
    Quellmar_MoveViewDistance(-5000);
    EXPECT_EQ(scene.cameraState.hover, 300.0f);
    Quellmar_MoveViewDistance(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(scene.cameraState.hover, 300.0f);
}

TEST_F(ViewExports, AMouseDragMovesTheDrawnViewAgainstTheDrag) {
    GScenario& scenario = NewScenario();
    GFXScene& scene = DrawnScene(scenario);
    const RasterState& r = Raster();
    Quellmar_SetWindowSize(static_cast<int32_t>(r.backBufferWidth), static_cast<int32_t>(r.backBufferHeight));
    // Looking straight down from 500 above (1000, 1000): a pixel's ground point is mirrored through the
    // camera's ground position, so the target moves against the drag by 500 x the drag in clip units / 2.
    scene.camera.position = {1000, 1000, 500};
    scene.camera.forward = {0, 0, -1};
    scene.camera.side = {1, 0, 0};
    scene.camera.up = {0, 1, 0};
    scene.camera.xScale = scene.camera.yScale = 1;
    scene.cameraState.target = {300, 400, 0};
    const int32_t tenth = static_cast<int32_t>(r.backBufferWidth / 10);
    Quellmar_MoveViewByMouseCoords(0, 0, tenth, 0);
    EXPECT_NEAR(scene.cameraState.target.x, 300.0f - 500.0f * tenth / r.backBufferWidth, 1e-3);
    EXPECT_EQ(scene.cameraState.target.y, 400.0f);
    // A ray that runs level meets no ground: nothing moves.
    scene.camera.forward = {1, 0, 0};
    scene.camera.side = {0, 1, 0};
    scene.cameraState.target = {300, 400, 0};
    Quellmar_MoveViewByMouseCoords(0, 0, tenth, tenth);
    EXPECT_EQ(scene.cameraState.target.x, 300.0f);
    EXPECT_EQ(scene.cameraState.target.y, 400.0f);
}

TEST_F(ViewExports, ResetRequestsTheConfiguredDefaultView) {
    NewScenario();
    QuellmarSetting& settings = *engine_settings;
    settings.viewDefaultAngle = -45;
    settings.viewHoverMin = 300;
    settings.viewHoverMax = 3000;
    settings.viewDefaultHover = 1000;
    settings.viewZoomedInPitch = 30;
    settings.viewZoomedOutPitch = 57;
    GMapViewState& view = CurrentMap().ViewState;
    view.targetX = 123;
    view.angleChanged = view.hoverChanged = view.pitchChanged = 0;
    Quellmar_ResetView();
    EXPECT_EQ(view.angle, 315.0f);
    EXPECT_EQ(view.hover, 1000.0f);
    EXPECT_NEAR(view.pitch, 30.0f + 27.0f * (700.0f / 2700.0f), 1e-4);
    EXPECT_EQ(view.angleChanged + view.hoverChanged + view.pitchChanged, 3);
    EXPECT_EQ(view.targetX, 123.0f) << "the target is not changed";
    // Without a hover range the pitch is the zoomed-in one, not the 0 / 0 of the blend.
    settings.viewHoverMax = 300;
    Quellmar_ResetView();
    EXPECT_EQ(view.pitch, 30.0f);
}

TEST_F(ViewExports, FlyModeSwitchesOnceAndNeedsTheScenario) {
    GScenario& scenario = NewScenario();
    GFXScene& scene = DrawnScene(scenario);
    Quellmar_SetFlyMode(1);
    EXPECT_EQ(Quellmar_IsFlyMode(), 1);
    EXPECT_EQ(scene.flyMode, 1);
    EXPECT_TRUE(scenario.IsCinematic());
    // Asking again changes nothing: the cinematic, switched off behind its back, is not begun again.
    scenario.View().cinematic = false;
    Quellmar_SetFlyMode(1);
    EXPECT_FALSE(scenario.IsCinematic());
    Quellmar_SetFlyMode(0);
    EXPECT_EQ(Quellmar_IsFlyMode(), 0);
    EXPECT_EQ(scene.flyMode, 0);
    // Flying moves the drawn scene's camera along its own vectors.
    scene.camera.position = {10, 20, 30};
    scene.camera.forward = {1, 0, 0};
    scene.camera.side = {0, 1, 0};
    Quellmar_FlyModeMove(2, 3);
    EXPECT_EQ(scene.camera.position.x, 12.0f);
    EXPECT_EQ(scene.camera.position.y, 23.0f);
    scene.camera.up = {0, 0, 1};
    Quellmar_FlyModeRotate(1, static_cast<float>(M_PI / 2));
    EXPECT_NEAR(scene.camera.forward.y, 1.0f, 1e-5);
}

TEST_F(ViewExports, TheCinematicCameraIsAnObjectOfItsTemplateAtTheCamera) {
    GScenario& scenario = NewScenario();
    GFXScene& scene = DrawnScene(scenario);
    const uint32_t idBefore = scenario.IDCounters().nextObject;
    EXPECT_EQ(Quellmar_CreateCinematicCamera(), nullptr) << "no such template yet";
    EXPECT_EQ(scenario.IDCounters().nextObject, idBefore + 1) << "the ID is taken all the same";
    AddMarkerTemplate("Other-Cinematic Block");
    scene.camera.position = {500, 600, 250};
    scene.camera.forward = {0, 1, 0};
    scene.camera.up = {0, 0, 1};
    auto* camera = static_cast<GMapObjectBase*>(Quellmar_CreateCinematicCamera());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->x, 500.0f);
    EXPECT_EQ(camera->y, 600.0f);
    EXPECT_EQ(camera->Hover, 250.0f) << "flat ground at 0";
    EXPECT_EQ(scenario.ObjectIndex().Find(camera->ID), camera);
}

TEST_F(ViewExports, WindowSizeIsClampedToTheScreenAndLoggedAsPassed) {
    const RasterState& r = Raster();
    Quellmar_SetWindowSize(-5, 100000);
    EXPECT_EQ(r.clientWidth, 0u);
    EXPECT_EQ(r.clientHeight, r.backBufferHeight);
    EXPECT_NE(Log().find(" Quellmar_SetWindowSize(-5,100000)\n"), std::string::npos);
    EXPECT_EQ(Quellmar_GetResolutionWidth(), static_cast<int32_t>(r.backBufferWidth));
    EXPECT_EQ(Quellmar_GetResolutionHeight(), static_cast<int32_t>(r.backBufferHeight));
}

TEST_F(ViewExports, WireFrameGoesThroughTheStateCacheAndHiddenObjectsTakeTheLowByte) {
    Quellmar_EnableWireFrameMode(1);
    EXPECT_EQ(RasterGetFillMode(), 2u);
    Quellmar_EnableWireFrameMode(0);
    EXPECT_EQ(RasterGetFillMode(), 3u);
    Quellmar_ShowHiddenObjects(0x100);
    EXPECT_FALSE(engine_settings->drawHiddenUnits);
    Quellmar_ShowHiddenObjects(0x101);
    EXPECT_TRUE(engine_settings->drawHiddenUnits);
}

TEST_F(ViewExports, GroundCursorsLiveOnTheInterface) {
    // The frame doubles make a recording interface; the cursors live on the real one.
    engine_core->gameInterface = std::make_unique<GInterface>("", "");
    auto& ui = static_cast<GInterface&>(*engine_core->gameInterface);
    Quellmar_EnableMapCircleCursor(1, 2, 3, 1);
    EXPECT_EQ(ui.CircleCursor().radius, 3.0f);
    EXPECT_TRUE(ui.CircleCursor().flag);
    Quellmar_EnableMapRectCursor(64, 96, 128, 160, 0);
    int32_t cells[4] = {};
    bool flag = true;
    ui.RectCursorCells(cells, flag);
    EXPECT_EQ(cells[3], 5);
    EXPECT_FALSE(flag);
    // The frame reads both through the interface it lends as the ground-cursor source.
    ASSERT_NE(ground_cursors.get(), nullptr);
    GFXGroundCursors seen;
    ground_cursors.get()->DrawGroundCursors([&](const GFXGroundCursors& cursors) { seen = cursors; });
    EXPECT_EQ((std::array<float, 3>{seen.circleX, seen.circleY, seen.circleRadius}),
              (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(seen.rectCells, (std::array<int32_t, 4>{2, 3, 4, 5}));
    Quellmar_DisableMapCircleCursor();
    EXPECT_EQ(ui.CircleCursor().radius, -1.0f);
}

// Looking straight down from 500 above (1000, 1000) on the flat new map, or level across it.
void LookFrom(GFXScene& scene, bool level) {
    scene.camera.position = {1000, 1000, 500};
    scene.camera.forward = level ? GCamera::vec3{1, 0, 0} : GCamera::vec3{0, 0, -1};
    scene.camera.side = level ? GCamera::vec3{0, -1, 0} : GCamera::vec3{1, 0, 0};
    scene.camera.up = level ? GCamera::vec3{0, 0, 1} : GCamera::vec3{0, 1, 0};
    scene.camera.xScale = scene.camera.yScale = 1;
}

TEST_F(ViewExports, PicksUnderTheMouseAskTheDrawnScene) {
    const QuellmarLocation untouched{-7, -7, 9};
    QuellmarLocation location = untouched;
    // Without a scenario: nothing, the location left as it was, and 1 all the same.
    EXPECT_EQ(Quellmar_GetObjectUnderMouse(10, 10), nullptr);
    EXPECT_EQ(Quellmar_GetLocationUnderMouse(10, 10, 0, &location), 1);
    EXPECT_EQ(location.walkLevel, 9);

    GScenario& scenario = NewScenario();
    GFXScene& scene = DrawnScene(scenario);
    const RasterState& r = Raster();
    const int32_t midX = static_cast<int32_t>(r.backBufferWidth / 2);
    const int32_t midY = static_cast<int32_t>(r.backBufferHeight / 2);
    LookFrom(scene, false);
    EXPECT_EQ(Quellmar_GetLocationUnderMouse(midX, midY, 1, &location), 1);
    EXPECT_NEAR(location.x, 1000.0f, 2.0f);
    EXPECT_NEAR(location.y, 1000.0f, 2.0f);
    EXPECT_EQ(location.walkLevel, 0);
    EXPECT_EQ(Quellmar_GetLocationUnderMouse(midX, midY, 0, nullptr), 1);
    // An empty map shows no object under any pixel.
    EXPECT_EQ(Quellmar_GetObjectUnderMouse(midX, midY), nullptr);
    // A level ray above flat ground meets nothing within reach: the location stays.
    LookFrom(scene, true);
    location = untouched;
    EXPECT_EQ(Quellmar_GetLocationUnderMouse(midX, midY, 0, &location), 1);
    EXPECT_EQ(location.x, untouched.x);
    EXPECT_EQ(location.walkLevel, untouched.walkLevel);
}

// The script global SetFlyMode and the export go through one switch: the engine's flag, the
// scenario's cinematic and flying camera, and the drawn scene after the next swap.
TEST_F(ViewExports, TheScriptGlobalAndTheExportSwitchTheFlyingCameraAlike) {
    const struct {
        const char* name;
        void (*flyMode)(bool on);
    } switches[] = {
        {"export", [](bool on) { Quellmar_SetFlyMode(on ? 1 : 0); }},
        {"script",
         [](bool on) {
             ASSERT_EQ(LuaEngineMainState->DoString(on ? "SetFlyMode(true)" : "SetFlyMode(false)", "fly"), 0);
         }},
    };
    for (const auto& flyMode : switches) {
        GScenario& scenario = NewScenario();
        flyMode.flyMode(true);
        EXPECT_EQ(Quellmar_IsFlyMode(), 1) << flyMode.name;
        EXPECT_TRUE(scenario.IsCinematic()) << flyMode.name;
        EXPECT_TRUE(scenario.View().flyingCamera) << flyMode.name;
        scenario.SwapSceneBuffers();
        EXPECT_EQ(DrawnScene(scenario).flyMode, 1) << flyMode.name;
        flyMode.flyMode(false);
        EXPECT_EQ(Quellmar_IsFlyMode(), 0) << flyMode.name;
        EXPECT_FALSE(scenario.IsCinematic()) << flyMode.name;
        scenario.SwapSceneBuffers();
        EXPECT_EQ(DrawnScene(scenario).flyMode, 0) << flyMode.name;
    }
}

TEST_F(ViewExports, AfterTakeDownEveryExportReturnsQuietly) {
    NewScenario();
    TakeDown();
    Quellmar_SetWindowSize(10, 10);
    Quellmar_EnableWireFrameMode(1);
    Quellmar_ResetDevice();
    Quellmar_EnableMapCircleCursor(1, 2, 3, 1);
    Quellmar_DisableMapRectCursor();
    Quellmar_CenterViewOnPoint(1, 1);
    Quellmar_SetFlyMode(1);
    EXPECT_EQ(Quellmar_IsFlyMode(), 0);
    EXPECT_EQ(Quellmar_CreateCinematicCamera(), nullptr);
    EXPECT_EQ(Quellmar_GetObjectUnderMouse(1, 1), nullptr);
}

} // namespace
