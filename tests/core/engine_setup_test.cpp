// Setting the engine up and taking it down, and the frames of an engine so set up.
#include "base/process_exit.h"
#include "core/engine_script_api.h"
#include "core/script_error_report.h"
#include "frame_doubles.h"
#include "raster/raster_state.h"
#include "script/error.h"
#include "script/state.h"
#include "userdata/local_saved_data.h"

#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "d3d9/d3d9_device.h"
#include "scenario/frame_scenario.h"
#include "scenario/interface_data_file.h"
#include "stx/exceptions.h"
#include "stx/pack_manager.h"
#include "stx/zip_test_archives.h"
#include "stx/zip_writer.h"
#include "support/installed_service.h"
#include "support/log_lines.h"
#include "userdata/user_folder.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <set>
#include <sstream>

#include <sched.h>

namespace {

// Runs the engine's whole life, from `Quellmar_SetUp` through frames to `Quellmar_TakeDown`, and
// judges it by the log file, by the calls that the service doubles recorded and by the files left
// in the user folder. The environment variable set here makes the engine put its user folder "qv"
// under the test's own folder. Tests that start the engine twice unload and reload its globals in
// between, as a new process would. Classes derived from this one add log-order helpers and a real
// window with a device.
class EngineSetUp : public test::EngineCoreFixture {
protected:
    void SetUp() override {
        // The base fixture has to run first, because the variable is set to the path of its
        // `folder`.
        EngineCoreFixture::SetUp();
        setenv("QM_LOCAL_APPDATA", folder.path().c_str(), 1);
    }
    // The variable is removed before the base fixture ends, so it does not go on naming this
    // test's folder for the next test.
    void TearDown() override {
        unsetenv("QM_LOCAL_APPDATA");
        EngineCoreFixture::TearDown();
    }
};

TEST_F(EngineSetUp, LogsTheModeAndTheProcessorsItMayUse) {
    // The expected count comes from the process's affinity mask and not from the machine: a
    // process bound to 2 of 8 processors must log 2.
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    Quellmar_SetUp(0, nullptr, 1, "Levels/Intro.twkscn", 0, 0);
    const std::string log = test::ReadFile("Log1.txt");
    // The two numbers in the line are the first and third arguments of `Quellmar_SetUp`, here 0
    // and 1.
    EXPECT_NE(log.find(" Quellmar Setting Up 0,1\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Found " + std::to_string(CPU_COUNT(&set)) + " Proccessors\n"), std::string::npos)
        << log;
    // The engine writes its paths with a backslash, while the folder on disk is found under the
    // native separator. Both forms have to name the same place.
    EXPECT_EQ(*user_folder, folder.path().string() + "\\qv");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "qv"));
    // A scenario on the command line is not loaded by set-up itself.
    EXPECT_FALSE(RunningFrameScenario());
    Quellmar_TakeDown();
}

// Pack refusals were quiet (a file that is no archive, a member refused for its stated size) or one
// line per name (thousands of over-long member names): each is now one log line naming the pack.
TEST_F(EngineSetUp, PackRefusalsAreLoggedOnceEach) {
    test::WriteFile("Broken.quelpak", "no archive");
    {
        // The writer lives in its own block and is closed there, so the archive is complete before
        // set-up looks at it.
        stx::zip::archive_writer writer("Long.quelpak", false);
        // The first name is 300 letters and the digit 0, hence the 301 bytes in the expected line,
        // well over the limit of 259. The log shortens it to 64 letters and gives one total for
        // the 2000 names.
        for (int i = 0; i < 2000; ++i)
            writer.open_member(std::string(300, 'n') + std::to_string(i),
                               CPackManager::DefaultPassword().c_str());
        ASSERT_TRUE(writer.close());
    }
    test::RawEntry absurd = test::Encrypted(test::DeflatedEntry("huge.bin", test::SampleText(5000)),
                                            CPackManager::DefaultPassword());
    // The entry holds 5000 bytes of text but now claims 4294967280, so the size has to be refused
    // before any memory is set aside for it.
    absurd.uncompressedSize = 0xfffffff0u;
    test::WriteFile("Art.quelpak", test::BuildZip({absurd}));
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    // The folder part "Art" leads to the archive "Art.quelpak". All three attempts must throw, yet
    // the refusal may be logged just once.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_THROW(CPackManager::OpenFile("Art/huge.bin"), stx::critical_exception);
    const std::string lines[] = {
        "Pack archive \"Broken.quelpak\": not a readable archive, or one without members",
        "Pack archive \"Long.quelpak\": 2000 member names are longer than the path limit of 259 bytes and "
        "imply no folders, the first \"" +
            std::string(64, 'n') + "...\" of 301 bytes",
        "Pack archive \"Art.quelpak\": member \"huge.bin\" refused: stx::zip::archive_reader member "
        "\"huge.bin\" states an impossible size",
    };
    for (const std::string& line : lines)
        EXPECT_EQ(test::LogCount(line), 1u) << line << "\n" << test::ReadFile("Log1.txt");
    Quellmar_TakeDown();
}

