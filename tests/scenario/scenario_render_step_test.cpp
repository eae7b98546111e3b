// The step's side towards the scene renderer and the music: which scenes the step writes, hands over,
// cleans and draws, in which order and on which thread; music commands after every step.
#include "scenario_fixture.h"

#include "audio/music_manager.h"
#include "audio/scenario_music.h"
#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "path/gpathmap.h"
#include "scenario/scenario_scene_renderer.h"
#include "support/installed_service.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace test {
namespace {

// Records each call as "<what>(<map>,<scene>)", and whether it ran on the main thread with no worker.
class RecordingSceneRenderer : public ScenarioSceneRenderer {
public:
    void DeleteRetiredTwins(const GSceneRef& scene) override {
        Record("Delete", scene);
        if (scenario && scenario->Step().ThreadRunning()) deletedWhileWorkerRan = true;
    }
    void BeginObjectPass(const GSceneRef& scene) override { Record("Begin", scene); }
    void FinishObjectPass(const GSceneRef& scene) override { Record("Finish", scene); }
    void SyncFromMap(const GSceneRef& scene, const GScenario* from) override {
        Record("Sync", scene);
        syncedFrom = from;
    }
    void RenderFrame(const GSceneRef& scene, float stepFraction, float frameSeconds) override {
        Record("Render", scene);
        lastFraction = stepFraction;
        lastFrameSeconds = frameSeconds;
    }

    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(log, {});
    }

    GScenario* scenario = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    bool deletedWhileWorkerRan = false;
    bool objectPassOffMainThread = false;
    float lastFraction = -1;
    float lastFrameSeconds = -1;
    const GScenario* syncedFrom = nullptr;

private:
    void Record(const char* what, const GSceneRef& scene) {
        std::lock_guard<std::mutex> guard(lock);
        log.push_back(std::string(what) + "(" + scene.map->Name() + "," + std::to_string(scene.index) + ")");
        if (std::this_thread::get_id() != mainThread) objectPassOffMainThread = true;
    }
    std::mutex lock;
    std::vector<std::string> log;
};

class SceneStepTest : public ScenarioFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        engine_settings->singleThreadedStep = GetParam();
        scenario->Maps().Add("A", 16, 16);
        scenario->Maps().Add("B", 16, 16);
        renderer.scenario = scenario.get();
        test::InstallService(scene_renderer, &renderer);
    }
    void TearDown() override {
        test::InstallService(scene_renderer, nullptr);
        ScenarioFixture::TearDown();
    }
    RecordingSceneRenderer renderer;
};

TEST_P(SceneStepTest, AStepWritesOneSceneOfEachMapAndHandsItOverWithTheFocusMapLast) {
    const bool single = GetParam();
    ASSERT_EQ(scenario->Maps().Current()->Name(), "A");
    Step();
    // Both modes: the first EndStep finds no step started, so nothing is written before the first
    // swap; the swap hands the scenes over, the focus map last; the step started then writes scene 1.
    using Log = std::vector<std::string>;
    Log expected{"Delete(A,0)", "Delete(B,0)", "Sync(B,0)",   "Sync(A,0)",   "Delete(A,1)", "Delete(B,1)",
                 "Begin(A,1)",  "Begin(B,1)",  "Finish(A,1)", "Finish(B,1)", "Delete(A,1)", "Delete(B,1)"};
    EXPECT_EQ(renderer.Take(), expected);
    EXPECT_FALSE(renderer.deletedWhileWorkerRan);
    EXPECT_EQ(renderer.objectPassOffMainThread, !single);
    // The scenes synchronise from the scenario that stepped.
    EXPECT_EQ(renderer.syncedFrom, scenario.get());
    // The frame draws the focus map's scene that the next step does not write, with the frame's time
    // (a frame time counts in 100 ns units).
    scenario->UpdateStepFraction(0.25f, 5'000'000);
    scenario->DrawScene();
    EXPECT_EQ(renderer.Take(), Log{"Render(A,0)"});
    EXPECT_EQ(renderer.lastFraction, 0.25f);
    EXPECT_EQ(renderer.lastFrameSeconds, 0.5f);
    scenario->Maps().SwitchFocus("B");
    scenario->DrawScene();
    EXPECT_EQ(renderer.Take(), Log{"Render(B,0)"});
}

