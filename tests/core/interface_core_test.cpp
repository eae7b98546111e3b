// What the engine core gives the interface: its global functions in the interface state, the key
// codes, the web address, the match state, the timed events' frame and the ground-cursor exports.
#include "base/engine_settings.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "core/script_error_report.h"
#include "frame_doubles.h"
#include "interface/g_interface.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"
#include "script/global_state.h"
#include "script/table.h"
#include "support/resource_files.h"
#include "support/temp_folder.h"

#include <algorithm>

namespace {

// Runs a real interface with its Lua state. Tests run short scripts in it, then look at the
// script's globals and at the fields of engine_core that the calls changed.
class InterfaceCore : public test::EngineCoreFixture {
protected:
    void SetUp() override {
        EngineCoreFixture::SetUp();
        engine_settings->drawInterface = true;
        // This object lives only until SetUp ends, while the interface it creates is owned by
        // engine_core and stays until TearDown.
        FrameInterface core;
        engine_core->gameInterface = core.CreateInterface("", "");
        ui = dynamic_cast<GInterface*>(engine_core->gameInterface.get());
        ASSERT_TRUE(ui);
        // Value and Fired are the two globals through which the tests' scripts hand results back
        // to C++.
        ASSERT_TRUE(Run("DeclareGlobal('Value', 0) DeclareGlobal('Fired', 0)"));
    }
    void TearDown() override {
        engine_core->gameInterface.reset();
        EngineCoreFixture::TearDown();
    }
    // DoString gives 0 on success, so false means that the script raised an error, for instance
    // through a wrong argument.
    bool Run(const std::string& text) { return ui->DoString(text.c_str(), "probe") == 0; }
    // Looks the name up straight in the globals table, so reading a result runs no script.
    LuaValue Global(const char* name) {
        return ui->Globals().Get(LuaValue::String(ui->global->NewStringFromText(name)));
    }

