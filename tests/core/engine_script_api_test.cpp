// The engine's main script state: its globals and the engine core's global functions.
#include "base/engine_settings.h"
#include "bindings/script_class_tags.h"
#include "core/engine_globals.h"
#include "core/engine_script_api.h"
#include "core/engine_script_functions.h"
#include "core/scenario_owner.h"
#include "core/script_error_report.h"
#include "interface/g_interface_requests.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/g_trigger_set.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"
#include "steam/steam_api.h"
#include "win32_standin.h"

#include "support/saved_script_globals.h"
#include "support/temp_folder.h"
#include "userdata/user_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// 2011-03-04 05:06:07 UTC as a file time.
constexpr int64_t FixedNow = 116444736000000000LL + 1299215167LL * 10'000'000LL;
// Returns the same moment on every call, so the server time tests can compare exact seconds. File
// times count in steps of 100 nanoseconds, hence the factor of 10,000,000 per second in the
// constant.
int64_t FixedClock() {
    return FixedNow;
}

// Builds the engine's real global objects and main script state around each test, then runs
// scripts in that state. Scripts are checked in two ways: Results turns returned values into text,
// and the tests read the requests that commands leave in engine_core, such as pending saves or the
// next scenario. Because these objects are process-wide, each test has to load and unload them
// itself, and the order in SetUp and TearDown matters.
class EngineScriptApi : public ::testing::Test {
protected:
    void SetUp() override {
        LoadEngineGlobals(RasterGlobal::WithoutRaster);
        InstallScriptErrorReport();
        win32::SetFileTimeSource(&FixedClock);
        steam::ResetStandIn();
        RegisterEngineScriptApi(false);
        engine_core->interfaceRequests = std::make_unique<GInterfaceRequests>();
        engine_settings->hideErrors = false;
    }
    // The request box goes while engine_core still exists, and the globals are unloaded last
    // because the steps before still rely on them.
    void TearDown() override {
        engine_core->interfaceRequests.reset();
        CloseEngineScriptApi();
        win32::SetFileTimeSource(nullptr);
        savedGlobals_.Restore();
        UnloadEngineGlobals();
    }

    // Follows the global pointer on each call, so it is valid only between SetUp and TearDown.
    LuaState& State() { return *LuaEngineMainState; }
    // Looks the name up in the globals table directly, so a function can be inspected without
    // being called.
    LuaValue Global(const char* name) {
        return State().Globals().Get(LuaValue::String(State().global->NewStringFromText(name)));
    }
    // True only if the text both compiles and runs without an error; the error text is then found
    // through LastError.
    bool Run(const std::string& text) { return State().DoString(text.c_str(), "test") == 0; }
    // The results of `return <expressions>` as text, numbers with %g.
    std::vector<std::string> Results(const std::string& expressions) {
        LuaState& state = State();
        LuaStackGuard guard(state);
        // Counted before loading, so only the new values are collected: with 1 value already in
        // the frame and 3 results, the loop reads indexes 2 to 4.
        const int before = state.FrameCount();
        const std::string text = "return " + expressions;
        std::vector<std::string> out;
        // The -1 asks for all results instead of a fixed number. A failure to compile or to run
        // gives the marker "<failed>", which no test expects, so it shows up as a mismatch.
        if (state.LoadBuffer(text.data(), text.size(), "test") != 0 || state.CallFunction(0, -1) != 0)
            return {"<failed>"};
        for (int index = before + 1; index <= state.FrameCount(); ++index) {
            if (state.IsNumber(index)) {
                char number[32];
                // %g leaves out trailing zeros, so the number 1 becomes "1" and expected lists
                // stay short.
                std::snprintf(number, sizeof number, "%g", static_cast<double>(state.ToNumber(index)));
                out.emplace_back(number);
            } else if (state.IsBoolean(index)) {
                out.emplace_back(state.ToBoolean(index) ? "true" : "false");
            } else if (state.IsHandle(index)) {
                // The prefix keeps a handle apart from a number with the same digits, which
                // matters for server times.
                out.push_back("handle " + std::to_string(state.ToHandle(index)));
            } else if (state.IsNil(index)) {
                // A returned nil gives the entry "nil", whereas a call that returns nothing gives
                // an empty list.
                out.emplace_back("nil");
            } else {
                out.emplace_back(state.ToString(index));
            }
        }
        return out;
    }
    // Runs the call in a script thread of its own, because the waiting functions need something
    // that can be suspended. The yielded number is left on top of that thread's stack.
    // std::to_string prints six decimals, so 3 reads "3.000000" here but "3" in Results.
    std::vector<std::string> YieldOf(const std::string& call) {
        std::unique_ptr<LuaState> thread = LuaState::NewThread(State());
        if (thread->LoadBuffer(call.data(), call.size(), "trigger") != 0 || thread->Resume(0) != 0)
            return {"<failed>"};
        return {std::to_string(thread->ToNumber(-1))};
    }
    // Gives the newest reported error, or an empty text if there is none.
    std::string LastError() {
        const auto errors = ScriptErrorList();
        return errors.empty() ? std::string() : errors.back();
    }

