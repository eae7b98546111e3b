// The frame exports: time accumulation, one step per Run, scenario changes, saves and web addresses.
#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "frame_doubles.h"
#include "scenario/frame_scenario.h"
#include "support/installed_service.h"
#include "userdata/user_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using test::CallLog;
using test::EngineCoreFixture;

// Each test drives the engine's frame exports directly or through RunFrame, then compares
// engine_core's fields and the call log that the recording services kept. A test that runs several
// frames clears the log between them so that the counts belong to one frame.
class Frame : public EngineCoreFixture {};

// Matches the whole logged text, arguments included, so "SyncInterfaceData(0,0,0)" does not count
// a call logged with other numbers. The cast lets the result be compared with plain int
// expectations.
int CountOf(const CallLog& log, const std::string& call) {
    return static_cast<int>(std::count(log.begin(), log.end(), call));
}

// Time is counted in units of which 10,000,000 make a second, multiplied by the game speed and
// held to at most 2,500,000, which is the price of one step. A long frame can therefore never
// queue up more than one step.
TEST_F(Frame, AccumulatesScaledTimeAndRunsAtMostOneStepPerRun) {
    struct Row {
        const char* name;
        float speed;
        std::vector<double> frames;    // wall seconds of each frame
        std::vector<int64_t> afterEnd; // accumulator after each EndFrame
        std::vector<int> stepsInRun;   // steps started in each Run
    };
    // In the slow row each 0.1 s adds 1,000,000: the third frame would reach 3,000,000 and is cut
    // to 2,500,000, then the fourth Run spends all of it on a step and EndFrame adds 1,000,000
    // again. At double speed 0.1 s adds 2,000,000, so the cut comes a frame earlier. A negative
    // frame adds nothing instead of taking time away.
    const Row rows[] = {
        {"one second adds one step", 1.0f, {1.0, 0.0}, {2'500'000, 0}, {0, 1}},
        {"slow frames slow the game",
         1.0f,
         {0.1, 0.1, 0.1, 0.1},
         {1'000'000, 2'000'000, 2'500'000, 1'000'000},
         {0, 0, 0, 1}},
        {"double speed", 2.0f, {0.1, 0.1, 0.1}, {2'000'000, 2'500'000, 2'000'000}, {0, 0, 1}},
        {"paused", 0.0f, {1.0, 1.0}, {0, 0}, {0, 0}},
        {"half speed is capped too", 0.5f, {1.0}, {2'500'000}, {0}},
        {"clock set back an hour", 1.0f, {-3600.0, 0.1}, {0, 1'000'000}, {0, 0}},
        {"clock jumps forward a day", 1.0f, {86400.0, 0.0}, {2'500'000, 0}, {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The engine core is shared by all rows, so time left by one row would otherwise start a
        // step in the next.
        engine_core->stepAccumulator = 0;
        engine_core->gameSpeed = row.speed;
        for (size_t i = 0; i < row.frames.size(); ++i) {
            services.log.clear();
            RunFrame(row.frames[i]);
            // Run is called before EndFrame adds the frame's time, so a step shows up one frame
            // after the time that paid for it. No scenario runs here, and the interface sync with
            // zeros marks the step.
            EXPECT_EQ(CountOf(services.log, "SyncInterfaceData(0,0,0)"), row.stepsInRun[i]) << "frame " << i;
            EXPECT_EQ(engine_core->stepAccumulator, row.afterEnd[i]) << "frame " << i;
        }
    }
}

// With no StartFrame there is no start time to measure from, so the second that passed must count
// neither as frame time nor towards a step.
TEST_F(Frame, EndFrameBeforeAnyStartFrameAddsNothing) {
    Advance(1.0);
    Quellmar_EndFrame();
    EXPECT_EQ(engine_core->frameTime, 0);
    EXPECT_EQ(engine_core->stepAccumulator, 0);
}

// Checks the whole order of a Run that has a step to do. The last step is finished before the
// interface reads its data and input is processed, and the scene buffers are swapped before the
// step thread starts, so drawing goes on from the finished scene while the next step is computed.
TEST_F(Frame, AStepWithAScenarioFinishesTheLastOneAndStartsTheNext) {
    StartScenario("Levels/Intro.twkscn");
    // Exactly one step's worth, so the Run below spends it all and leaves 0.
    engine_core->stepAccumulator = 2'500'000;
    Quellmar_Run();
    const CallLog expected = {"EndStep",
                              "SyncInterfaceData(5,1,0)",
                              "ProcessInputEvents",
                              "UpdateRenderTargets",
                              "SwapSceneBuffers",
                              "StartStepThread",
                              "BeginScene",
                              "UpdateStepFraction(0)",
                              "DrawScene",
                              "UpdateNetwork",
                              "UpdateInterfaceFrame",
                              "DrawGUI",
                              "EndScene",
                              "RunSteamCallbacks"};
    // Compares the full log, so an extra, missing or moved call fails the test. Anyone adding a
    // call to Run has to place it in this list.
    EXPECT_EQ(services.log, expected);
    EXPECT_TRUE(engine_core->stepDue);
    EXPECT_EQ(engine_core->stepAccumulator, 0);
}

// In a running match a step may start only when the peers are ready. Until then each Run tries
// again, adjusts the input delay once and leaves the step's time unspent.
TEST_F(Frame, WaitingForPeersKeepsTheStepDueAndRetriesEveryFrame) {
    auto scenario = StartScenario("Levels/Intro.twkscn");
    services.matchState = MatchStateInGame;
    services.peersReady = false;
    engine_core->stepAccumulator = 2'500'000;
    for (int frame = 0; frame < 3; ++frame) {
        services.log.clear();
        RunFrame(0.1);
        EXPECT_TRUE(scenario->waitingForPeers);
        // The 1,000,000 added by each 0.1 s frame is cut off at the limit, so a long wait does not
        // build up steps to catch up on.
        EXPECT_EQ(engine_core->stepAccumulator, 2'500'000);
        // The previous step was finished only on the first attempt; scenes still swap while waiting.
        EXPECT_EQ(CountOf(services.log, "EndStep"), frame == 0 ? 1 : 0);
        EXPECT_EQ(CountOf(services.log, "AdjustInputDelay"), 1);
        EXPECT_EQ(CountOf(services.log, "ProcessInputEvents"), 0);
        EXPECT_EQ(CountOf(services.log, "SwapSceneBuffers"), 1);
        EXPECT_EQ(CountOf(services.log, "StartStepThread"), 0);
    }
    // Run is called alone here, without an EndFrame that would add new time, so the accumulator
    // can be checked for exactly 0. EndStep must not come again, because the step before was
    // already finished on the first waiting frame.
    services.peersReady = true;
    services.log.clear();
    Quellmar_Run();
    EXPECT_FALSE(scenario->waitingForPeers);
    EXPECT_EQ(CountOf(services.log, "EndStep"), 0);
    // Input is taken once from each of the eight slots before the step starts.
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(CountOf(services.log, "TakeInput" + std::to_string(slot)), 1);
    EXPECT_EQ(CountOf(services.log, "StartStepThread"), 1);
    EXPECT_EQ(engine_core->stepAccumulator, 0);
}

TEST_F(Frame, OutOfSyncWithDumpDestroysTheWindow) {
    // The window procedure is a plain function pointer, so its lambda cannot capture a local and
    // has to use a static. A static keeps its value if the test is repeated in one process, which
    // is why it is set to false again below.
    static bool destroyed = false;
    destroyed = false;
    WNDCLASSEXA windowClass{};
    windowClass.lpszClassName = "game";
    windowClass.lpfnWndProc = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_DESTROY) destroyed = true;
        return 0;
    };
    RegisterClassExA(&windowClass);
    engine_core->window = CreateWindowExA(0, "game", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    StartScenario("a.twkscn");
    services.matchState = MatchStateInGame;
    services.outOfSync = true;
    // The pass without a dump has to come first, since nothing sets destroyed back to false
    // between the passes.
    for (bool dump : {false, true}) {
        services.makeOutOfSyncDump = dump;
        services.log.clear();
        engine_core->stepAccumulator = 2'500'000;
        Quellmar_Run();
        EXPECT_EQ(CountOf(services.log, "WriteOutOfSyncDump"), dump ? 1 : 0);
        EXPECT_EQ(destroyed, dump);
        // The first pass leaves stepDue true, so finding it false after the second shows that Run
        // cleared it when it gave up the step.
        EXPECT_EQ(engine_core->stepDue, !dump);
    }
}

// Present depends on the scene having been drawn. An inactive program or an unusable device skips
// it, while the network, the interface, the Steam callbacks and the saving of local data carry on
// in an inactive program.
TEST_F(Frame, AnUndrawnFrameIsNotPresented) {
    engine_core->appActive = false;
    RunFrame(0.01);
    EXPECT_EQ(services.log, (CallLog{"UpdateNetwork", "UpdateInterfaceFrame", "RunSteamCallbacks",
                                     "FlushResourceManagers", "SaveLocalDataIfChanged"}));
    engine_core->appActive = true;
    services.deviceUsable = false;
    services.log.clear();
    RunFrame(0.01);
    EXPECT_EQ(CountOf(services.log, "Present"), 0);
    // Once the device is usable again the very next frame is presented, without any other call to
    // recover.
    services.deviceUsable = true;
    services.log.clear();
    RunFrame(0.01);
    EXPECT_EQ(CountOf(services.log, "Present"), 1);
    EXPECT_FLOAT_EQ(services.lastFrameSeconds, 0.01f);
}

// A request made while a scenario runs waits until stepDue is set. The old scenario is then
// replaced in a fixed order: join the step thread, show the loading picture, end the multiplayer
// game, clear the shared state, load.
TEST_F(Frame, ScenarioRequestReplacesARunningScenarioOnlyAfterAStepWasDue) {
    StartScenario("old.twkscn");
    {
        // The request has several fields, and the lock keeps a reader from seeing half of them
        // changed.
        std::lock_guard<std::mutex> guard(engine_core->scenarioRequestLock);
        engine_core->scenarioRequest = {"Levels/Next", 2, 77, "music.ogg"};
    }
    engine_core->stepDue = false;
    services.log.clear();
    Quellmar_StartFrame();
    EXPECT_EQ(CountOf(services.log, "LoadScenario(Levels/Next,music.ogg,2,77)"), 0);

    engine_core->stepDue = true;
    // The log is not cleared after the first StartFrame, so the exact match below also shows that
    // the frame which held the request back logged nothing.
    Quellmar_StartFrame();
    const CallLog expected = {"JoinStepThread",
                              "BeginScene",
                              "Clear",
                              "DrawInterfaceGUI",
                              "EndScene",
                              "Present",
                              "EndMultiplayerGame",
                              "RecreateTemplateRegistry",
                              "ClearCinematicState",
                              "LoadScenario(Levels/Next,music.ogg,2,77)",
                              "OnFinishedLoadingScenario"};
    EXPECT_EQ(services.log, expected);
    EXPECT_EQ(engine_core->currentScenarioName, "Levels/Next");
    // The core keeps the name as it was asked for, while the scenario's file name has the
    // extension added.
    EXPECT_EQ(RunningFrameScenario()->FileName(), "Levels/Next.twkscn");
    // A request that was carried out goes back to its defaults, player 1 and seed 13. The empty
    // name means that nothing is waiting, so the next frame does not load again.
    EXPECT_EQ(engine_core->scenarioRequest.name, "");
    EXPECT_EQ(engine_core->scenarioRequest.loadingMusic, "");
    EXPECT_EQ(engine_core->scenarioRequest.localPlayerIndex, 1);
    EXPECT_EQ(engine_core->scenarioRequest.randomSeed, 13u);
}

// Loading normally ends the multiplayer game, as the test above shows. A match that is just
// starting must survive the load, so it moves on to being in game and its out-of-sync mark is
// cleared.
TEST_F(Frame, AStartingMatchGoesInGameWhenItsScenarioLoads) {
    services.matchState = MatchStateStarting;
    engine_core->scenarioRequest.name = "match";
    Quellmar_StartFrame();
    EXPECT_EQ(CountOf(services.log, "EndMultiplayerGame"), 0);
    EXPECT_EQ(services.matchState, MatchStateInGame);
    EXPECT_EQ(CountOf(services.log, "ClearOutOfSync"), 1);
}

// A failed load leaves no scenario running and StartFrame still returns normally. The log line is
// the trace to look for.
TEST_F(Frame, AScenarioThatCannotBeFoundIsLogged) {
    test::InstallFrameServices(nullptr);
    engine_core->scenarioRequest.name = "Levels/Missing";
    Quellmar_StartFrame();
    EXPECT_FALSE(RunningFrameScenario());
    EXPECT_NE(test::ReadFile("Log1.txt").find("Could not find scenario to load \"Levels/Missing\"\n"),
              std::string::npos);
}

// "<self>" takes the running scenario's file name, drops its folder and changes the extension, so
// Levels/Intro.twkscn becomes Saves/Intro.twksav. Any other name is used as given, and ".twksav"
// is added only if it is not there yet.
TEST_F(Frame, PendingSavesGoToTheUserFolder) {
    struct Row {
        std::string running;
        std::string save;
        std::string path;
    };
    const Row rows[] = {
        {"Saves/Quick.twksav", "<self>", "U\\Saves/Quick.twksav"},
        {"Levels/Intro.twkscn", "<self>", "U\\Saves/Intro.twksav"},
        {"Levels/Intro.twkscn", "slot1", "U\\Saves/slot1.twksav"},
        {"Levels/Intro.twkscn", "slot2.twksav", "U\\Saves/slot2.twksav"},
    };
    *user_folder = "U";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.save);
        StartScenario(row.running);
        services.log.clear();
        engine_core->pendingSaves = {row.save};
        Quellmar_StartFrame();
        // The step thread is joined before the save, so that the scenario is not changing while it
        // is written.
        EXPECT_EQ(services.log, (CallLog{"JoinStepThread", "Save(" + row.path + ",1)"}));
        EXPECT_TRUE(engine_core->pendingSaves.empty());
    }
    EXPECT_NE(test::ReadFile("Log1.txt").find("Saving Scenario <self>\n"), std::string::npos);

    // With no scenario running there is nothing to write. The request is dropped, not kept for
    // whichever scenario is started next.
    RunningFrameScenario().reset();
    engine_core->pendingSaves = {"lost"};
    services.log.clear();
    Quellmar_StartFrame();
    EXPECT_TRUE(engine_core->pendingSaves.empty());
    EXPECT_EQ(CountOf(services.log, "Save(U\\Saves/lost.twksav,1)"), 0);
}

