// Recording doubles of the services the frame drives, and a fixture that owns a whole engine core.
#pragma once

#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "interface/engine_interface.h"
#include "quellmar_api.h"
#include "script/error.h"
#include "script/global_state.h"
#include "stx/exceptions.h"
#include "win32.h"
#include "win32_standin.h"

#include "scenario/frame_scenario.h"
#include "support/installed_service.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace test {

using CallLog = std::vector<std::string>;

// Stands in for a running scenario by writing each driven call to a log it does not own. The log
// is held by reference and must outlive the scenario; sharing it with the services keeps calls
// from both in one order.
class RecordingScenario : public FrameScenario {
public:
    RecordingScenario(CallLog& log, std::string fileName) : log_(log), fileName_(std::move(fileName)) {}

    void JoinStepThread() override { log_.push_back("JoinStepThread"); }
    void EndStep() override { log_.push_back("EndStep"); }
    void StartStepThread() override { log_.push_back("StartStepThread"); }
    void ProcessInputEvents() override { log_.push_back("ProcessInputEvents"); }
    void SwapSceneBuffers() override { log_.push_back("SwapSceneBuffers"); }
    // Only the frame time goes into the log text; the fraction is kept in a field, where a test
    // can compare it as a number.
    void UpdateStepFraction(float fraction, int64_t frameTime) override {
        lastFraction = fraction;
        log_.push_back("UpdateStepFraction(" + std::to_string(frameTime) + ")");
    }
    void DrawScene() override { log_.push_back("DrawScene"); }
    void SilenceMusic() override { log_.push_back("SilenceMusic"); }
    void WriteOutOfSyncDump() override { log_.push_back("WriteOutOfSyncDump"); }
    void Save(const std::string& path, bool savedGame) override {
        log_.push_back("Save(" + path + "," + std::to_string(savedGame) + ")");
    }
    // The pointer leads into this object, so it is good only while the scenario lives. A test can
    // fill playerColours beforehand to choose what is handed out.
    const std::array<SettingColor, 9>* GatherPlayerColors() override {
        log_.push_back("GatherPlayerColors");
        return &playerColours;
    }
    // These queries answer fixed values and leave no log entry. Passed on to SyncInterfaceData of
    // the services, they show up as "SyncInterfaceData(5,1,0)".
    uint32_t StepCount() const override { return 5; }
    int32_t LocalPlayer() const override { return 1; }
    bool IsCinematic() const override { return false; }
    const std::string& FileName() const override { return fileName_; }

    // Starts at -1, so a test can tell that no step fraction was ever given.
    float lastFraction = -1.0f;
    std::array<SettingColor, 9> playerColours{};

private:
    CallLog& log_;
    std::string fileName_;
};