TEST_F(EngineSetUp, TakeDownFinishesTheScenarioAndItsSaves) {
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    StartScenario("Levels/Intro.twkscn");
    // Queues a save of the running scenario under the placeholder "<self>". Take-down resolves it
    // to the scenario's own name, so "Levels/Intro.twkscn" is saved as "Intro.twksav".
    engine_core->pendingSaves = {"<self>"};
    // Set-up and the scenario start have recorded calls of their own; clearing them leaves the
    // calls of take-down alone.
    services.log.clear();
    Quellmar_TakeDown();
    // The order is the point here. The step thread is joined before `OnAppExit` and again before
    // the save, so neither meets a running step. The interface is destroyed before the template
    // registry, and the renderer modules go last.
    EXPECT_EQ(services.log, (test::CallLog{"JoinStepThread", "OnAppExit", "JoinStepThread",
                                           "Save(" + *user_folder + "\\Saves/Intro.twksav,1)",
                                           "ShutdownOnline", "EndMultiplayerGame", "~Interface",
                                           "DestroyTemplateRegistry", "TakeDownRendererModules"}));
    EXPECT_FALSE(RunningFrameScenario());
}

TEST_F(EngineSetUp, FramesWithoutAScenarioClearAndPresentOnTheDevice) {
    test::InstallFrameServices(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.lpszClassName = "game";
    windowClass.lpfnWndProc = DefWindowProcA;
    RegisterClassExA(&windowClass);
    HWND window =
        CreateWindowExA(0, "game", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    Quellmar_SetUp(0, window, 1, "", 0, 0);
    // An assertion and not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(Raster().device, nullptr);
    IDirect3DDevice9& device = *Raster().device;
    // Set-up may already have presented something, so the frames are counted from this value and
    // not from zero.
    const uint32_t presentedAtSetUp = device.PresentCount();
    for (int frame = 0; frame < 3; ++frame)
        RunFrame(0.1);
    EXPECT_EQ(device.PresentCount(), presentedAtSetUp + 3);
    // These are the device calls of the last frame alone, so finding all three names shows that a
    // single frame holds the scene's begin, its clear and its end.
    const std::vector<std::string> calls = device.LastFrame().Texts();
    const std::string joined = ::testing::PrintToString(calls);
    EXPECT_NE(joined.find("BeginScene"), std::string::npos) << joined;
    EXPECT_NE(joined.find("Clear"), std::string::npos) << joined;
    EXPECT_NE(joined.find("EndScene"), std::string::npos) << joined;
    // An inactive application draws nothing and presents neither that frame nor the next.
    engine_core->appActive = false;
    RunFrame(0.1);
    EXPECT_EQ(device.PresentCount(), presentedAtSetUp + 3);
    Quellmar_TakeDown();
    // Take-down must also clear the global device pointer, so that later code can tell there is no
    // device.
    EXPECT_EQ(Raster().device, nullptr);
}

using EngineSetUpDeathTest = EngineSetUp;

TEST_F(EngineSetUpDeathTest, ABuildModeFlagEndsTheProcessAfterItsMessage) {
    // In this style the child process runs the test program afresh up to the tested statement
    // instead of going on from a fork, so threads in the parent cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first argument, 1, is the mode flag. The process has to end with code 0, and the pattern
    // is a regular expression matched against its error output, hence the escaped brackets.
    EXPECT_EXIT(Quellmar_SetUp(1, nullptr, 0, "", 0, 0), ::testing::ExitedWithCode(0),
                "\\[Mode Check Error\\] Quellmr Dll is not debug build and loading executable is");
}

} // namespace

namespace {

// The texts of the log's lines without their time stamps.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream log(test::ReadFile("Log1.txt"));
    // A stamp and the space after it fill the first 20 characters. A line no longer than that is
    // kept whole, as it has no text behind a stamp.
    for (std::string line; std::getline(log, line);)
        lines.push_back(line.size() > 20 ? line.substr(20) : line);
    return lines;
}

// Whether `wanted` occur in `lines` in this order (others may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted) {
    // `at` is the index of the next text to find, and a line moves it on by one at most. With the
    // lines a, c, b and the wanted a, b, c, it stops at 2: c came too early and does not count, so
    // c is reported.
    size_t at = 0;
    for (const std::string& line : lines)
        if (at < wanted.size() && line == wanted[at]) ++at;
    // An empty `wanted` succeeds at once. On failure `at` is a valid index, which the message
    // below relies on.
    if (at == wanted.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "missing or out of order: \"" << wanted[at] << "\" in " << ::testing::PrintToString(lines);
}

class EngineSetUpOrder : public EngineSetUp {
protected:
    // Gives the native path, for reading and writing the file in a test. The log uses the engine's
    // form with backslashes, so expected log lines build that form separately.
    std::string UserFile(const std::string& name) { return (folder.path() / "qv" / name).string(); }
};

// Two records are compared: the log for the order of the large steps and the service calls for
// what happens inside them. The first allows other lines in between, while the second must match
// completely.
TEST_F(EngineSetUpOrder, SetUpRunsItsStepsInOrderAndLoadsTheScenarioAScriptAskedFor) {
    std::filesystem::create_directories("Resource/Scripts");
    test::WriteFile("config.fus", "Log(\"config read\")\n");
    // The script asks for a different scenario from the one on the command line, so the two can be
    // told apart in the records.
    test::WriteFile("Resource/Scripts/QuellmarStartup.fus",
                    "Log(\"start script ran\")\nLoadScenario(\"Levels/Start\")\n");
    Quellmar_SetUp(0, nullptr, 1, "Levels/FromCommandLine", 0, 0);
    // "config read" must come after the pack manager and before the settings are declared ready.
    // The start script runs after "SetUp Complete", when the interface already exists.
    EXPECT_TRUE(
        InOrder(LogLines(), {"Quellmar Setting Up 0,1", "Lua Opened", "Lua Set Up", "PackManager Initialized",
                             "config read", "Default Settings Initialized", "Audio SetUp Begin",
                             "Audio SetUp Finished", "Interface Created", "Interface First Render",
                             "Set Cursor", "Quellmar SetUp Complete", "start script ran"}));
    // The command-line name is handed to the interface and nothing more. The one `LoadScenario`
    // call has the name from the start script, and it comes after the interface data is
    // synchronised.
    EXPECT_EQ(services.log,
              (test::CallLog{"CreateInterface(Resource/Interface/GameMain.fus,Levels/FromCommandLine)",
                             "LoadingText(Loading Basics)", "SetUpRendererModules",
                             "LoadingText(Loading Object Scripts)", "LoadTemplates",
                             "LoadingText(Loading QuellmarStartup.fus)",
                             "LoadingText(Loading InterfaceData Hack)", "SyncInterfaceData(0,0,0)",
                             "LoadingText(Loading Scenario Levels/Start)", "ClearCinematicState",
                             "LoadScenario(Levels/Start,,1,13)", "OnFinishedLoadingScenario"}));
    EXPECT_EQ(engine_core->currentScenarioName, "Levels/Start");
    // The request has to be emptied once served, or it would still be pending for a later frame.
    EXPECT_TRUE(engine_core->scenarioRequest.name.empty());
    Quellmar_TakeDown();
    // The pack manager goes before the script state, the reverse of the order in which set-up
    // brought them up.
    EXPECT_TRUE(InOrder(LogLines(), {"Pack Manager Destroyed", "Lua Closed"}));
}

// The scenario name is null and the last argument selects the editor. A null name must be taken as
// empty, which the recorded `CreateInterface(,)` shows along with the absent script.
TEST_F(EngineSetUpOrder, AMissingStartScriptIsLoggedAndTheEditorHasNoInterfaceScript) {
    Quellmar_SetUp(0, nullptr, 1, nullptr, 0, 1);
    EXPECT_TRUE(
        InOrder(LogLines(), {"Couldn't open engine start script \"Resource/Scripts/QuellmarStartup.fus\""}));
    // `front()` needs an element, so an empty record has to stop the test first.
    ASSERT_FALSE(services.log.empty());
    EXPECT_EQ(services.log.front(), "CreateInterface(,)");
    // An interface object is created even without a script to fill it.
    EXPECT_NE(engine_core->gameInterface, nullptr);
    Quellmar_TakeDown();
}

// A start script that cannot be read from its pack threw out of set-up and ended it with no reason.
TEST_F(EngineSetUpOrder, AnUnreadableStartScriptIsAScriptErrorAndSetUpGoesOn) {
    {
        // Without the pack password: the member is found but cannot be read.
        stx::zip::archive_writer writer("Resource.quelpak", false);
        // The null password stores the member unencrypted. The 8 is the length of the script text,
        // which is written without its closing zero.
        writer.open_member("Scripts/QuellmarStartup.fus", nullptr)->write("Log('x')", 8);
        ASSERT_TRUE(writer.close());
    }
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    const std::vector<std::string> errors = ScriptErrorList();
    // Stops the test if the list is not one entry long, because `errors[0]` is read next.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    // The reason that follows the colon is left open.
    EXPECT_EQ(errors[0].rfind("Couldn't Read File \"Resource/Scripts/QuellmarStartup.fus\": ", 0), 0u)
        << errors[0];
    EXPECT_TRUE(InOrder(LogLines(), {"Quellmar SetUp Complete"}));
    // The error must stay with the script. This line in the log would mean that it had ended
    // set-up as a whole.
    EXPECT_EQ(test::ReadFile("Log1.txt").find("Quellmar_SetUp failed"), std::string::npos);
    Quellmar_TakeDown();
}

TEST_F(EngineSetUpOrder, ErrorsOfTheScriptsSetUpRunsReachTheLogAndTheErrorList) {
    // Both hooks are cleared so that the errors can reach the log and the list just through what
    // set-up installs itself.
    LuaErrorHook = LuaDefaultErrorHook = nullptr;
    std::filesystem::create_directories("Resource/Scripts");
    // The missing bracket makes this a syntax error, so not even its first line runs. The start
    // script below is well formed and fails at run time, after its `Log` call.
    test::WriteFile("config.fus", "Log(\"config read\"\nbroken(\n");
    test::WriteFile("Resource/Scripts/QuellmarStartup.fus", "Log(\"start\")\nlocal x = nil + 1\n");
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    const std::vector<std::string> errors = ScriptErrorList();
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("ConfigScript"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("QuellmarStartup.fus"), std::string::npos) << errors[1];
    const std::string log = test::ReadFile("Log1.txt");
    EXPECT_NE(log.find("QuellmarStartup.fus"), std::string::npos) << log;
    // Set-up goes on past both failures.
    EXPECT_TRUE(InOrder(LogLines(), {"Quellmar SetUp Complete", "start"}));
    Quellmar_TakeDown();
}

TEST_F(EngineSetUpOrder, InterfaceDataSurvivesARestartAndHostileFilesRunNoCode) {
    std::filesystem::create_directories("Resource/Scripts");
    // The `Quote` value contains a quotation mark, a closing bracket and a call to `Log`. Written
    // out without escaping, it would end its own entry early and the rest would read as code.
    test::WriteFile("Resource/Scripts/QuellmarStartup.fus",
                    "InterfaceData.Quote = \"a\\\"]=1 Log(\\\"injected\\\") --\"\n"
                    "InterfaceData.Big = 1234567\nInterfaceData.Half = 0.5\nInterfaceData.On = true\n"
                    "InterfaceData.Table = {}\n");
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    Quellmar_TakeDown();
    const std::string saved = test::ReadFile(UserFile("InterfaceData.dat"));
    EXPECT_NE(saved.find("InterfaceData[\"Half\"]=0.5\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("InterfaceData[\"On\"]=true\r\n"), std::string::npos) << saved;
    // A table has no form in the saved file, so the entry is left out while the others are kept.
    EXPECT_EQ(saved.find("Table"), std::string::npos) << saved;

    // The next start (a new load of the library) reads the user folder's copy, not the working
    // folder's, and runs none of it.
    test::WriteFile("InterfaceData.dat", "InterfaceData[\"Old\"]=1\r\n");
    // The start script is emptied so that the values found in the second run can come just from
    // the saved file.
    test::WriteFile("Resource/Scripts/QuellmarStartup.fus", "");
    UnloadEngineGlobals();
    LoadEngineGlobals();
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    // Taken after the globals were reloaded, because the first run's script state has been closed.
    LuaState& state = *LuaEngineMainState;
    ASSERT_EQ(
        state.DoString("Log(\"restored \" .. InterfaceData.Quote .. \" \" .. InterfaceData.Big .. \" \" .."
                       " (InterfaceData.Old == nil and \"nil\" or \"set\"))",
                       "probe"),
        0);
    Quellmar_TakeDown();
    const std::vector<std::string> lines = LogLines();
    // The quoted text is back exactly as it was, 1234567 has kept its seven digits, and `Old` from
    // the working folder is nil.
    EXPECT_TRUE(InOrder(lines, {"restored a\"]=1 Log(\"injected\") -- 1234567 nil"}));
    // `Log("injected")` would have written a line of just that word. The restored text contains
    // the word too, so whole lines are compared.
    for (const std::string& line : lines)
        EXPECT_NE(line, "injected");
}

// A copy in the working folder may be another user's (or one a scenario left there): it is never
// read. The user's own copy is read as data, line by line.
TEST_F(EngineSetUpOrder, OnlyTheUserFolderCopyIsReadAndOnlyAsData) {
    test::WriteFile("InterfaceData.dat", "InterfaceData[\"Other\"]=\"someone else\"\r\n");
    std::filesystem::create_directories(folder.path() / "qv");
    // The first line is a valid entry and the second is plain code. The third begins like an entry
    // but has a call behind it, and such a line is dropped as a whole, so `X` stays nil and is not
    // 2.
    test::WriteFile(UserFile("InterfaceData.dat"),
                    "InterfaceData[\"Name\"]=\"demo\"\r\nos.exit()\r\nInterfaceData[\"X\"]=2 Log(\"x\")\r\n");
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    ASSERT_EQ(
        LuaEngineMainState->DoString(
            "Log(\"name \" .. InterfaceData.Name .. \" \" .. (InterfaceData.X "
            "== nil and \"nil\" or \"set\") .. \" \" .. (InterfaceData.Other == nil and \"nil\" or \"set\"))",
            "probe"),
        0);
    Quellmar_TakeDown();
    // The engine names the file by its engine path.
    const std::string userFile = folder.path().string() + "\\qv\\InterfaceData.dat";
    EXPECT_TRUE(InOrder(LogLines(),
                        {userFile + " line 2: not an interface data entry, skipped",
                         userFile + " line 3: not an interface data entry, skipped", "name demo nil nil"}));
}

// A scenario once stored a million entries: every later run read them back and carried them into
// each step. Neither the saved file nor the restore takes more than the bound.
TEST_F(EngineSetUpOrder, InterfaceDataIsBoundedWhenSavedAndWhenRead) {
    std::filesystem::create_directories("Resource/Scripts");
    // The script stores 500 entries more than the bound, so saving has to leave some out.
    test::WriteFile("Resource/Scripts/QuellmarStartup.fus",
                    "for i = 1, " + std::to_string(InterfaceDataMaxEntries + 500) +
                        " do InterfaceData[\"k\" .. i] = i end\n");
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    Quellmar_TakeDown();
    const std::string userFile = folder.path().string() + "\\qv\\InterfaceData.dat";
    const std::string saved = test::ReadFile(UserFile("InterfaceData.dat"));
    // An entry takes one line, so the number of line ends is the number of saved entries. It has
    // to be exactly the bound and not merely below it.
    EXPECT_EQ(static_cast<int>(std::count(saved.begin(), saved.end(), '\n')), InterfaceDataMaxEntries);
    EXPECT_TRUE(
        InOrder(LogLines(),
                {userFile + ": InterfaceData holds more than " + std::to_string(InterfaceDataMaxEntries) +
                 " entries or " + std::to_string(InterfaceDataMaxBytes) + " bytes, the rest is not saved"}));

    // A file written by something else, far over both bounds: only whole lines within the byte bound
    // are read, and no more entries than the entry bound.
    std::string huge;
    // Grows the text to more than twice the byte bound, with a different key on each line so that
    // no entry replaces another in the count.
    for (int i = 0; huge.size() <= 2 * InterfaceDataMaxBytes; ++i)
        huge += "InterfaceData[\"e" + std::to_string(i) + "\"]=1\r\n";
    test::WriteFile(UserFile("InterfaceData.dat"), huge);
    test::WriteFile("Resource/Scripts/QuellmarStartup.fus", "");
    // The first run has written to the same log; clearing it makes sure that the lines found below
    // belong to the second run.
    test::ClearLog();
    UnloadEngineGlobals();
    LoadEngineGlobals();
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    ASSERT_EQ(LuaEngineMainState->DoString("Log(\"entries \" .. table.count(InterfaceData))", "probe"), 0);
    Quellmar_TakeDown();
    const std::vector<std::string> lines = LogLines();
    // Both limits act on this file: the byte bound cuts the text, and the entry bound then decides
    // how many of the remaining lines are stored.
    EXPECT_TRUE(InOrder(lines, {userFile + ": more than " + std::to_string(InterfaceDataMaxBytes) +
                                    " bytes of interface data, the rest is not read",
                                "entries " + std::to_string(InterfaceDataMaxEntries)}))
        << ::testing::PrintToString(lines);
}

// Take-down writes the interface data out, but the table is still empty if set-up failed before
// filling it. Saving it then would replace the user's entries with nothing, so the save depends on
// the restore having been reached.
TEST_F(EngineSetUpOrder, ASetUpThatFailsBeforeTheRestoreLeavesTheUserInterfaceDataAlone) {
    // Written in a form take-down would not write, so any rewrite shows.
    const std::string userCopy = "InterfaceData[\"Kept\"]=\"yes\"\nInterfaceData[\"N\"]=1.50\n";
    std::filesystem::create_directories(folder.path() / "qv");
    test::WriteFile(UserFile("InterfaceData.dat"), userCopy);
    // Makes the template step fail, which comes before the interface data is restored.
    services.loadTemplatesFailure = "the templates could not be read";
    EXPECT_EQ(Quellmar_SetUp(0, nullptr, 1, "", 0, 0), 0);
    // Take-down is called after a failed set-up too, and has to release what had been opened; the
    // "Lua Closed" line below confirms it.
    Quellmar_TakeDown();
    EXPECT_EQ(test::ReadFile(UserFile("InterfaceData.dat")), userCopy);
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(InOrder(lines, {"Quellmar_SetUp failed: the templates could not be read", "Lua Closed"}));
    // The box is shown once and not logged a second time.
    const auto boxes = win32::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quellmar");
    EXPECT_EQ(boxes[0].text, "Quellmar could not start: the templates could not be read");
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("could not start") != std::string::npos; }),
              0);

    // A set-up that reaches the restore saves the table again at take-down.
    services.loadTemplatesFailure.clear();
    UnloadEngineGlobals();
    LoadEngineGlobals();
    // Set-up returns 1 on success and 0 on failure. The globals were reloaded first, so this is a
    // fresh start.
    EXPECT_EQ(Quellmar_SetUp(0, nullptr, 1, "", 0, 0), 1);
    Quellmar_TakeDown();
    const std::string saved = test::ReadFile(UserFile("InterfaceData.dat"));
    // The file is now rewritten in the engine's own form, with line ends of two characters, while
    // the `Kept` entry itself survives.
    EXPECT_NE(saved, userCopy);
    EXPECT_NE(saved.find("InterfaceData[\"Kept\"]=\"yes\"\r\n"), std::string::npos) << saved;
}