TEST_P(SceneStepTest, APausedOrWaitingScenarioKeepsItsScenesAndDrawsThemAtTheFullStep) {
    Step();
    renderer.Take();
    const uint32_t index = scenario->Step().WriteIndex();
    for (int held = 0; held < 2; ++held) {
        scenario->Step().SetPaused(held == 0);
        scenario->waitingForPeers = held == 1;
        scenario->SwapSceneBuffers();
        EXPECT_EQ(scenario->Step().WriteIndex(), index);
        scenario->UpdateStepFraction(0.5f, 5'000'000);
        scenario->DrawScene();
        EXPECT_EQ(renderer.Take(), std::vector<std::string>{"Render(A," + std::to_string(1 - index) + ")"});
        EXPECT_EQ(renderer.lastFraction, 1.0f);
        // Nothing counts down on a held scene.
        EXPECT_EQ(renderer.lastFrameSeconds, 0.0f);
    }
}

TEST_P(SceneStepTest, QueuedMusicCommandsRunAfterEveryStepAlsoWhilePaused) {
    for (bool paused : {false, true}) {
        scenario->Step().SetPaused(paused);
        scenario->Music().Manager().Play(0, false, 0, 0);
        EXPECT_EQ(scenario->Music().Manager().QueuedCommands(), 1u);
        scenario->SwapSceneBuffers();
        EXPECT_EQ(scenario->Music().Manager().QueuedCommands(), 0u) << paused;
    }
}

INSTANTIATE_TEST_SUITE_P(WorkerAndSingleThread, SceneStepTest, ::testing::Bool());

class LoadingMusicTest : public ScenarioFixture {};

TEST_F(LoadingMusicTest, ThePumpStreamsFromTheStartOfLoadingUntilItEndsOrTheScenarioGoes) {
    scenario->Music().BeginLoading("");
    EXPECT_TRUE(scenario->Music().Pump().Running());
    scenario->Music().EndLoading();
    EXPECT_FALSE(scenario->Music().Pump().Running());
    // A loader that fails before it ends the loading music still leaves no thread behind.
    scenario->Music().BeginLoading("");
    EXPECT_TRUE(scenario->Music().Pump().Running());
    DropScenario();
}

class MapSectionTest : public ScenarioFixture {};

TEST_F(MapSectionTest, PathMapsCatchUpEveryStepAlsoWhilePausedButOnlyWithUnitAI) {
    engine_settings->pathMapUpdatesPerStep = 1;
    GAIMap& map = *scenario->Maps().Add("A", 32, 32);
    const size_t queued = map.PathMap()->queued_changes().size();
    for (int region = 0; region < 3; ++region)
        map.PathMap()->update_area(GPathMapChange(300.0f * region, 0, 300.0f * region + 64, 64));
    scenario->Step().SetPaused(true);
    scenario->Step().Run();
    EXPECT_EQ(map.PathMap()->queued_changes().size(), queued + 2);
    EXPECT_EQ(scenario->StepCount(), 0u);
    engine_settings->unitAIEnabled = false;
    scenario->Step().Run();
    EXPECT_EQ(map.PathMap()->queued_changes().size(), queued + 2);
    engine_settings->unitAIEnabled = true;
    scenario->Step().SetPaused(false);
    scenario->Step().Run();
    EXPECT_EQ(map.PathMap()->queued_changes().size(), queued + 1);
    EXPECT_EQ(scenario->StepCount(), 1u);
}

TEST_F(MapSectionTest, InvalidatingMarksEveryFogSectionOfEveryMapChanged) {
    scenario->Maps().Add("A", 272, 16);
    scenario->Maps().Add("B", 16, 16);
    size_t sections = 0;
    for (const auto& map : scenario->Maps().List())
        for (const auto& section : map->FogSections()) {
            section->changed = false;
            ++sections;
        }
    ASSERT_EQ(sections, 3u);
    scenario->InvalidateMapSections();
    for (const auto& map : scenario->Maps().List())
        for (const auto& section : map->FogSections())
            EXPECT_TRUE(section->changed);
}

} // namespace
} // namespace test