// The interface as set-up, take-down and the input exports drive it.
class RecordingInterface : public EngineInterface {
public:
    explicit RecordingInterface(CallLog& log) : log_(log) {}
    void OnChangeLoadingText(const std::string& text) override {
        log_.push_back("LoadingText(" + text + ")");
    }
    void OnAppExit() override { log_.push_back("OnAppExit"); }
    void KeyPressed(uint32_t code) override { log_.push_back("KeyPressed(" + Hex(code) + ")"); }
    void OnKeyDown(uint32_t code) override { log_.push_back("OnKeyDown(" + Hex(code) + ")"); }
    void OnKeyUp(uint32_t code) override { log_.push_back("OnKeyUp(" + Hex(code) + ")"); }
    void OnMouseWheelScroll(int32_t delta) override {
        log_.push_back("Wheel(" + std::to_string(delta) + ")");
    }
    void MouseMove(int32_t x, int32_t y) override {
        log_.push_back("MouseMove(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    // Only the event is logged; the two other arguments are dropped.
    void MouseButton(int32_t event, int32_t, int32_t) override {
        log_.push_back("MouseButton(" + std::to_string(event) + ")");
    }
    // Logging the destruction lets a test see where it falls among the other calls. It also means
    // the log must still exist when the interface is destroyed.
    ~RecordingInterface() override { log_.push_back("~Interface"); }

    static std::string Hex(uint32_t code) {
        // The longest text, "0xFFFFFFFF", needs 11 bytes with its terminator, so 16 are enough.
        // Digits are upper case without padding: 27 gives "0x1B".
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", code);
        return text;
    }

private:
    CallLog& log_;
};

// One object plays all four roles, so calls to any of them land in a single log and their order
// across roles can be checked. Most calls do nothing else; the plain fields further down set the
// answers that steer the frame.
class RecordingServices : public FrameGame, public FrameInterface, public FrameOnline, public FrameDevice {
public:
    std::unique_ptr<EngineInterface> CreateInterface(const std::string& script,
                                                     const std::string& scenario) override {
        log.push_back("CreateInterface(" + script + "," + scenario + ")");
        // The new interface writes to this same log, so this object must outlive it.
        return std::make_unique<RecordingInterface>(log);
    }
    void SetUpRendererModules() override { log.push_back("SetUpRendererModules"); }
    void TakeDownRendererModules() override { log.push_back("TakeDownRendererModules"); }
    void LoadTemplates() override {
        log.push_back("LoadTemplates");
        // The call is logged before the throw, so a failed set-up still shows that it got this
        // far.
        if (!loadTemplatesFailure.empty()) throw stx::critical_exception() << loadTemplatesFailure;
    }
    void DestroyTemplateRegistry() override { log.push_back("DestroyTemplateRegistry"); }
    void ShutdownOnline() override { log.push_back("ShutdownOnline"); }
    std::shared_ptr<FrameScenario> LoadScenario(const std::string& name, const std::string& music,
                                                int32_t player, uint32_t seed) override {
        log.push_back("LoadScenario(" + name + "," + music + "," + std::to_string(player) + "," +
                      std::to_string(seed) + ")");
        // The file name is the scenario name with the extension added: "Arena" gives
        // "Arena.twkscn". The returned scenario shares this log.
        return std::make_shared<RecordingScenario>(log, name + ".twkscn");
    }
    void RecreateTemplateRegistry() override { log.push_back("RecreateTemplateRegistry"); }
    void DrawInterfaceGUI() override { log.push_back("DrawInterfaceGUI"); }
    void DrawGUIWithPlayerColors(FrameScenario&) override { log.push_back("DrawGUI"); }
    void SyncInterfaceData(uint32_t step, int32_t player, bool cinematic) override {
        log.push_back("SyncInterfaceData(" + std::to_string(step) + "," + std::to_string(player) + "," +
                      std::to_string(cinematic) + ")");
    }
    // The time is kept as a number and left out of the log, so expected logs need not spell out a
    // float.
    void UpdateInterfaceFrame(bool, float seconds) override {
        lastFrameSeconds = seconds;
        log.push_back("UpdateInterfaceFrame");
    }
    void OnFinishedLoadingScenario(bool) override { log.push_back("OnFinishedLoadingScenario"); }
    void ClearCinematicState() override { log.push_back("ClearCinematicState"); }
    void Logout() override { log.push_back("Logout"); }
    // Reading the state leaves no entry, while setting it does; the value set is what later reads
    // return.
    int MatchState() override { return matchState; }
    void SetMatchState(int state) override {
        matchState = state;
        log.push_back("SetMatchState(" + std::to_string(state) + ")");
    }
    void ClearOutOfSync() override { log.push_back("ClearOutOfSync"); }
    void EndMultiplayerGame() override { log.push_back("EndMultiplayerGame"); }
    bool AdjustInputDelay(uint32_t) override {
        // The attempt is logged whatever the answer, so turns where the peers are not ready can be
        // counted too.
        log.push_back("AdjustInputDelay");
        return peersReady;
    }
    bool CheckSync() override { return outOfSync; }
    void TakeInputForTurn(int slot, FrameScenario&) override {
        log.push_back("TakeInput" + std::to_string(slot));
    }
    void UpdateNetwork() override { log.push_back("UpdateNetwork"); }
    void RunSteamCallbacks() override { log.push_back("RunSteamCallbacks"); }
    // Not logged, so expected logs hold no entry for this query.
    bool DeviceUsable() override { return deviceUsable; }
    void BeginScene() override { log.push_back("BeginScene"); }
    void Clear(uint32_t, float, uint32_t) override { log.push_back("Clear"); }
    void EndScene() override { log.push_back("EndScene"); }
    void Present() override { log.push_back("Present"); }
    void UpdateRenderTargets() override { log.push_back("UpdateRenderTargets"); }
    void FlushResourceManagers() override { log.push_back("FlushResourceManagers"); }
    void SaveLocalDataIfChanged() override { log.push_back("SaveLocalDataIfChanged"); }
    bool MakeOutOfSyncDumpSetting() override { return makeOutOfSyncDump; }

    CallLog log;
    int matchState = -1;
    bool peersReady = true;
    bool outOfSync = false;
    bool deviceUsable = true;
    bool makeOutOfSyncDump = false;
    float lastFrameSeconds = -1.0f;
    // Not empty: LoadTemplates throws with this message, as a set-up step that cannot go on.
    std::string loadTemplatesFailure;
};

// Puts the double in the place of all four roles; null puts the engine's own back.
inline void InstallFrameServices(RecordingServices* services) {
    test::InstallService(frame_game, services);
    test::InstallService(frame_interface, services);
    test::InstallService(frame_online, services);
    test::InstallService(frame_device, services);
}

// A loaded engine core in a temporary working folder, driven by a test clock in 100 ns units.
class EngineCoreFixture : public ::testing::Test {
protected:
    // Static because the time source is a plain function pointer and cannot reach a fixture
    // object. SetUp resets it, so no test inherits the time of the one before.
    static inline int64_t now = 0;
    static int64_t Clock() { return now; }

    void SetUp() override {
        win32::ResetStandIn();
        win32::SetFileTimeSource(&Clock);
        win32::SetShellExecuteRecordOnly(true);
        // The first number is 1 January 1970 counted in 100 ns units from 1601, the file time
        // epoch. The second adds 100,000 seconds, giving 03:46:40 UTC on 2 January 1970.
        now = 116444736000000000LL + 1'000'000'000'000LL;
        // The globals come before the lines below, which write through engine_core and
        // engine_settings.
        LoadEngineGlobals();
        InstallFrameServices(&services);
        engine_core->appActive = true;
        engine_core->mapRenderingEnabled = true;
        engine_core->presentArmed = true;
        engine_settings->drawInterface = true;
    }
    void TearDown() override {
        // The engine's own roles go back first, so unloading no longer runs through the double,
        // which is destroyed with the fixture.
        InstallFrameServices(nullptr);
        UnloadEngineGlobals();
        // Set-up installs the engine's error report process-wide.
        LuaErrorHook = savedErrorHook_;
        LuaDefaultErrorHook = savedDefaultErrorHook_;
        LuaDefaultFileOpener = savedFileOpener_;
        win32::ResetStandIn();
    }

    // One second is 10,000,000 units, so 0.5 moves the clock by 5,000,000. A fraction of a unit is
    // cut off.
    void Advance(double seconds) { now += static_cast<int64_t>(seconds * 10'000'000.0); }

    // One frame as the launcher runs it, taking the given wall time between StartFrame and EndFrame.
    void RunFrame(double seconds) {
        // The clock stands still through StartFrame and Run; all of the frame's time passes just
        // before EndFrame.
        Quellmar_StartFrame();
        Quellmar_Run();
        Advance(seconds);
        Quellmar_EndFrame();
    }

    std::shared_ptr<RecordingScenario> StartScenario(const std::string& fileName) {
        auto scenario = std::make_shared<RecordingScenario>(services.log, fileName);
        // The engine's running scenario and the caller share ownership, so the returned pointer
        // stays good after the engine lets go of its own.
        RunningFrameScenario() = scenario;
        return scenario;
    }

    // Declared before the services, so the folder is made first and removed after them.
    ScopedTempFolder folder;
    RecordingServices services;

private:
    // These initialisers run when the fixture is constructed, before SetUp, so they hold the hooks
    // as they were before the engine was loaded.
    LuaErrorHookFunction savedErrorHook_ = LuaErrorHook;
    LuaErrorHookFunction savedDefaultErrorHook_ = LuaDefaultErrorHook;
    LuaFileOpener savedFileOpener_ = LuaDefaultFileOpener;
};

} // namespace test