// A save name has to be a single file name. The rows cover steps to the parent folder, both kinds
// of separator, a drive prefix, a rooted path, an empty name and a line break.
TEST_F(Frame, SaveNamesWithPathPartsAreRefused) {
    *user_folder = "U";
    StartScenario("Levels/Intro.twkscn");
    for (const char* name : {"../../evil", "..", "a/b", "a\\b", "C:evil", "/etc/passwd", "", "line\nbreak"}) {
        SCOPED_TRACE(name);
        services.log.clear();
        engine_core->pendingSaves = {name};
        Quellmar_StartFrame();
        // The join alone shows that the pending save was looked at and that no Save call followed.
        EXPECT_EQ(services.log, (CallLog{"JoinStepThread"}));
    }
    EXPECT_NE(test::ReadFile("Log1.txt").find("Refused to save \"../../evil\": not a plain file name"),
              std::string::npos);
}

// An address needs an http or https scheme and may hold no blanks or control characters.
// Characters such as $, ` and ; are let through unchanged. Opened or refused, the address is
// cleared within the frame, so it is not tried again.
TEST_F(Frame, OnlyWebAddressesAreOpened) {
    for (const char* address :
         {"ftp://example.org", "javascript:alert(1)", "https://example.org/news", "http://example.org",
          "http://example.org/a b", "https://example.org/\n--new-window", "http://example.org/\tx",
          "file:///etc/passwd", "https://example.org/?q=$(id)&r=`id`;x"}) {
        engine_core->pendingWebAddress = address;
        RunFrame(0.01);
        EXPECT_EQ(engine_core->pendingWebAddress, "");
    }
    EXPECT_EQ(win32::OpenedAddresses(),
              (std::vector<std::string>{"https://example.org/news", "http://example.org",
                                        "https://example.org/?q=$(id)&r=`id`;x"}));
    // The line break is written as \n in the log, which keeps the entry on one line.
    EXPECT_NE(test::ReadFile("Log1.txt")
                  .find("Refused to open \"https://example.org/\\n--new-window\": not an "
                        "http or https address"),
              std::string::npos);
}