    // Relative names used by the tests, such as Log1.txt, land in this folder.
    test::ScopedTempFolder folder;

private:
    // A member, so it is built before SetUp changes the script globals and is still there when
    // TearDown restores them.
    test::SavedScriptGlobals savedGlobals_;
};

// Only the tag is checked, so functions with effects, such as SaveGame or Pause, are never called
// here. A failure prints the missing name.
TEST_F(EngineScriptApi, RegistersItsGlobalsAndEveryGlobalFunction) {
    EXPECT_EQ(Results("Editor_Run, AppSetting.HideErrors"), (std::vector<std::string>{"false", "false"}));
    EXPECT_TRUE(Global("InterfaceData").IsTable());
    for (const char* name : {"Server_GetValue",
                             "KeyPressed",
                             "AddChatText",
                             "Wait",
                             "WaitReal",
                             "PlayMusic",
                             "LoadMusic",
                             "LengthMusic",
                             "UnloadMusic",
                             "IsPlayingMusic",
                             "PauseMusic",
                             "SeekMusic",
                             "GetMusicVolume",
                             "SetMusicVolume",
                             "ScenarioExists",
                             "LoadScenario",
                             "LoadPrevScenario",
                             "LoadRMS",
                             "SaveGame",
                             "SaveRecordedGame",
                             "SetGameSpeed",
                             "GetGameSpeed",
                             "SetFlyMode",
                             "SetMiniMapTexture",
                             "ReplaceSelectedUnit",
                             "DebugOutput",
                             "Pause",
                             "Unpause",
                             "CreateProceduralGrass",
                             "DBExec",
                             "CreateWalkMesh",
                             "make_mo",
                             "OpenInterfaceWindow",
                             "InterfaceSignalReturn",
                             "InterfaceSignal",
                             "GetServerTime",
                             "AddToServerTime",
                             "ServerTimePast",
                             "TillServerTimePast",
                             "ServerTimeToDateTime",
                             "SetSteamAchievement",
                             "Log",
                             "Random",
                             "DoFile"})
        EXPECT_EQ(Global(name).tag, LuaTagCFunction) << name;
}

// The sign of the yielded number tells the two waits apart: Wait(3) yields 3 and WaitReal(5)
// yields -5. That is why Wait has to turn a negative time into 0; otherwise Wait(-5) would look
// like WaitReal(5).
TEST_F(EngineScriptApi, WaitingYieldsTheWaitForTheTriggerRunner) {
    EXPECT_EQ(YieldOf("Wait(-5)"), std::vector<std::string>{"0.000000"});
    EXPECT_EQ(YieldOf("Wait(3)"), std::vector<std::string>{"3.000000"});
    EXPECT_EQ(YieldOf("WaitReal(5)"), std::vector<std::string>{"-5.000000"});
    // A script the engine runs directly cannot yield.
    EXPECT_FALSE(Run("Wait(1)"));
}

