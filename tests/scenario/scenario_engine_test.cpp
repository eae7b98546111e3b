// End to end: an engine set up headless, a new scenario made through the exports, frames run through
// the frame driver, the scenario replaced, unloaded and taken down with the engine.
#include "audio/music_manager.h"
#include "core/engine_script_api.h"
#include "core/engine_settings.h"
#include "core/frame_doubles.h"
#include "map/g_ai_map.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "scenario/g_scenario.h"
#include "script/state.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class ScenarioEngineTest : public test::EngineCoreFixture {
protected:
    void SetUp() override {
        EngineCoreFixture::SetUp();
        setenv("QM_LOCAL_APPDATA", folder.path().c_str(), 1);
        Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    }
    void TearDown() override {
        Quellmar_TakeDown();
        unsetenv("QM_LOCAL_APPDATA");
        EngineCoreFixture::TearDown();
    }
    static std::string Log() {
        std::ifstream in("Log1.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void RunScript(const char* text) {
        LuaState& state = **engine_main_state;
        ASSERT_EQ(state.DoString(text, "test"), 0) << text;
    }
};

TEST_F(ScenarioEngineTest, ANewScenarioStepsThroughTheFrameDriverUntilItIsUnloaded) {
    ASSERT_FALSE(engine_settings->singleThreadedStep);
    Quellmar_NewScenario("Skirmish", 64, 32);
    ASSERT_EQ(Quellmar_ScenarioLoaded(), 1);
    GScenario* scenario = RunningScenario();
    ASSERT_NE(scenario, nullptr);
    ASSERT_EQ(scenario->maps.size(), 1u);
    EXPECT_EQ(scenario->currentMap, scenario->maps[0].get());
    EXPECT_EQ(scenario->currentMap->Name(), "Skirmish");
    EXPECT_EQ(scenario->currentMap->Width(), 64u);
    EXPECT_EQ(scenario->currentMap->Height(), 32u);
    EXPECT_FALSE(engine_core->stepDue);
    // The script music functions reach the scenario's channels; queued commands run after a step.
    RunScript("UnloadMusic(1)");
    EXPECT_EQ(scenario->Music().QueuedCommands(), 1u);
    // Frames of 0.1 s: the accumulator is capped at one step, so a step starts in every third frame,
    // from the fourth on.
    for (int frame = 1; frame <= 12; ++frame) {
        RunFrame(0.1);
        EXPECT_EQ(engine_core->stepDue, frame % 3 == 1 && frame > 1) << frame;
    }
    scenario->JoinStepThread();
    EXPECT_EQ(scenario->stepCount, 3u);
    EXPECT_EQ(scenario->Music().QueuedCommands(), 0u);
    EXPECT_EQ(scenario->writeIndex, 1u);
    Quellmar_UnLoadScenario();
    EXPECT_EQ(Quellmar_ScenarioLoaded(), 0);
    EXPECT_EQ(RunningScenario(), nullptr);
    // Frames go on without a scenario.
    RunFrame(0.3);
    RunFrame(0.1);
    EXPECT_TRUE(engine_core->stepDue);
}

TEST_F(ScenarioEngineTest, ANewScenarioReplacesTheRunningOneAndTakeDownDeletesIt) {
    Quellmar_NewScenario("First", 16, 16);
    // The main state is the step worker's while a step runs, so the script runs before.
    RunScript("SetObjectIDCurrentIndex(0, 1, 0, 0)");
    RunFrame(0.3);
    RunFrame(0.1);
    ASSERT_TRUE(RunningScenario()->StepThreadRunning());
    Quellmar_NewScenario("Second", 32, 16);
    GScenario* second = RunningScenario();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name, "Second");
    EXPECT_EQ(second->nextObjectID, 1u);
    EXPECT_EQ(second->stepCount, 0u);
    RunFrame(0.3);
    RunFrame(0.1);
    // Take-down (in TearDown) joins the running step and deletes the scenario.
    EXPECT_TRUE(second->StepThreadRunning());
}

