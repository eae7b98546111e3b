// End to end: an engine set up headless, a scenario made through the exports or loaded from an archive
// through the frame, frames run through the frame driver, saved and loaded again, the scenario
// replaced, unloaded and taken down with the engine.
#include "scenario_archive_support.h"

#include "audio/music_manager.h"
#include "audio/scenario_music.h"
#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "core/engine_script_api.h"
#include "core/frame_doubles.h"
#include "core/frame_services.h"
#include "core/scenario_owner.h"
#include "map/g_ai_map.h"
#include "path/gpathmap.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_loading.h"
#include "script/global_state.h"
#include "script/state.h"
#include "support/installed_service.h"
#include "support/ogg_tone.h"
#include "userdata/user_folder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs a whole engine for each test: SetUp makes it through the export, the test drives it with
// scripts and RunFrame, and TearDown takes it down with whatever scenario is still loaded. Steps
// run on a worker thread, so a test joins that thread before it reads step results, and runs
// scripts on the main state only while no step is running.
class ScenarioEngineTest : public test::EngineCoreFixture {
protected:
    void SetUp() override {
        EngineCoreFixture::SetUp();
        // Set before the engine is set up, so that anything set-up reads from this variable
        // already points into the test's own folder. The last argument overwrites a value
        // inherited from the environment.
        setenv("QM_LOCAL_APPDATA", folder.path().c_str(), 1);
        Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the engine goes while the variable and the base fixture it was
        // set up on are still in place.
        Quellmar_TakeDown();
        unsetenv("QM_LOCAL_APPDATA");
        EngineCoreFixture::TearDown();
    }
    // Reads the log from the current directory. A file that cannot be opened gives an empty
    // string, so a search in it simply finds nothing.
    static std::string Log() {
        std::ifstream in("Log1.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The assertion returns only from this helper: after a script error the test is marked as
    // failed but its remaining lines still run.
    static void RunScript(const char* text) {
        LuaState& state = **engine_main_state;
        ASSERT_EQ(state.DoString(text, "test"), 0) << text;
    }
};

TEST_F(ScenarioEngineTest, ANewScenarioStepsThroughTheFrameDriverUntilItIsUnloaded) {
    // The join and the step counts below are about steps on the worker, so the test stops here if
    // steps are set to run on the calling thread.
    ASSERT_FALSE(engine_settings->singleThreadedStep);
    Quellmar_NewScenario("Skirmish", 64, 32);
    ASSERT_EQ(Quellmar_ScenarioLoaded(), 1);
    GScenario* scenario = RunningScenario();
    ASSERT_NE(scenario, nullptr);
    ASSERT_EQ(scenario->Maps().Count(), 1u);
    EXPECT_EQ(scenario->Maps().Current(), scenario->Maps().At(0));
    EXPECT_EQ(scenario->Maps().Current()->Name(), "Skirmish");
    EXPECT_EQ(scenario->Maps().Current()->Width(), 64u);
    EXPECT_EQ(scenario->Maps().Current()->Height(), 32u);
    EXPECT_FALSE(engine_core->stepDue);
    // The script music functions reach the scenario's channels; queued commands run after a step.
    RunScript("UnloadMusic(1)");
    EXPECT_EQ(scenario->Music().Manager().QueuedCommands(), 1u);
    // Frames of 0.1 s: the accumulator is capped at one step, so a step starts in every third frame,
    // from the fourth on.
    for (int frame = 1; frame <= 12; ++frame) {
        // Frames 1 to 3 bring in 0.3 s, which makes a step due in frame 4. The same happens in
        // frames 7 and 10, so twelve frames start three steps.
        RunFrame(0.1);
        EXPECT_EQ(engine_core->stepDue, frame % 3 == 1 && frame > 1) << frame;
    }
    // The step begun in frame 10 may still be on the worker. Joining makes the counters below
    // final and lets the music command queued before the first frame be seen as done.
    scenario->JoinStepThread();
    EXPECT_EQ(scenario->StepCount(), 3u);
    EXPECT_EQ(scenario->Music().Manager().QueuedCommands(), 0u);
    EXPECT_EQ(scenario->Step().WriteIndex(), 1u);
    Quellmar_UnLoadScenario();
    EXPECT_EQ(Quellmar_ScenarioLoaded(), 0);
    EXPECT_EQ(RunningScenario(), nullptr);
    // Frames go on without a scenario.
    RunFrame(0.3);
    RunFrame(0.1);
    // The frame driver keeps time by itself: 0.3 s fills one step and the next frame finds it due,
    // with or without a scenario to run it.
    EXPECT_TRUE(engine_core->stepDue);
}

TEST_F(ScenarioEngineTest, ANewScenarioReplacesTheRunningOneAndTakeDownDeletesIt) {
    Quellmar_NewScenario("First", 16, 16);
    // The main state is the step worker's while a step runs, so the script runs before.
    RunScript("SetObjectIDCurrentIndex(0, 1, 0, 0)");
    RunFrame(0.3);
    RunFrame(0.1);
    // Makes sure the replacement below happens while First still has its step thread out, which is
    // the case this test is for.
    ASSERT_TRUE(RunningScenario()->Step().ThreadRunning());
    Quellmar_NewScenario("Second", 32, 16);
    GScenario* second = RunningScenario();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->FileName(), "Second");
    // The script had moved First's object counter. The new scenario begins at 1 again, so no
    // counter is carried over from the one it replaces.
    EXPECT_EQ(second->IDCounters().nextObject, 1u);
    EXPECT_EQ(second->StepCount(), 0u);
    RunFrame(0.3);
    RunFrame(0.1);
    // Take-down (in TearDown) joins the running step and deletes the scenario.
    EXPECT_TRUE(second->Step().ThreadRunning());
}

// A loader standing in for the scenario archives: every name gives a new scenario with one map, made
// only once the previous scenario is gone.
class NewScenarioLoader : public test::RecordingServices {
public:
    std::shared_ptr<FrameScenario> LoadScenario(const std::string& name, const std::string&, int32_t player,
                                                uint32_t seed) override {
        // Checked before the new scenario is made. The result is and-ed with the earlier ones, so
        // one call that finds a scenario still running keeps the flag false for good.
        previousGoneFirst = previousGoneFirst && !RunningFrameScenario();
        auto scenario = MakeScenario(static_cast<uint32_t>(player), seed, **engine_main_state);
        scenario->CreateNew(name, 16, 16);
        return scenario;
    }
    // Stays true if the loader is never called, so it means something only together with a check
    // that the requested scenario arrived.
    bool previousGoneFirst = true;
};

TEST_F(ScenarioEngineTest, AScenarioRequestReplacesTheScenarioAfterAFrameWithADueStep) {
    NewScenarioLoader loader;
    test::InstallService(frame_game, &loader);
    Quellmar_NewScenario("First", 16, 16);
    RunScript("LoadScenario('Next')");
    // This frame follows one without a due step, so the request made by the script has to wait and
    // First stays.
    RunFrame(0.1);
    EXPECT_EQ(RunningScenario()->FileName(), "First") << "no step was due in the frame before";
    RunFrame(0.3);
    // The step becomes due in this frame, yet the request is still pending at its end. Only the
    // following frame, which has a due step behind it, swaps the scenarios.
    RunFrame(0.1);
    EXPECT_TRUE(engine_core->stepDue);
    EXPECT_EQ(RunningScenario()->FileName(), "First");
    RunFrame(0.1);
    EXPECT_EQ(RunningScenario()->FileName(), "Next");
    EXPECT_TRUE(loader.previousGoneFirst);
    EXPECT_EQ(RunningScenario()->StepCount(), 0u);
    RunFrame(0.3);
    RunFrame(0.1);
    RunningScenario()->JoinStepThread();
    // The count starts afresh with the new scenario: 0.3 s and one more frame give its first step.
    EXPECT_EQ(RunningScenario()->StepCount(), 1u);
    // The loader is a local of this test, while TearDown still uses the engine. The fixture's own
    // services go back in before the loader is destroyed.
    test::InstallService(frame_game, &services);
}

TEST_F(ScenarioEngineTest, AMapThatCannotBeMadeLeavesNoScenarioAndANegativeSizeAnEmptyMap) {
    Quellmar_NewScenario("Old", 16, 16);
    Quellmar_NewScenario("Huge", 4096, 16);
    // The failed creation does not bring Old back: the running scenario is already gone when the
    // new map turns out to be impossible.
    EXPECT_EQ(Quellmar_ScenarioLoaded(), 0);
    EXPECT_NE(Log().find("Could not create scenario \"Huge\": "), std::string::npos) << Log();
    Quellmar_NewScenario("Empty", -5, 16);
    ASSERT_EQ(Quellmar_ScenarioLoaded(), 1);
    // A width of -5 ends up as 0 rather than as a huge unsigned number, and the steps below show
    // that a map without cells can still be stepped.
    EXPECT_EQ(RunningScenario()->Maps().Current()->Width(), 0u);
    RunFrame(0.3);
    RunFrame(0.1);
    RunningScenario()->JoinStepThread();
    EXPECT_EQ(RunningScenario()->StepCount(), 1u);
}

TEST_F(ScenarioEngineTest, TheApplicationsActivityMutesAndUnmutesEveryMusicChannel) {
    // With no scenario there are no channels to mute, so the call only records the activity.
    Quellmar_SetAppActive(0);
    EXPECT_FALSE(engine_core->appActive);
    Quellmar_NewScenario("Music", 16, 16);
    GMusicManager& music = RunningScenario()->Music().Manager();
    Quellmar_SetAppActive(0);
    // The engine was already inactive, but the call still queues one command for each channel. No
    // frame runs in this test, so nothing drains the queue and the next call doubles the count.
    EXPECT_EQ(music.QueuedCommands(), MusicChannelCount);
    Quellmar_SetAppActive(1);
    EXPECT_TRUE(engine_core->appActive);
    EXPECT_EQ(music.QueuedCommands(), 2 * MusicChannelCount);
}

TEST_F(ScenarioEngineTest, TheMinimapTextureHoldsOneUseUntilTheScenarioGoes) {
    std::filesystem::create_directories("Art");
    // Empty files are enough, because the test looks only at which texture is set and how often it
    // is used.
    test::WriteFile("Art/MiniA.dds", "");
    test::WriteFile("Art/MiniB.dds", "");
    Quellmar_NewScenario("Mini", 16, 16);
    RunScript("SetMiniMapTexture('Art/MiniA')");
    RunScript("SetMiniMapTexture('Art/MiniA')");
    GTexture* first = RunningScenario()->MiniMapTexture();
    ASSERT_NE(first, nullptr);
    // Setting the same texture twice must not leave two uses behind, or the single release when
    // the scenario goes would never bring the count to 0.
    EXPECT_EQ(first->useCount, 1u);
    RunScript("SetMiniMapTexture('Art/MiniB')");
    GTexture* second = RunningScenario()->MiniMapTexture();
    // Reads the first texture after its last use is given up, so this relies on a texture with no
    // uses staying in memory.
    EXPECT_EQ(first->useCount, 0u);
    EXPECT_EQ(second->useCount, 1u);
    EXPECT_EQ(RunningScenario()->MiniMapTexture(), second);
    Quellmar_UnLoadScenario();
    EXPECT_EQ(second->useCount, 0u);
}

// The frame's scenario loader is the engine's own; everything else is recorded.
class EngineLoader : public test::RecordingServices {
public:
    std::shared_ptr<FrameScenario> LoadScenario(const std::string& name, const std::string& music,
                                                int32_t player, uint32_t seed) override {
        // The qualified name calls the engine's loader directly. An ordinary virtual call would
        // come back to this override.
        return FrameGame::LoadScenario(name, music, player, seed);
    }
};

// Records, from inside a member script, whether the loading music streams while the members run.
bool pumpingDuringLoad = false;
// Called from the archive's ScenarioProperties.txt. It needs the scenario to be reachable as the
// running one before its members run; otherwise the flag stays false.
int CheckLoadingMusic(LuaState*) {
    GScenario* scenario = RunningScenario();
    pumpingDuringLoad = scenario && scenario->Music().Pump().Running() && !ScenarioLoadFinished();
    return 0;
}

// Adds a small archive, Levels/Hand.twkscn, and the engine's real loader to the base fixture. The
// member scripts count their own runs in Lua globals, so a test can tell how often each was
// executed.
class ScenarioArchiveEngineTest : public ScenarioEngineTest {
protected:
    void SetUp() override {
        ScenarioEngineTest::SetUp();
        test::InstallService(frame_game, &loader);
        // Failed opens should not hold up the tests. The setting outlives the fixture, so TearDown
        // puts 3000 ms back.
        SetScenarioOpenFailurePause(std::chrono::milliseconds(0));
        templates = std::make_unique<scenario_test::ArchiveTemplates>();
        (**engine_main_state).RegisterGlobalFunction("CheckLoadingMusic", &CheckLoadingMusic);
        // The flag is a global of the test program and would otherwise keep the result of an
        // earlier test.
        pumpingDuringLoad = false;
        // A terrain-only scenario of two maps, as the editor would hand it over.
        std::filesystem::create_directories("Levels");
        // Only the first map has a properties script, so one load raises mapRuns by 1 although the
        // archive has two maps.
        scenario_test::WriteZip(
            "Levels/Hand.twkscn",
            {{"ScenarioProperties.txt", "SetObjectIDCurrentIndex(1,2,0,0)\r\nCheckLoadingMusic()\r\n"},
             {"MapBin0.map", scenario_test::MapBinMember("Hand", 32, 16)},
             {"MapBin1.map", scenario_test::MapBinMember("Cave", 16, 16)},
             {"MapProperties0.txt", "var M=MapList[1]\r\nmapRuns = mapRuns + 1\r\n"},
             {"LevelScript.txt", LevelScript}});
        // The member scripts add 1 to these globals. They must be numbers before the first load,
        // as adding to nil is a Lua error.
        for (const char* global : {"mapRuns", "levelRuns", "savedBack"})
            (**engine_main_state)
                .Globals()
                .Set(LuaValue::String((**engine_main_state).global->NewStringFromText(global)),
                     LuaValue::Number(0));
    }
    void TearDown() override {
        templates.reset();
        SetScenarioOpenFailurePause(std::chrono::milliseconds(3000));
        ScenarioEngineTest::TearDown();
    }
    // The pending save of the running scenario under the user folder's "Saves", written at the next
    // frame start; its members.
    scenario_test::Members SaveThroughFrame(const std::string& saveName) {
        RunScript(("SaveGame('" + saveName + "')").c_str());
        // The script only leaves a request, and a frame has to run to carry it out. A length of
        // 0.0 adds no time, so saving brings no step nearer.
        RunFrame(0.0);
        return scenario_test::ArchiveMembers(SavePath(saveName));
    }
    static LuaValue Global(const char* globalName) {
        LuaState& state = **engine_main_state;
        return state.Globals().Get(LuaValue::String(state.global->NewStringFromText(globalName)));
    }
    static float GlobalNumber(const char* globalName) { return Global(globalName).AsNumber(); }
    static std::string GlobalText(const char* globalName) {
        LuaState& state = **engine_main_state;
        const LuaValue value = Global(globalName);
        // Anything but a string gives an empty text, so a global still at its starting 0 does not
        // match an expected string.
        if (!value.IsString()) return "";
        const LuaString* text = state.global->String(value.payload);
        return {text->Text(), text->length};
    }
    static std::string SavePath(const std::string& saveName) {
        return *user_folder + "\\Saves\\" + saveName + ".twksav";
    }