TEST_F(EngineScriptApi, GameSpeedReturnsThePreviousFactor) {
    // The setter returns the factor it replaces, here the initial 1, so a script can put it back
    // later. The next two checks depend on this call having run.
    EXPECT_EQ(Results("SetGameSpeed(2)"), std::vector<std::string>{"1"});
    EXPECT_EQ(Results("GetGameSpeed()"), std::vector<std::string>{"2"});
    EXPECT_EQ(engine_core->gameSpeed, 2.0f);
}

// Server times are handles holding whole seconds, not script numbers. The four amounts are days,
// hours, minutes and seconds, both when adding and when reading back the time left.
TEST_F(EngineScriptApi, ServerTimeCountsWholeSecondsOfTheEngineClock) {
    const std::string now = "handle " + std::to_string(1299215167u);
    EXPECT_EQ(Results("GetServerTime()"), std::vector<std::string>{now});
    EXPECT_EQ(Results("AddToServerTime(0, 0, 0, 0)"), std::vector<std::string>{now});
    // Adds 86400 + 3600 + 60 + 1 = 90061 seconds, and splitting that difference gives the same
    // four ones.
    EXPECT_EQ(Results("TillServerTimePast(AddToServerTime(1, 1, 1, 1))"),
              (std::vector<std::string>{"1", "1", "1", "1"}));
    // A time 61 seconds ago splits into -1 minute and -1 second. Each part carries the sign, with
    // no borrowing from the days.
    EXPECT_EQ(Results("TillServerTimePast(AddToServerTime(0, 0, -1, -1))"),
              (std::vector<std::string>{"0", "0", "-1", "-1"}));
    // One second ago is past, but the current second isn't: the comparison is strict.
    EXPECT_EQ(Results("ServerTimePast(AddToServerTime(0, 0, 0, -1)), ServerTimePast(GetServerTime())"),
              (std::vector<std::string>{"true", "false"}));
    EXPECT_EQ(Results("ServerTimeToDateTime(GetServerTime())"),
              (std::vector<std::string>{"2011", "3", "4", "5", "6", "7"}));
    // 15037 days, 5 hours, 6 minutes and 7 seconds are 1299196800 + 18367 = 1299215167 seconds,
    // exactly the fixed time. The result is second 0, the start of 1970.
    EXPECT_EQ(Results("ServerTimeToDateTime(AddToServerTime(-15037, -5, -6, -7))"),
              (std::vector<std::string>{"1970", "1", "1", "0", "0", "0"}));
    // A plain number isn't taken as a time; the error has to mention the handle that was wanted.
    EXPECT_FALSE(Run("ServerTimePast(5)"));
    EXPECT_NE(LastError().find("Handle"), std::string::npos) << LastError();
}

// Scripts don't touch the interface directly; they leave text lines and signals in the request
// box, and the Take calls collect them.
TEST_F(EngineScriptApi, TextAndSignalsGoToTheRequestBox) {
    ASSERT_TRUE(Run("AddChatText('hello') DebugOutput('debug line') InterfaceSignal('NoScenario', 1)"));
    // With errors hidden, DebugOutput still succeeds but adds no line, so 'hidden' must be missing
    // from the list below.
    engine_settings->hideErrors = true;
    ASSERT_TRUE(Run("DebugOutput('hidden')"));
    EXPECT_EQ(engine_core->interfaceRequests->TakeTextLines(),
              (std::vector<std::string>{"hello", "debug line"}));
    // Without a scenario no signal is queued, and a signal that waits for an answer returns nothing.
    EXPECT_TRUE(engine_core->interfaceRequests->TakeSignals().empty());
    // An empty list, not {"nil"}: the call returns no value at all.
    EXPECT_EQ(Results("InterfaceSignalReturn('Ask')"), std::vector<std::string>{});
}