    GInterface* ui = nullptr;
};

TEST_F(InterfaceCore, TheCoresFunctionsAreGlobalsOfTheInterfaceState) {
    // Only the kind of value is checked: each name must hold a function written in C. A missing
    // one is reported by name and the loop goes on to the rest.
    for (const char* name : {"User_Login",
                             "Server_GetValue",
                             "GetLastFrameTime",
                             "ExitProgram",
                             "EnableMapRendering",
                             "SearchCircle",
                             "SearchCircleSorted",
                             "GetServerTime",
                             "AddToServerTime",
                             "ServerTimePast",
                             "TillServerTimePast",
                             "ServerTimeToDateTime",
                             "GetLocalPlayer",
                             "InMultiplayerGame",
                             "DoFile",
                             "DeclareGlobal",
                             "ApplySoundSettings",
                             "ScenarioExists",
                             "RestartScenario",
                             "LoadScenario",
                             "LoadPrevScenario",
                             "SetScenarioLoadingOgg",
                             "SaveGame",
                             "PlayMusic",
                             "LoadMusic",
                             "LengthMusic",
                             "UnloadMusic",
                             "IsPlayingMusic",
                             "PauseMusic",
                             "SeekMusic",
                             "GetMusicVolume",
                             "SetMusicVolume",
                             "SetMouseCursor"})
        EXPECT_EQ(Global(name).tag, LuaTagCFunction) << name;
}

// The script calls only fill in engine_core's scenario request, and the next StartFrame does the
// loading. The sequence matters, since each part builds on the scenario that the part before it
// loaded.
TEST_F(InterfaceCore, ScenarioRequestsOfTheInterfaceAreCarriedOutAtTheNextFrameStart) {
    const auto loads = [&](const std::string& call) {
        return static_cast<int>(std::count(services.log.begin(), services.log.end(), call));
    };
    // Without a scenario there is nothing to restart.
    ASSERT_TRUE(Run("RestartScenario()"));
    // An empty name means no request, so the restart did not leave one that would fail at the next
    // frame.
    EXPECT_EQ(engine_core->scenarioRequest.name, "");
    ASSERT_TRUE(Run("SetScenarioLoadingOgg('load.ogg') Value = LoadScenario('Levels/One')"));
    EXPECT_FALSE(Global("Value").IsTrue());
    Quellmar_StartFrame();
    // Player 1 and seed 13 are the request's defaults, as the script gave neither.
    EXPECT_EQ(loads("LoadScenario(Levels/One,load.ogg,1,13)"), 1);
    ASSERT_TRUE(RunningFrameScenario());

    // A restart asks for the running scenario by the name it was loaded with, as player 1 with seed 13.
    engine_core->scenarioRequest.localPlayerIndex = 4;
    ASSERT_TRUE(Run("SetScenarioLoadingOgg('again.ogg') RestartScenario()"));
    EXPECT_EQ(engine_core->scenarioRequest.name, "Levels/One");
    EXPECT_EQ(engine_core->scenarioRequest.localPlayerIndex, 1);
    // A scenario is running by now, and it is replaced only once a step is due.
    engine_core->stepDue = true;
    Quellmar_StartFrame();
    // The different music tells this load from the first one, so a count of 1 belongs to the
    // restart alone.
    EXPECT_EQ(loads("LoadScenario(Levels/One,again.ogg,1,13)"), 1);

    // nil empties the loading music; a pending load is replaced by the previous scenario's name.
    ASSERT_TRUE(Run("SetScenarioLoadingOgg('x.ogg') SetScenarioLoadingOgg(nil) LoadScenario('Levels/Two') "
                    "LoadPrevScenario()"));
    EXPECT_EQ(engine_core->scenarioRequest.loadingMusic, "");
    EXPECT_EQ(engine_core->scenarioRequest.name, "Levels/One");

    // From here on script errors are collected in scriptErrors, where their text can be read.
    InstallScriptErrorReport();
    const struct {
        const char* call;
        const char* message;
    } wrong[] = {
        {"SetScenarioLoadingOgg()", "Incorrect number of paramters wanted 1 got 0"},
        {"SetScenarioLoadingOgg(5)", "Paramter 1 incorrect type wanted String or Nil got Number"},
        {"RestartScenario(1)", "Incorrect number of paramters wanted 0 got 1"},
    };
    for (const auto& c : wrong) {
        EXPECT_FALSE(Run(c.call)) << c.call;
        ASSERT_FALSE(engine_core->scriptErrors.empty());
        // rfind with position 0 tests whether the text starts with the message, so whatever the
        // engine adds after it is ignored.
        EXPECT_EQ(engine_core->scriptErrors.back().rfind(c.message, 0), 0u)
            << engine_core->scriptErrors.back();
    }
}

// No name and nil both stand for the running scenario's own name. A refused name is not a script
// error: the script runs on, the refusal goes to the log and nothing is queued.
TEST_F(InterfaceCore, SavesOfTheInterfaceTakePlainNamesOnly) {
    ASSERT_TRUE(Run("SaveGame() SaveGame('slot 1') SaveGame(nil)"));
    // The texts are unescaped twice, by C++ and then by Lua, so the fourth name arrives as a\b and
    // the last one holds a real line break.
    for (const char* name : {"'../x'", "'/tmp/x'", "'C:x'", "'a\\\\b'", "'a..b'", "'line\\nbreak'"})
        EXPECT_TRUE(Run(std::string("SaveGame(") + name + ")")) << name;
    // Exactly the three accepted calls are queued, in the order in which they were made.
    EXPECT_EQ(engine_core->pendingSaves, (std::vector<std::string>{"<self>", "slot 1", "<self>"}));
    const std::string log = test::ReadFile("Log1.txt");
    EXPECT_NE(log.find("SaveGame refused \"../x\": not a plain file name"), std::string::npos) << log;
    EXPECT_NE(log.find("SaveGame refused \"line\\nbreak\""), std::string::npos) << log;
}

TEST_F(InterfaceCore, FrameTimeMapRenderingAndWebAddressesReachTheCore) {
    // 1,250,000 of the 10,000,000 units in a second make 0.125 s, which a float holds exactly, so
    // the comparison needs no tolerance.
    engine_core->frameTime = 1'250'000;
    ASSERT_TRUE(
        Run("Value = GetLastFrameTime() EnableMapRendering(false) Interface:OpenURL('http://a.example/')"));
    EXPECT_EQ(Global("Value").AsNumber(), 0.125f);
    EXPECT_FALSE(engine_core->mapRenderingEnabled);
    // The script only leaves the address with the core. No frame runs in this test, so it is still
    // waiting here.
    EXPECT_EQ(engine_core->pendingWebAddress, "http://a.example/");
    // A number is not taken for a boolean: the call fails and the setting keeps the false from
    // before.
    EXPECT_FALSE(Run("EnableMapRendering(1)"));
    EXPECT_FALSE(engine_core->mapRenderingEnabled);
}

// The core holds one use of the cursor's texture and gives it back when another cursor is set, so
// the counts go from 1 to 0 for the first and to 1 for the second. The mixed-case name finds the
// lower-case texture.
TEST_F(InterfaceCore, SetMouseCursorHoldsOneUseOfTheCurrentCursorOnly) {
    test::WriteResourceNames("dds", {"art/interface/cursor/attack", "art/interface/cursor/move"});
    Raster().textureManager.SetDeferred(true);
    ASSERT_TRUE(Run("SetMouseCursor('Art/Interface/Cursor/Attack', 3, -4)"));
    GTexture* first = engine_core->cursorTexture;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "art/interface/cursor/attack");
    EXPECT_EQ(first->useCount, 1u);
    ASSERT_TRUE(Run("SetMouseCursor('Art/Interface/Cursor/Move', 0, 0)"));
    EXPECT_EQ(first->useCount, 0u);
    EXPECT_EQ(engine_core->cursorTexture->useCount, 1u);
    // All three arguments are needed, and leaving out the last one is a script error.
    EXPECT_FALSE(Run("SetMouseCursor('Art/Interface/Cursor/Move', 0)"));
    // Cleared before the textures are deleted, so that the core is not left pointing at one of
    // them.
    engine_core->cursorTexture = nullptr;
    Raster().textureManager.DeleteAll();
}