// The only program on the search path: a stand-in for the desktop's opener, which writes its argument
// count and arguments to "opened.txt", or none at all.
class DesktopOpener {
public:
    // getenv gives null when PATH is not set, and a std::string cannot be built from null, so that
    // case is stored as an empty text. The relative paths make the test's current folder the place
    // where bin and opened.txt appear.
    explicit DesktopOpener(bool present) : savedPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        std::filesystem::create_directories("bin");
        if (present) {
            // The script inherits a PATH holding only bin, so it sets its own to find mv. Writing
            // to opened.tmp and renaming it means that Opened never reads a half-written file.
            test::WriteFile("bin/xdg-open",
                            "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$#\" \"$@\" > opened.tmp\n"
                            "mv opened.tmp opened.txt\n");
            std::filesystem::permissions("bin/xdg-open", std::filesystem::perms::owner_all);
        }
        setenv("PATH", std::filesystem::absolute("bin").c_str(), 1);
        // Shell calls are otherwise only recorded. Here the opener has to be started for real, and
        // the destructor turns recording back on for the tests that follow.
        win32::SetShellExecuteRecordOnly(false);
    }
    ~DesktopOpener() {
        setenv("PATH", savedPath_.c_str(), 1);
        win32::SetShellExecuteRecordOnly(true);
    }
    // What the opener wrote, waiting up to ten seconds for it.
    std::string Opened() const {
        // The opener is a separate process and may finish after the frame has returned. 1000 tries
        // of 10 ms make up the ten seconds, and an opener that never ran yields an empty text.
        for (int tries = 0; tries < 1000 && !std::filesystem::exists("opened.txt"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists("opened.txt") ? test::ReadFile("opened.txt") : "";
    }

private:
    std::string savedPath_;
};

// The game window's show command as the frame left it.
int ShowCommandOf(void* window) {
    win32::WindowState state{};
    // -1 matches neither of the show commands the tests compare with, so a window whose state
    // cannot be read fails them.
    return win32::GetWindowState(static_cast<HWND>(window), &state) ? state.showCommand : -1;
}

// The class name differs from the "game" of the out-of-sync test, because that class has a window
// procedure of its own.
void MakeGameWindow() {
    WNDCLASSEXA windowClass{};
    windowClass.lpszClassName = "browsing game";
    windowClass.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    RegisterClassExA(&windowClass);
    engine_core->window =
        CreateWindowExA(0, "browsing game", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Starts from a known show command, so that a change to minimised, or the lack of one, can be
    // told afterwards.
    ShowWindow(static_cast<HWND>(engine_core->window), SW_SHOWNORMAL);
}

TEST_F(Frame, TheOpenerGetsTheAddressAsItsOneArgumentWithoutAShell) {
    MakeGameWindow();
    DesktopOpener opener(true);
    // A shell would run the touch commands and create "pwned". ${IFS} takes the place of a blank,
    // since an address with a real blank is refused before it gets to the opener.
    engine_core->pendingWebAddress = "https://example.org/?q=$(touch%20pwned)&r=`touch${IFS}pwned`;x|y";
    RunFrame(0.01);
    // The leading 1 is the argument count: the address was neither split nor joined with anything
    // else, and its text is unchanged.
    EXPECT_EQ(opener.Opened(), "1\nhttps://example.org/?q=$(touch%20pwned)&r=`touch${IFS}pwned`;x|y\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // The game makes way for the browser.
    EXPECT_EQ(ShowCommandOf(engine_core->window), SW_MINIMIZE);
}

TEST_F(Frame, WithoutAnOpenerTheAddressIsLoggedAndDropped) {
    MakeGameWindow();
    DesktopOpener opener(false);
    engine_core->pendingWebAddress = "https://example.org/news";
    RunFrame(0.01);
    EXPECT_EQ(engine_core->pendingWebAddress, "");
    EXPECT_NE(test::ReadFile("Log1.txt")
                  .find("Could not open \"https://example.org/news\": no program to open web addresses"),
              std::string::npos);
    // The game is minimised only when a browser is really coming up, so here the player keeps the
    // window.
    EXPECT_EQ(ShowCommandOf(engine_core->window), SW_SHOWNORMAL);
}

} // namespace