TEST_F(EngineScriptApi, MusicChannelsOutsideOneToNineAreRefusedAndSavesNeedPlainNames) {
    // 0 and 10 lie just outside the range on either side. The calls are refused without raising,
    // so the script runs to its end.
    ASSERT_TRUE(Run("PlayMusic(10, false, 0) PlayMusic(0, false, 0)"));
    // Channel 5 is in range but nothing was loaded into it, so its volume is nil instead of a
    // number.
    EXPECT_EQ(Results("IsPlayingMusic(10), IsPlayingMusic(0), GetMusicVolume(5)"),
              (std::vector<std::string>{"false", "false", "nil"}));
    // A name that is no plain file name is refused with a log line, not with an error, and never queued.
    for (const char* name : {"'../x'", "'a/b'", "'a\\\\b'", "'C:x'", "'..'", "'.'", "'a..b'", "'/etc/x'"})
        EXPECT_TRUE(Run(std::string("SaveGame(") + name + ")")) << name << ": " << LastError();
    ASSERT_TRUE(Run("SaveGame('slot1') SaveGame('<self>')"));
    // Exactly these two entries prove that none of the eight refused names was queued. "<self>" is
    // accepted as it stands.
    EXPECT_EQ(engine_core->pendingSaves, (std::vector<std::string>{"slot1", "<self>"}));
    EXPECT_NE(test::ReadFile("Log1.txt").find("SaveGame refused \"a/b\": not a plain file name"),
              std::string::npos);
}

TEST_F(EngineScriptApi, AchievementsAreRecordedAndLoggedWithoutSteam) {
    ASSERT_TRUE(Run("SetSteamAchievement('FirstWin')"));
    EXPECT_EQ(steam::SetAchievements(), std::vector<std::string>{"FirstWin"});
    EXPECT_NE(test::ReadFile("Log1.txt").find("Steam achievement \"FirstWin\" recorded"), std::string::npos);
}

// The commands only record what is wanted in engine_core. LoadScenario fills scenarioRequest,
// while LoadRMS writes its name to randomMapName and leaves the scenario's name alone.
TEST_F(EngineScriptApi, ScenarioCommandsWriteTheRequest) {
    ASSERT_TRUE(Run("LoadScenario('Levels/One', 'load.ogg') LoadRMS('random')"));
    EXPECT_EQ(engine_core->scenarioRequest.name, "Levels/One");
    EXPECT_EQ(engine_core->scenarioRequest.loadingMusic, "load.ogg");
    // The script passed neither a player nor a seed; 1 and 13 are what the request holds without
    // them.
    EXPECT_EQ(engine_core->scenarioRequest.localPlayerIndex, 1);
    EXPECT_EQ(engine_core->scenarioRequest.randomSeed, 13u);
    EXPECT_EQ(engine_core->randomMapName, "random");
    // An unknown key name counts as not pressed instead of raising.
    EXPECT_EQ(Results("KeyPressed('F1'), KeyPressed('nonsense key')"),
              (std::vector<std::string>{"false", "false"}));
    // A second request replaces the first; without a music (or with nil) the earlier music stays.
    ASSERT_TRUE(Run("LoadScenario('Levels/Two') LoadScenario('Levels/Three', nil)"));
    EXPECT_EQ(engine_core->scenarioRequest.name, "Levels/Three");
    EXPECT_EQ(engine_core->scenarioRequest.loadingMusic, "load.ogg");
    ASSERT_TRUE(Run("LoadScenario('Levels/Four', 'other.ogg')"));
    EXPECT_EQ(engine_core->scenarioRequest.loadingMusic, "other.ogg");
    // Unlike a missing or nil argument, a number is refused with an error and isn't turned into
    // text.
    EXPECT_FALSE(Run("LoadScenario(4, 'x')"));
    EXPECT_NE(LastError().find("incorrect type wanted String or Nil got Number"), std::string::npos)
        << LastError();
    // A save without a name, or with nil, saves the running scenario.
    ASSERT_TRUE(Run("SaveGame() SaveGame('slot') SaveGame(nil)"));
    // The queue keeps the order of the calls and doesn't merge equal entries: "<self>" appears
    // twice.
    EXPECT_EQ(engine_core->pendingSaves, (std::vector<std::string>{"<self>", "slot", "<self>"}));
}

