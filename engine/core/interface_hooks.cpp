// The engine core's side of the game interface: what it adds to the interface's script state, and
// the set-up, per-step and per-frame calls into the interface.
#include "base/engine_settings.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "core/engine_settings_script.h"
#include "core/frame_services.h"
#include "core/interface_script_globals.h"
#include "gui/key_names.h"
#include "interface/g_interface.h"
#include "interface/g_interface_requests.h"
#include "scenario/g_scenario.h"
#include "script/state.h"

namespace {

class CoreInterfaceHooks : public InterfaceEngineHooks {
public:
    void RegisterSettings(LuaState& state) override {
        RegisterSettingClass(state);
        SetAppSettingGlobal(state);
    }
    void RegisterUserFunctions(LuaState& state) override { RegisterInterfaceUserFunctions(state); }
    std::vector<LuaLibraryFunction> GlobalFunctions() override { return InterfaceCoreGlobals(); }
    std::string KeyName(uint32_t code) override { return KeyCodeToName(static_cast<int32_t>(code)); }
    int32_t KeyCode(const std::string& name) override { return KeyNameToCode(name); }
    // Replaces an earlier address; the end of the frame opens it or drops it.
    void OpenURL(const std::string& url) override { engine_core->pendingWebAddress = url; }
    bool InMultiplayerGame() override {
        FrameOnline* online = frame_online.get();
        return online && online->MatchState() == MatchStateInGame;
    }
    GScenario* Scenario() override { return RunningScenario(); }
    bool SubmitToMatch(std::vector<GInputEvent>& commands) override {
        if (!InMultiplayerGame() || !ScenarioRunning()) return false;
        frame_online.get()->SubmitLocalInput(*RunningFrameScenario(), commands);
        commands.clear();
        return true;
    }
};

GInterface* RunningInterface() {
    return engine_core.exists() ? dynamic_cast<GInterface*>(engine_core->gameInterface.get()) : nullptr;
}

} // namespace

std::unique_ptr<EngineInterface> FrameInterface::CreateInterface(const std::string& script,
                                                                 const std::string& scenarioArgument) {
    return std::make_unique<GInterface>(script, scenarioArgument, std::make_shared<CoreInterfaceHooks>());
}

void FrameInterface::SyncInterfaceData(uint32_t stepCount, int32_t, bool cinematic) {
    GInterface* ui = RunningInterface();
    GInterfaceRequests* box = engine_core->interfaceRequests.get();
    if (!ui || !box) return;
    GInterfaceStep step;
    step.stepCount = stepCount;
    step.cinematic = cinematic;
    step.mainState = LuaEngineMainState;
    if (GScenario* scenario = RunningScenario()) {
        step.player = scenario->LocalGPlayer();
        step.minimap = scenario->MiniMapTexture();
        step.mainState = &scenario->MainState();
    }
    ui->SyncInterfaceData(step, *box);
    // An online launch's scenario goes to the engine, which loads it at the next frame start. The
    // step worker that writes the request under its lock is joined now.
    GInterfaceLaunchRequest& launch = ui->launchRequest;
    if (!launch.scenario.empty()) {
        std::lock_guard<std::mutex> guard(engine_core->scenarioRequestLock);
        ScenarioRequest& request = engine_core->scenarioRequest;
        request.name = std::move(launch.scenario);
        request.localPlayerIndex = launch.localPlayer;
        request.randomSeed = launch.randomSeed;
        // Without music of its own the launch keeps the loading music chosen before.
        if (!launch.loadingMusic.empty()) request.loadingMusic = std::move(launch.loadingMusic);
        launch = GInterfaceLaunchRequest();
    }
}

void FrameInterface::UpdateInterfaceFrame(bool cinematic, float frameSeconds) {
    GInterface* ui = RunningInterface();
    if (ui && engine_settings.exists() && engine_settings->drawInterface)
        ui->UpdateInterfaceFrame(cinematic, frameSeconds);
}

void FrameInterface::OnFinishedLoadingScenario(bool cinematic) {
    if (GInterface* ui = RunningInterface()) ui->OnFinishedLoadingScenario(cinematic);
}

void FrameInterface::DrawInterfaceGUI() {
    if (GInterface* ui = RunningInterface()) ui->DrawGUI(InterfacePlayerColours{});
}

void FrameInterface::DrawGUIWithPlayerColors(FrameScenario& scenario) {
    if (GInterface* ui = RunningInterface()) ui->DrawGUI(*scenario.GatherPlayerColors());
}

bool FrameInterface::DrawInterfaceSetting() {
    return engine_settings.exists() && engine_settings->drawInterface;
}

void FrameInterface::ClearCinematicState() {
    if (GInterface* ui = RunningInterface()) ui->cinematic = false;
}
