// The Map methods of cinematic mode, the camera track and the view target, with point lights as the
// objects the camera keys stand at.
#include "map_script_fixture.h"

#include "base/interface_request_box.h"
#include "objects/g_light_object.h"
#include "objects/g_template_registry.h"
#include "objects/light_script.h"
#include "objects/map_object_script_members.h"
#include "support/installed_service.h"
#include "support/log_lines.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

class MapCameraTest : public test::MapScriptTest {
protected:
    void SetUp() override {
        MapScriptTest::SetUp();
        lentRegistry_.emplace(template_registry, &registry);
        registry.AddTemplate(std::make_shared<GLightObjectTemplate>("Light-Point Light"));
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_Light(state);
        // The main state takes assignments only to globals that exist.
        for (const char* name : {"after", "seconds", "A", "B", "C", "Gone"})
            state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), LuaValue::Number(0));
        // Lights at hover 4 on the flat map, 400 units apart, and a third 100 units on.
        ASSERT_TRUE(Run("A = CurMap:NewPointLight({100, 200}, 4, 20, {1, 1, 1})\n"
                        "B = CurMap:NewPointLight({500, 200}, 4, 20, {1, 1, 1})\n"
                        "C = CurMap:NewPointLight({600, 200}, 4, 20, {1, 1, 1})\n"
                        "Gone = CurMap:NewPointLight({700, 200}, 4, 20, {1, 1, 1})\n"
                        "Gone:Remove()"))
            << LastError();
        Step(); // takes the removed light out of the world
    }
    void TearDown() override {
        DropScenario();
        lentRegistry_.reset();
        MapScriptTest::TearDown();
    }
    bool Load(const std::string& body) {
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("after")), LuaValue::Number(0));
        return scenario->Triggers().RunMapScript("Trigger.T = function() " + body +
                                                 " after = 1 DisableSelf() end");
    }
    int StepsUntilAfter(int limit) {
        for (int steps = 1; steps <= limit; ++steps) {
            scenario->Triggers().RunStep();
            if (Global("after") != 0) return steps;
        }
        return -1;
    }
    GCameraTrack& Track() { return map->Cinematic.track; }

    GTemplateRegistry registry;
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
};

TEST_F(MapCameraTest, CinematicModeStartsOnceFromTheViewAndEndsAtOnce) {
    map->ViewState.targetX = 320;
    map->ViewState.targetY = 640;
    map->ViewState.pitch = 90;
    map->ViewState.hover = 500;
    engine_settings->viewDefaultFov = 60;
    Track().MoveTo({{0, 0, 0}, {1, 0, 0}, 75}, 100, "Arrived");
    ASSERT_TRUE(Run("CurMap:BeginCinematic()")) << LastError();
    EXPECT_TRUE(scenario->IsCinematic());
    ASSERT_EQ(Track().Keys().size(), 1u);
    const GCameraKey& key = Track().Keys()[0];
    // Pitch 90 looks straight down from hover units above the look point.
    EXPECT_NEAR(key.position[0], 320, 1e-3);
    EXPECT_NEAR(key.position[1], 640, 1e-3);
    EXPECT_NEAR(key.position[2], 500, 1e-3);
    EXPECT_NEAR(key.direction[2], -1, 1e-6);
    EXPECT_EQ(key.fieldOfView, 60);
    EXPECT_EQ(Track().TriggerName(), "Arrived");
    // A second BeginCinematic does not restart it; one EndCinematic clears the mode.
    Track().SetKey({{1, 2, 3}, {1, 0, 0}, 75});
    ASSERT_TRUE(Run("CurMap:BeginCinematic() CurMap:EndCinematic()"));
    EXPECT_FALSE(scenario->IsCinematic());
    EXPECT_EQ(Track().Keys()[0].position, (std::array<float, 3>{1, 2, 3}));
}