    static constexpr const char* LevelScript = "levelRuns = levelRuns + 1";
    EngineLoader loader;
    // Held by pointer so that it can be made after the engine is set up and released before the
    // engine is taken down.
    std::unique_ptr<scenario_test::ArchiveTemplates> templates;
};

TEST_F(ScenarioArchiveEngineTest, AScenarioLoadsThroughTheFrameStepsSavesAndLoadsBackTheSame) {
    RunScript("LoadScenario('Levels/Hand')");
    // No scenario is running, so the request is served in the very first frame, without waiting
    // for a due step as a replacement does.
    RunFrame(0.1);
    GScenario* scenario = RunningScenario();
    ASSERT_NE(scenario, nullptr) << Log();
    // The file name gains the extension that the script left out, while currentScenarioName below
    // keeps the name as it was asked for.
    EXPECT_EQ(scenario->FileName(), "Levels/Hand.twkscn");
    ASSERT_EQ(scenario->Maps().Count(), 2u);
    EXPECT_EQ(scenario->Maps().At(1)->Name(), "Cave");
    EXPECT_EQ(scenario->Maps().Current(), scenario->Maps().At(0));
    // The archive's script passes 1 and 2 as the first two values, which combine as bytes, low one
    // first: 1 + 2 * 256 = 513.
    EXPECT_EQ(scenario->IDCounters().nextObject, 513u);
    EXPECT_EQ(scenario->Source().levelScript, LevelScript);
    EXPECT_EQ(GlobalNumber("mapRuns"), 1.0f);
    EXPECT_EQ(GlobalNumber("levelRuns"), 1.0f);
    EXPECT_EQ(engine_core->scriptErrors, std::vector<std::string>{});
    EXPECT_EQ(engine_core->currentScenarioName, "Levels/Hand");
    EXPECT_NE(Log().find("Scenario Loaded"), std::string::npos);

    // A few frames of steps on the worker.
    for (int frame = 0; frame < 3; ++frame) {
        RunFrame(0.3);
        RunFrame(0.1);
    }
    // Besides settling the step count, this keeps the worker away from the scenario while the
    // lines below change its state directly.
    scenario->JoinStepThread();
    EXPECT_GE(scenario->StepCount(), 2u);

    // State only a saved game keeps.
    scenario->Player(3)->resources[4] = 40.5f;
    scenario->IDCounters().nextFormation = 9;
    // The change is made in the second map, which is not the current one, so the save has to cover
    // every map to bring it back.
    scenario->Maps().At(1)->FogSections()[0]->bits[3] = 0x5A;
    RunScript("Saved = {Mission = 'bridge', Wave = 3}");
    const scenario_test::Members saved = SaveThroughFrame("game");
    ASSERT_FALSE(saved.empty()) << Log();
    EXPECT_EQ(saved.back(), (std::pair<std::string, std::string>{"LevelScript.txt", LevelScript}));

    // Loaded back through the export, which hands over the level script.
    const char* levelScript = Quellmar_LoadScenario("Saves/game");
    ASSERT_NE(levelScript, nullptr) << Log();
    EXPECT_STREQ(levelScript, LevelScript);
    GScenario* loaded = RunningScenario();
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(engine_core->stepDue);
    ASSERT_EQ(loaded->Maps().Count(), 2u);
    EXPECT_EQ(loaded->Maps().At(0)->Name(), "Hand");
    EXPECT_EQ(loaded->IDCounters().nextObject, 513u);
    EXPECT_EQ(loaded->IDCounters().nextFormation, 9u);
    EXPECT_EQ(loaded->Player(3)->resources[4], 40.5f);
    EXPECT_EQ(loaded->Maps().At(1)->FogSections()[0]->bits[3], 0x5A);
    EXPECT_EQ(loaded->Source().levelScript, LevelScript);
    // One run from the archive and one from the save: loading a saved game executes the level
    // script again.
    EXPECT_EQ(GlobalNumber("levelRuns"), 2.0f);
    // Joining the two fields turns the number 3 into text, so "bridge3" needs both the string and
    // the number to be there.
    RunScript("savedBack = Saved.Mission .. Saved.Wave");
    EXPECT_EQ(GlobalText("savedBack"), "bridge3");
    EXPECT_EQ(engine_core->scriptErrors, std::vector<std::string>{});

    // Saving the loaded game again writes the same members.
    const scenario_test::Members again = SaveThroughFrame("again");
    // Stops on different member lists, because the loop below uses one index for both.
    ASSERT_EQ(scenario_test::MemberNames(again), scenario_test::MemberNames(saved));
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(again[i].second, saved[i].second) << saved[i].first;

    Quellmar_UnLoadScenario();
    EXPECT_EQ(Quellmar_ScenarioLoaded(), 0);
    RunFrame(0.3);
    RunFrame(0.1);
}

TEST_F(ScenarioArchiveEngineTest, TheLoadingMusicStreamsWhileTheMembersRunAndStopsAfter) {
    std::filesystem::create_directories("Music");
    test::WriteFile("Music/Loading.ogg", test::EncodeToneOgg(0.5, 1, 22050));
    RunScript("LoadScenario('Levels/Hand.twkscn', 'Music/Loading.ogg')");
    RunFrame(0.1);
    GScenario* scenario = RunningScenario();
    ASSERT_NE(scenario, nullptr) << Log();
    // Set by CheckLoadingMusic during the load. The pump can no longer be caught running from
    // here, since it has stopped by the time the frame returns.
    EXPECT_TRUE(pumpingDuringLoad);
    EXPECT_FALSE(scenario->Music().Pump().Running());
    EXPECT_TRUE(ScenarioLoadFinished());
    EXPECT_NE(scenario->Music().Manager().Track(0), nullptr);
    // Only the pump ends with the load; the track itself stays in channel 0 and goes on playing.
    EXPECT_TRUE(scenario->Music().Manager().IsPlaying(0));
}

TEST_F(ScenarioArchiveEngineTest, LoadingAppliesTheWholeMapPathChangeOnlyWhenItIsAskedFor) {
    const struct {
        bool unitAI;
        int32_t collisionMapLevel;
        size_t queuedAfterLoad;
    } cases[] = {{true, -1, 0}, {false, 0, 0}, {false, -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collisionMapLevel);
        engine_settings->unitAIEnabled = c.unitAI;
        engine_settings->collisionMapLevelToDraw = c.collisionMapLevel;
        ASSERT_NE(Quellmar_LoadScenario("Levels/Hand.twkscn"), nullptr) << Log();
        for (const auto& map : RunningScenario()->Maps().List())
            EXPECT_EQ(map->PathMap()->queued_changes().size(), c.queuedAfterLoad) << map->Name();
    }
}

TEST_F(ScenarioArchiveEngineTest, ScenarioExportsRefuseBadNamesAndSaveUnderTheScenarioExtension) {
    EXPECT_EQ(Quellmar_LoadScenario("Levels/Missing"), nullptr);
    EXPECT_NE(Log().find("Could not find scenario to load \"Levels/Missing\""), std::string::npos) << Log();
    EXPECT_EQ(Quellmar_LoadScenario("../Levels/Hand.twkscn"), nullptr);
    EXPECT_EQ(Quellmar_LoadScenario(nullptr), nullptr);
    EXPECT_EQ(Quellmar_ScenarioLoaded(), 0);
    // Without a scenario nothing is saved.
    Quellmar_SaveScenario("Levels/Nothing", "");
    EXPECT_FALSE(std::filesystem::exists("Levels/Nothing.twkscn"));

    // Values that a load has to clear. Without them the two checks after the load would pass even
    // if it left the step timing alone.
    engine_core->stepAccumulator = 1234;
    engine_core->stepDue = true;
    ASSERT_NE(Quellmar_LoadScenario("Levels/Hand"), nullptr);
    EXPECT_EQ(engine_core->stepAccumulator, 0);
    EXPECT_FALSE(engine_core->stepDue);
    // Three spellings of one name save to the same file; the previous one is kept as the backup.
    const struct {
        const char* name;
        const char* levelScript;
    } saves[] = {
        {"Levels/Edited", "-- one"}, {"Levels/Edited.twk", "-- two"}, {"Levels/Edited.twkscn", "-- three"}};
    for (const auto& save : saves) {
        Quellmar_SaveScenario(save.name, save.levelScript);
        const scenario_test::Members members = scenario_test::ArchiveMembers("Levels/Edited.twkscn");
        ASSERT_FALSE(members.empty()) << save.name;
        EXPECT_EQ(members.back().second, save.levelScript);
        // A scenario save is not a saved game.
        EXPECT_EQ(members.front().second, "SetObjectIDCurrentIndex(1,2,0,0)\r\n");
    }
    // Each save moves the previous file to the backup, so after three saves the backup holds the
    // second.
    EXPECT_EQ(scenario_test::ArchiveMembers("Levels/Edited.twkbak").back().second, "-- two");
    Quellmar_SaveScenario("Levels/Edited.twksav", "");
    // Unlike .twk and .twkscn, the saved game extension counts as part of the name, and the
    // scenario extension is added after it.
    EXPECT_TRUE(std::filesystem::exists("Levels/Edited.twksav.twkscn"));

    const std::string absolute = (std::filesystem::current_path() / "Outside").string();
    // Three ways out of the game's folder: straight up, up again after first going down, and an
    // absolute path. The log shows each name with the extension already added.
    for (const std::string& name :
         {std::string("../Outside"), std::string("Levels/../../Outside"), absolute}) {
        Quellmar_SaveScenario(name.c_str(), "");
        EXPECT_NE(Log().find("Refused to save scenario \"" + name + ".twkscn\""), std::string::npos) << name;
    }
    // Covers the first two names at once, as Levels/../../Outside leads to the same file.
    EXPECT_FALSE(std::filesystem::exists("../Outside.twkscn"));
    EXPECT_FALSE(std::filesystem::exists(absolute + ".twkscn"));
    // The loaded scenario stays.
    EXPECT_EQ(Quellmar_ScenarioLoaded(), 1);
}

} // namespace