TEST_F(EngineSetUpOrder, AUserFolderThatCannotBeMadeStopsSetUpWithItsName) {
    // A plain file takes the name that the user folder needs, so the folder cannot be created.
    test::WriteFile(folder.path() / "qv", "in the way");
    EXPECT_EQ(Quellmar_SetUp(0, nullptr, 1, "", 0, 0), 0);
    Quellmar_TakeDown();
    EXPECT_TRUE(
        InOrder(LogLines(), {"Quellmar_SetUp failed: the user folder \"" + (folder.path() / "qv").string() +
                             "\" cannot be made: a file of that name is in the way"}));
    // Set-up must neither delete nor overwrite the file that blocks it.
    EXPECT_EQ(test::ReadFile(folder.path() / "qv"), "in the way");
}

using EngineSetUpOrderDeathTest = EngineSetUpOrder;

TEST_F(EngineSetUpOrderDeathTest, AnUnparsableLocalSavedDataEndsTheStartWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The user folder is made by hand, because the saved data has to be there before the engine
    // starts.
    std::filesystem::create_directories(folder.path() / "qv");
    test::WriteFile(UserFile("local_saved_data"), "<not xml");
    // Unlike the failures that return 0, this one ends the process with code 1, so it has to run
    // in a child process.
    EXPECT_EXIT(Quellmar_SetUp(0, nullptr, 1, "", 0, 0), ::testing::ExitedWithCode(1),
                "Quellmar cannot start: repair or remove the local saved data file");
}

