// The engine core's side of the game interface: what it adds to the interface's script state, and
// the set-up and per-step calls into the interface.
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "core/engine_settings_script.h"
#include "core/frame_services.h"
#include "core/script_base_functions.h"
#include "gui/key_names.h"
#include "interface/g_interface.h"
#include "interface/g_interface_requests.h"

namespace {

class CoreInterfaceHooks : public InterfaceEngineHooks {
public:
    void RegisterSettings(LuaState& state) override {
        RegisterSettingClass(state);
        SetAppSettingGlobal(state);
    }
    void RegisterGlobals(LuaState& state) override {
        state.RegisterGlobalFunction("DoFile", &LuaDoFile);
        state.RegisterGlobalFunction("DeclareGlobal", &LuaDeclareGlobal);
    }
    std::string KeyName(uint32_t code) override { return KeyCodeToName(static_cast<int32_t>(code)); }
};

GInterface* RunningInterface() {
    return engine_core.exists() ? dynamic_cast<GInterface*>(engine_core->gameInterface.get()) : nullptr;
}

} // namespace

std::unique_ptr<EngineInterface> FrameInterface::CreateInterface(const std::string& script,
                                                                 const std::string& scenarioArgument) {
    return std::make_unique<GInterface>(script, scenarioArgument, std::make_shared<CoreInterfaceHooks>());
}

void FrameInterface::SyncInterfaceData(uint32_t, int32_t, bool) {
    GInterface* ui = RunningInterface();
    GInterfaceRequests* box = engine_core->interfaceRequests.get();
    if (!ui || !box) return;
    ui->OnChatUpdate(*box);
    ui->DeliverDialog(*box);
    ui->DeliverSignals(*box);
}

void FrameInterface::OnFinishedLoadingScenario(bool cinematic) {
    if (GInterface* ui = RunningInterface()) ui->OnFinishedLoadingScenario(cinematic);
}

void FrameInterface::ClearCinematicState() {
    if (GInterface* ui = RunningInterface()) ui->cinematic = false;
}