// The name decides where to look: names starting with Saves are searched under the user folder,
// others under the working folder. A name of a refused form gives false even if it leads to a real
// file.
TEST_F(EngineScriptApi, ScenarioExistsUsesTheNameAsGiven) {
    // Hides the fixture's folder of the same name, so the paths in this test belong to this newer
    // one.
    test::ScopedTempFolder folder;
    *user_folder = (folder.path() / "User").string();
    // A scenario may be a folder as well as a packed file; this one has to count as existing.
    std::filesystem::create_directories("Levels/Folder.twkscn");
    std::filesystem::create_directories("User/Saves");
    // The unnamed stream closes at the end of the statement, so the file is complete before any
    // lookup.
    std::ofstream("Levels/Packed.twkscn") << "x";
    std::ofstream("User/Saves/slot.twksav") << "x";
    std::ofstream("User/Root.twksav") << "x";
    // Points to a file that does exist, so the expected false comes from the absolute form and not
    // from a missing file.
    const std::string absolute = (folder.path() / "Levels/Packed.twkscn").string();
    // The LoadScenario rows stand last because they change the request: they return whether the
    // name exists, and the final one leaves its name for the check after the loop. In the row with
    // \0, the part before the zero byte is an existing file, so the whole name has to be judged.
    struct Case {
        std::string call;
        const char* exists;
    } cases[] = {
        {"ScenarioExists('Levels/Packed.twkscn')", "true"},
        {"ScenarioExists('Levels/Folder.twkscn')", "true"},
        {"ScenarioExists('Levels/Packed')", "false"}, // no extension is added
        {"ScenarioExists('Levels/Missing.twkscn')", "false"},
        {"ScenarioExists('Saves/slot.twksav')", "true"}, // under the user folder
        {"ScenarioExists('Saves/other.twksav')", "false"},
        {"ScenarioExists('User/Saves/slot.twksav')", "false"},
        {"ScenarioExists(nil)", "false"},
        {"ScenarioExists('Levels/Packed.twkscn\\0tail')", "false"},
        // Only names inside the working folder, or inside the user folder's saves, are looked up.
        {"ScenarioExists('Levels/../Levels/Packed.twkscn')", "false"},
        {"ScenarioExists('" + absolute + "')", "false"},
        {"ScenarioExists('Saves/../Saves/slot.twksav')", "false"},
        {"ScenarioExists('Saves\\\\slot.twksav')", "true"},
        {"ScenarioExists('Root.twksav')", "false"},
        {"ScenarioExists('Saves/slot.twksav\\n')", "false"},
        {"LoadScenario('Saves/slot.twksav')", "true"},
        {"LoadScenario('Levels/Packed')", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Results(c.call), std::vector<std::string>{c.exists}) << c.call;
    // LoadScenario returned false for this name but still wrote it into the request.
    EXPECT_EQ(engine_core->scenarioRequest.name, "Levels/Packed");
    // Leaving the argument out is an error, although an explicit nil simply gives false.
    EXPECT_FALSE(Run("ScenarioExists()"));
}

// A host that ends without Quellmar_TakeDown: at library unload the scenario must end while the
// main state it writes into still exists.
TEST(EngineUnload, AScenarioLeftRunningEndsBeforeTheMainStateCloses) {
    test::ScopedTempFolder folder;
    // Built before the engine globals are loaded and restored by hand at the end, as this test has
    // no fixture to do it.
    test::SavedScriptGlobals savedGlobals;
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    InstallScriptErrorReport();
    RegisterEngineScriptApi(false);
    // Switched on before the map script runs, since this test needs a scenario that really has
    // script content.
    engine_settings->triggerScriptsEnabled = true;
    {
        // The block ends the local pointer's life, so after it the test keeps the scenario only
        // through RunningFrameScenario.
        auto scenario = MakeScenario(1, 13, **engine_main_state);
        scenario->Maps().Add("Field", 16, 16);
        // Puts a script function into the main state on behalf of the scenario. Closing that state
        // first would leave the scenario to clean up in a state that is gone.
        ASSERT_TRUE(scenario->Triggers().RunMapScript("Trigger.T = function() end"));
        RunningFrameScenario() = scenario;
    }
    // Called without CloseEngineScriptApi and with the scenario still running; the unload itself
    // has to end the scenario and then close the state.
    UnloadEngineGlobals();
    EXPECT_FALSE(EngineGlobalsLoaded());
    EXPECT_EQ(LuaEngineMainState, nullptr);
    savedGlobals.Restore();
}

} // namespace