TEST_F(MapCameraTest, SetCameraPutsOneKeyAtTheObjectAndGoneObjectsRaise) {
    ASSERT_TRUE(Run("CurMap:SetCamera(B, 45)")) << LastError();
    ASSERT_EQ(Track().Keys().size(), 1u);
    EXPECT_EQ(Track().Keys()[0].position, (std::array<float, 3>{500, 200, 4}));
    EXPECT_EQ(Track().Keys()[0].direction, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(Track().Keys()[0].fieldOfView, 45);
    for (const char* call : {"CurMap:SetCamera(Gone, 45)", "CurMap:MoveCamera(Gone, 45, 100)",
                             "CurMap:CenterViewOnObject(Gone)"})
        EXPECT_TRUE(FailsWith(call, "Map Object Invalid")) << call;
    EXPECT_FALSE(Run("CurMap:MoveCamera(A, 45, 100, 5)"));
    EXPECT_FALSE(Run("CurMap.SetCamera(A, 45)"));
}

TEST_F(MapCameraTest, MoveCameraWaitsReturnsOrNamesATriggerByItsFourthArgument) {
    const struct {
        const char* fourth;
        int steps;
        float returned;
    } cases[] = {{"", 17, 0}, {", nil", 17, 0}, {", true", 17, 0}, {", false", 1, 4}, {", 'Arrived'", 1, 4}};
    for (const auto& c : cases) {
        Track().SetKey({{100, 200, 4}, {1, 0, 0}, 75});
        // 400 units at 100 units a second: 16 steps, 4 seconds.
        ASSERT_TRUE(Load(std::string("seconds = CurMap:MoveCamera(B, 60, 100") + c.fourth + ") or 0"))
            << LastError();
        EXPECT_EQ(StepsUntilAfter(30), c.steps) << c.fourth;
        EXPECT_EQ(Global("seconds"), c.returned) << c.fourth;
        EXPECT_EQ(Track().StepCount(), 16u) << c.fourth;
        EXPECT_EQ(Track().TriggerName(), std::string(c.fourth) == ", 'Arrived'" ? "Arrived" : "") << c.fourth;
    }
}

TEST_F(MapCameraTest, CameraTracksReadLiveObjectsFromPairsOrATable) {
    // A dead pair and a repeated position are skipped; a field of view of 3 becomes 10.
    ASSERT_TRUE(Run("CurMap:SetCameraTrack(false, -2, Gone, 50, A, 3, A, 70, B, 'x')")) << LastError();
    ASSERT_EQ(Track().Keys().size(), 2u);
    EXPECT_EQ(Track().Keys()[0].fieldOfView, 10);
    EXPECT_EQ(Track().Keys()[1].fieldOfView, 10);
    EXPECT_EQ(Track().StepCount(), 8u);
    // The table ends at its first entry that is no live object.
    ASSERT_TRUE(Run("CurMap:SetCameraTrack(false, -3, {A, 40, B, 50, Gone, 60, C, 70})"));
    ASSERT_EQ(Track().Keys().size(), 2u);
    EXPECT_EQ(Track().Keys()[1].position, (std::array<float, 3>{500, 200, 4}));
    EXPECT_EQ(Track().StepCount(), 12u);
    // Only dead objects: the track stays, the duration is 0 and nothing waits.
    ASSERT_TRUE(Load("CurMap:SetCameraTrack(true, -5, Gone, 50)"));
    EXPECT_EQ(StepsUntilAfter(1), 1);
    EXPECT_EQ(Track().StepCount(), 12u);
    ASSERT_TRUE(Load("CurMap:SetCameraTrack(true, -2, A, 50, B, 50)"));
    EXPECT_EQ(StepsUntilAfter(20), 9);
    EXPECT_FALSE(Run("CurMap:SetCameraTrack(true, -2)"));
}

TEST_F(MapCameraTest, ATrackThroughAKeyFarAboveTheMapIsCutToTheMapsBounds) {
    GMapObjectBase* high = nullptr;
    scenario->ObjectIndex().ForEach([&](GMapObjectBase* object) {
        if (object->x == 500.0f) high = object;
    });
    ASSERT_NE(high, nullptr);
    const float bound = std::max(map->WorldWidth(), map->WorldHeight());
    for (float hover : {1e8f, 1e30f, -1e30f}) {
        SCOPED_TRACE(hover);
        test::ClearLog();
        high->Hover = hover;
        ASSERT_TRUE(Run("CurMap:SetCameraTrack(false, -2, A, 50, B, 50, C, 50)")) << LastError();
        ASSERT_GT(Track().Keys().size(), 3u);
        // One key per 8 units up to the bound and down again.
        EXPECT_LE(Track().Keys().size(), static_cast<size_t>(2 * bound / 8 + 200));
        for (const GCameraKey& key : Track().Keys())
            EXPECT_LE(std::fabs(key.position[2]), bound + 1);
        EXPECT_TRUE(test::LogHas("Camera track: key heights cut to the map's bounds"));
    }
}

TEST_F(MapCameraTest, CenteringClampsTheTargetIntoTheBounds) {
    const struct {
        const char* call;
        float x, y;
    } cases[] = {{"CurMap:CenterViewOnPoint(-50, 2000)", 0, 1000},
                 {"CurMap:CenterViewOnPoint(300, 400)", 300, 400},
                 {"CurMap:CenterViewOnObject(C)", 600, 200}};
    ASSERT_TRUE(Run("CurMap:SetViewTargetBounds(0, 0, 1000, 1000)")) << LastError();
    for (const auto& c : cases) {
        map->ViewState.targetChanged = 0;
        ASSERT_TRUE(Run(c.call)) << c.call << ": " << LastError();
        EXPECT_EQ(map->ViewState.targetX, c.x) << c.call;
        EXPECT_EQ(map->ViewState.targetY, c.y) << c.call;
        EXPECT_EQ(map->ViewState.targetChanged, 1) << c.call;
    }
}

// The scene's camera is the local player's view, but the trigger of a move it replaces is game
// state: on every peer that move ends without enabling its trigger.
TEST_F(MapCameraTest, ASceneCameraReplacesTheTrackOnlyLocallyButDropsTheMovesTriggerEverywhere) {
    for (const char* player : {"1", "2"}) {
        Track().SetKey({{0, 0, 0}, {1, 0, 0}, 75});
        Track().MoveTo({{400, 0, 0}, {1, 0, 0}, 75}, 100, "Arrived");
        ASSERT_TRUE(Run(std::string("CurMap:CineDialog2(") + player +
                        ", 'Dawn', nil, nil, nil, {A, 40, B, 50}, 5, false)"))
            << LastError();
        EXPECT_EQ(Track().TriggerName(), "") << player;
        EXPECT_EQ(Track().Keys()[0].position,
                  (std::array<float, 3>{std::string(player) == "1" ? 100.0f : 0.0f,
                                        std::string(player) == "1" ? 200.0f : 0.0f,
                                        std::string(player) == "1" ? 4.0f : 0.0f}))
            << player;
    }
    // A nil table leaves the track and its trigger alone.
    Track().MoveTo({{400, 0, 0}, {1, 0, 0}, 75}, 100, "Arrived");
    ASSERT_TRUE(Run("CurMap:CineDialog2(1, 'Dawn', nil, nil, nil, nil, 5, false)")) << LastError();
    EXPECT_EQ(Track().TriggerName(), "Arrived");
}

} // namespace