// A loader standing in for the scenario archives: every name gives a new scenario with one map, made
// only once the previous scenario is gone.
class NewScenarioLoader : public test::RecordingServices {
public:
    std::shared_ptr<FrameScenario> LoadScenario(const std::string& name, const std::string&, int32_t player,
                                                uint32_t seed) override {
        previousGoneFirst = previousGoneFirst && !engine_core->scenario;
        auto scenario = std::make_shared<GScenario>(static_cast<uint32_t>(player), seed, **engine_main_state);
        scenario->CreateNew(name, 16, 16);
        return scenario;
    }
    bool previousGoneFirst = true;
};

TEST_F(ScenarioEngineTest, AScenarioRequestReplacesTheScenarioAfterAFrameWithADueStep) {
    NewScenarioLoader loader;
    SetEngineFrameServices(&loader);
    Quellmar_NewScenario("First", 16, 16);
    RunScript("LoadScenario('Next')");
    RunFrame(0.1);
    EXPECT_EQ(RunningScenario()->name, "First") << "no step was due in the frame before";
    RunFrame(0.3);
    RunFrame(0.1);
    EXPECT_TRUE(engine_core->stepDue);
    EXPECT_EQ(RunningScenario()->name, "First");
    RunFrame(0.1);
    EXPECT_EQ(RunningScenario()->name, "Next");
    EXPECT_TRUE(loader.previousGoneFirst);
    EXPECT_EQ(RunningScenario()->stepCount, 0u);
    RunFrame(0.3);
    RunFrame(0.1);
    RunningScenario()->JoinStepThread();
    EXPECT_EQ(RunningScenario()->stepCount, 1u);
    SetEngineFrameServices(&services);
}

TEST_F(ScenarioEngineTest, AMapThatCannotBeMadeLeavesNoScenarioAndANegativeSizeAnEmptyMap) {
    Quellmar_NewScenario("Old", 16, 16);
    Quellmar_NewScenario("Huge", 4096, 16);
    EXPECT_EQ(Quellmar_ScenarioLoaded(), 0);
    EXPECT_NE(Log().find("Could not create scenario \"Huge\": "), std::string::npos) << Log();
    Quellmar_NewScenario("Empty", -5, 16);
    ASSERT_EQ(Quellmar_ScenarioLoaded(), 1);
    EXPECT_EQ(RunningScenario()->currentMap->Width(), 0u);
    RunFrame(0.3);
    RunFrame(0.1);
    RunningScenario()->JoinStepThread();
    EXPECT_EQ(RunningScenario()->stepCount, 1u);
}

TEST_F(ScenarioEngineTest, TheApplicationsActivityMutesAndUnmutesEveryMusicChannel) {
    Quellmar_SetAppActive(0);
    EXPECT_FALSE(engine_core->appActive);
    Quellmar_NewScenario("Music", 16, 16);
    GMusicManager& music = RunningScenario()->Music();
    Quellmar_SetAppActive(0);
    EXPECT_EQ(music.QueuedCommands(), MusicChannelCount);
    Quellmar_SetAppActive(1);
    EXPECT_TRUE(engine_core->appActive);
    EXPECT_EQ(music.QueuedCommands(), 2 * MusicChannelCount);
}

TEST_F(ScenarioEngineTest, TheMinimapTextureHoldsOneUseUntilTheScenarioGoes) {
    std::filesystem::create_directories("Art");
    test::WriteFile("Art/MiniA.dds", "");
    test::WriteFile("Art/MiniB.dds", "");
    Quellmar_NewScenario("Mini", 16, 16);
    RunScript("SetMiniMapTexture('Art/MiniA')");
    RunScript("SetMiniMapTexture('Art/MiniA')");
    GTexture* first = RunningScenario()->minimapTexture;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->useCount, 1u);
    RunScript("SetMiniMapTexture('Art/MiniB')");
    GTexture* second = RunningScenario()->minimapTexture;
    EXPECT_EQ(first->useCount, 0u);
    EXPECT_EQ(second->useCount, 1u);
    EXPECT_EQ(RunningScenario()->MiniMapTexture(), second);
    Quellmar_UnLoadScenario();
    EXPECT_EQ(second->useCount, 0u);
}

} // namespace