// A match that is still starting does not count as being in game, and neither does the state -1.
TEST_F(InterfaceCore, InMultiplayerGameIsTheMatchBeingInGame) {
    const struct {
        int matchState;
        bool inGame;
    } cases[] = {{-1, false}, {MatchStateStarting, false}, {MatchStateInGame, true}};
    for (const auto& c : cases) {
        services.matchState = c.matchState;
        ASSERT_TRUE(Run("Value = InMultiplayerGame()"));
        EXPECT_EQ(Global("Value").IsTrue(), c.inGame) << c.matchState;
    }
    // No scenario was started in this test, so there is no local player to return.
    ASSERT_TRUE(Run("Value = GetLocalPlayer()"));
    EXPECT_TRUE(Global("Value").IsNil());
}

// The script asks for 'up' and its callback is given "UP", the core's own spelling of the key.
TEST_F(InterfaceCore, SimulatedKeysUseTheCoresKeyNames) {
    ASSERT_TRUE(
        Run("function CallBack.OnKeyPressed(name) Value = name end Interface:SimulateKeyPress('up')"));
    EXPECT_EQ(std::string(ui->global->String(Global("Value").payload)->Text()), "UP");
}

// The event waits 0.5 s. The first drawn frame leaves 0.25 s, the undrawn one takes nothing off,
// and the next drawn one brings it to zero, which calls the function with the data 7.
TEST_F(InterfaceCore, TheFrameCountsTheTimedEventsDownWhileTheInterfaceIsDrawn) {
    ASSERT_TRUE(Run("Interface:AddTimedEvent(function(d) Fired = d end, 7, 0.5)"));
    // The frame runs on the render thread, where the interface shows or hides the system cursor.
    RasterSetRenderThread();
    // A new object can drive the interface because the interface itself is held by engine_core.
    FrameInterface core;
    core.UpdateInterfaceFrame(false, 0.25f);
    EXPECT_EQ(Global("Fired").AsNumber(), 0.0f);
    engine_settings->drawInterface = false;
    core.UpdateInterfaceFrame(false, 0.25f);
    EXPECT_EQ(Global("Fired").AsNumber(), 0.0f);
    engine_settings->drawInterface = true;
    core.UpdateInterfaceFrame(false, 0.25f);
    EXPECT_EQ(Global("Fired").AsNumber(), 7.0f);
    // Takes the mark off this thread again, so that later tests do not run as the render thread.
    RasterClearRenderThread();
}

// Disabling a cursor resets only what shows it: the circle's radius becomes -1 while its position
// and flag stay, and the rectangle's flag stays as well. A non-zero flag such as 7 is read as
// true.
TEST_F(InterfaceCore, TheGroundCursorExportsReachTheInterface) {
    Quellmar_EnableMapCircleCursor(10.0f, 20.0f, 5.0f, 1);
    Quellmar_DisableMapCircleCursor();
    const GInterfaceCircleCursor circle = ui->CircleCursor();
    EXPECT_EQ(circle.x, 10.0f);
    EXPECT_EQ(circle.y, 20.0f);
    EXPECT_EQ(circle.radius, -1.0f);
    EXPECT_TRUE(circle.flag);
    // The expected cells fit 32 units to a cell, rounded down: 100 / 32 is 3.125 and gives 3, 63.9
    // / 32 is just under 2 and gives 1, and 32 / 32 gives 1.
    Quellmar_EnableMapRectCursor(100.0f, 63.9f, 0.0f, 32.0f, 7);
    int32_t cells[4];
    bool flag = false;
    ui->RectCursorCells(cells, flag);
    EXPECT_EQ(cells[0], 3);
    EXPECT_EQ(cells[1], 1);
    EXPECT_EQ(cells[3], 1);
    EXPECT_TRUE(flag);
    Quellmar_DisableMapRectCursor();
    ui->RectCursorCells(cells, flag);
    EXPECT_EQ(cells[0], 0);
    EXPECT_TRUE(flag);
    // Without an interface the exports do nothing.
    engine_core->gameInterface.reset();
    Quellmar_EnableMapCircleCursor(1.0f, 2.0f, 3.0f, 0);
    Quellmar_DisableMapRectCursor();
}

} // namespace