TEST_F(EngineSetUpOrder, AnEmptyApplicationDataVariableCountsAsUnset) {
    const std::string xdg = (folder.path() / "xdg").string();
    std::filesystem::create_directories(xdg);
    // The variable is present but empty. Taken literally, it would put the user folder at "\\qv";
    // counted as unset, it lets `XDG_DATA_HOME` decide.
    setenv("QM_LOCAL_APPDATA", "", 1);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    EXPECT_EQ(*user_folder, xdg + "\\qv");
    Quellmar_TakeDown();
    // The fixture's `TearDown` removes just its own variable, so this one has to be removed here
    // or it would reach later tests.
    unsetenv("XDG_DATA_HOME");
}

} // namespace

namespace {

// Adds a real 640 x 480 window, so that set-up creates a device, and a way to look up saved
// display choices. The window is made here but the engine is not started, because tests first
// prepare files or saved values that set-up reads.
class DisplaySetUp : public EngineSetUp {
protected:
    void SetUp() override {
        EngineSetUp::SetUp();
        test::InstallFrameServices(nullptr);
        WNDCLASSEXA windowClass{};
        windowClass.lpszClassName = "game";
        windowClass.lpfnWndProc = DefWindowProcA;
        RegisterClassExA(&windowClass);
        window = CreateWindowExA(0, "game", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    }
    // Folds the typed result into one float: a boolean becomes 1 or 0, a float stays itself, and
    // any other type gives -1. A test can therefore use -1 to check that a key was not stored.
    float Saved(const char* key) {
        bool b = false;
        float f = -1;
        std::string s;
        const int32_t type = local_saved_data_store->get_value(key, b, f, s);
        return type == local_saved_data::type_bool    ? (b ? 1.0f : 0.0f)
               : type == local_saved_data::type_float ? f
                                                      : -1;
    }
    HWND window = nullptr;
};

TEST_F(DisplaySetUp, AFirstStartWritesEveryDisplayAndSoundChoice) {
    // The third argument is 0 and nothing has been saved, so the engine starts in full screen and
    // records that choice as `WindowMode` 0.
    Quellmar_SetUp(0, window, 0, "", 0, 0);
    ASSERT_NE(Raster().device, nullptr);
    EXPECT_FALSE(Raster().windowed);
    D3DDISPLAYMODE mode{};
    // The expected resolution is asked from the adapter, because a full-screen first start takes
    // the current display mode, whatever the machine has.
    Raster().direct3d->GetAdapterDisplayMode(0, &mode);
    EXPECT_EQ(Saved("WindowMode"), 0.0f);
    EXPECT_EQ(Saved("ScreenResolutionX"), static_cast<float>(mode.Width));
    EXPECT_EQ(Saved("ScreenResolutionY"), static_cast<float>(mode.Height));
    for (const char* key : {"ToneMaping", "Bloom", "PointLights", "NormalMapUnits", "LocalReflections"})
        EXPECT_EQ(Saved(key), 1.0f) << key;
    EXPECT_EQ(Saved("MaxEffectPlay"), 6.0f);
    // The scene renderer's modules were set up through the frame's device role: the render targets
    // stored their start values.
    EXPECT_EQ(Saved("ShadowMapSize"), 1024.0f);
    EXPECT_EQ(Saved("WaterBelowScale"), 1.0f);
    EXPECT_EQ(Saved("WaterReflectScale"), 1.0f);
    Quellmar_TakeDown();
}

// The capability files only report the hardware: one that cannot be written is named in the log
// and set-up goes on.
TEST_F(DisplaySetUp, CapabilityFilesThatCannotBeWrittenAreLoggedAndSkipped) {
    // A folder with something inside it takes each file's name, so the file can neither be opened
    // for writing nor put in place by removing an empty folder.
    for (const char* file : {"GraphicsCaps.txt", "AudioCaps.txt"})
        std::filesystem::create_directories(std::string(file) + "/inside");
    EXPECT_EQ(Quellmar_SetUp(0, window, 1, "", 0, 0), 1);
    ASSERT_NE(Raster().device, nullptr);
    Quellmar_TakeDown();
    const std::string log = test::ReadFile("Log1.txt");
    for (const char* file : {"GraphicsCaps.txt", "AudioCaps.txt"})
        EXPECT_NE(
            log.find(std::string(" Could not write \"") + file + "\": Is a directory; going on without it\n"),
            std::string::npos)
            << file << log;
    EXPECT_NE(log.find(" Quellmar SetUp Complete\n"), std::string::npos) << log;
    // The interface data is saved at take-down once set-up has reached its restore, so this file
    // is further proof that set-up went on.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "qv" / "InterfaceData.dat"));
}

TEST_F(DisplaySetUp, ASavedWindowModeWinsAndLeavesTheResolutionAlone) {
    // The store is given its folder by this call, since `save()` below takes no path.
    local_saved_data_store->load(folder.path().string() + "\\qv");
    std::filesystem::create_directories(folder.path() / "qv");
    local_saved_data_store->set_bool("WindowMode", true);
    local_saved_data_store->save();
    // The third argument is 0, as in the first-start test, which ended in full screen. The saved
    // `WindowMode` has to outweigh it.
    Quellmar_SetUp(0, window, 0, "", 0, 0);
    EXPECT_TRUE(Raster().windowed);
    // Reads -1 because no resolution was stored: in window mode the display's size is not
    // recorded.
    EXPECT_EQ(Saved("ScreenResolutionX"), -1.0f);
    win32::WindowState state{};
    ASSERT_TRUE(win32::GetWindowState(window, &state));
    // The window was created as 640 x 480, so set-up itself must have maximised it.
    EXPECT_EQ(state.showCommand, SW_MAXIMIZE);
    Quellmar_TakeDown();
}

// The frame draws the GUI: a window that the interface script opens is in every drawn frame while
// the "drawInterface" setting is on, and in none once it is off.
TEST_F(DisplaySetUp, EachFrameDrawsTheWindowsTheInterfaceScriptOpened) {
    std::filesystem::create_directories("Resource/Interface");
    // The interface script opens one window at position 10, 20 with a size of 100 x 50. Set-up
    // runs it, so it has to be on disk beforehand.
    test::WriteFile("Resource/Interface/GameMain.fus",
                    "local font = GUIManager:CreateFont('Arial', 12, 400, false, false, false)\n"
                    "GUIManager:CreateWindow(10, 20, 0, 0, 1, 100, 50, {''}, 1, 1, 1, 1, 1, 1, 1, 1, "
                    "false, false, 'title', 0, 0, 0, 0, font, nil, nil, nil, nil, nil)\n");
    Quellmar_SetUp(0, window, 1, "", 0, 0);
    ASSERT_NE(Raster().device, nullptr);
    ASSERT_TRUE(engine_settings->drawInterface);
    IDirect3DDevice9& device = *Raster().device;
    // Counts the clears that belong to the GUI pass. The arguments are flags, colour, depth and
    // stencil: 6 is depth (2) plus stencil (4), and 1065353216 is 0x3f800000, the bit pattern of
    // the float 1.0.
    const auto guiDepthClears = [&] {
        const std::vector<std::string> clears = device.LastFrame().Texts(D3D9Call::Clear);
        return std::count(clears.begin(), clears.end(), "Clear(6,0,1065353216,0)");
    };
    // Two frames are checked because a window drawn just once, right after it was opened, would
    // pass with a single one.
    for (int frame = 0; frame < 2; ++frame) {
        RunFrame(0.1);
        // The GUI pass clears depth and stencil only, then draws the window (the frame itself draws
        // nothing else without a scenario).
        EXPECT_EQ(guiDepthClears(), 1) << frame;
        EXPECT_FALSE(device.LastFrame().Draws().empty()) << frame;
    }
    engine_settings->drawInterface = false;
    // The setting is changed in the block directly and has to take effect in the very next frame,
    // without a restart.
    RunFrame(0.1);
    EXPECT_EQ(guiDepthClears(), 0);
    EXPECT_TRUE(device.LastFrame().Draws().empty());
    Quellmar_TakeDown();
}

// The frame draws the map's terrain: with a new scenario's flat, bare map in view every block the
// camera sees is drawn from the map's vertices, 289 of them and 512 triangles a block.
TEST_F(DisplaySetUp, FramesOfAScenarioDrawItsTerrainBlocks) {
    Quellmar_SetUp(0, window, 1, "", 0, 0);
    ASSERT_NE(Raster().device, nullptr);
    // The map is 64 x 64 cells. A block covers 16 x 16 of them, which gives 17 x 17 = 289 vertices
    // and 16 * 16 * 2 = 512 triangles.
    Quellmar_NewScenario("Editing", 64, 64);
    IDirect3DDevice9& device = *Raster().device;
    for (int frame = 0; frame < 4; ++frame)
        RunFrame(0.1);
    // Collects the block numbers without duplicates and in ascending order, so the last element is
    // the highest block drawn.
    std::set<int32_t> blocks;
    // A draw counts as terrain when its triangle and vertex counts fit a block and its first
    // vertex lies on a block border. A base vertex of 578, for example, is block 2, because 578 /
    // 289 = 2.
    for (const D3D9DrawCall& draw : device.LastFrame().Draws())
        if (draw.call == D3D9Call::DrawIndexedPrimitive && draw.primitiveCount == 512 &&
            draw.vertexCount == 289 && draw.baseVertex % 289 == 0)
            blocks.insert(draw.baseVertex / 289);
    EXPECT_FALSE(blocks.empty());
    // With 4 x 4 blocks the valid numbers run from 0 to 15. A higher one would mean vertices
    // beyond the end of the map.
    EXPECT_LT(*blocks.rbegin(), 16) << "a 64 x 64 map has 4 x 4 blocks";
    Quellmar_TakeDown();
}

} // namespace

namespace {

using UserFolderDeathTest = EngineSetUp;

TEST_F(UserFolderDeathTest, AnApplicationDataPathOverThePathLimitEndsTheStartWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The path has 305 characters, 5 for "/tmp/" and 300 for the name. The fixture has already set
    // the variable, so the last argument, 1, is needed to replace its value.
    setenv("QM_LOCAL_APPDATA", ("/tmp/" + std::string(300, 'x')).c_str(), 1);
    // Without a usable user folder path the start ends with code 1 and a message that gives the
    // reason.
    EXPECT_EXIT(Quellmar_SetUp(0, nullptr, 1, "", 0, 0), ::testing::ExitedWithCode(1),
                "longer than the platform's path limit");
}

} // namespace
