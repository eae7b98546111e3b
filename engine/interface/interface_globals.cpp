// The interface state's own global functions: the local player, the online match state and the
// sound settings.
#include "interface/interface_globals.h"

#include "audio/audio_device.h"
#include "base/engine_settings.h"
#include "interface/g_interface.h"
#include "interface/interface_script_table.h"
#include "scenario/g_scenario.h"
#include "script/global_state.h"

namespace {

// Global functions for interface scripts, which reach their interface through the running state
// instead of an argument. Each checks that it was called without arguments and returns the number
// of results it pushed. The functions become available through the table at the end, so a new one
// needs an entry there.
int GetLocalPlayer(LuaState* state) {
    state->CheckArgCount(0, 0);
    const GScenario* scenario = StateInterface(*state).Scenario();
    // The comma expression pushes first and then yields 1, the result count; nil is a result too.
    if (!scenario) return state->PushNil(), 1;
    return state->PushNumber(static_cast<float>(scenario->LocalPlayer())), 1;
}

int InMultiplayerGame(LuaState* state) {
    state->CheckArgCount(0, 0);
    GInterface& ui = StateInterface(*state);
    return state->PushBoolean(ui.Hooks().InMultiplayerGame()), 1;
}

int ApplySoundSettings(LuaState* state) {
    state->CheckArgCount(0, 0);
    // Without audio or settings the call does nothing and raises no error, so scripts need not
    // check first.
    if (!audio_state.exists() || !engine_settings.exists()) return 0;
    const QuellmarSetting& settings = *engine_settings;
    AudioApplyListenerSettings(settings.audioDistanceFactor, settings.audioMinDistance,
                               settings.audioMaxDistance, settings.audioRollOffFactor);
    return 0;
}

constexpr LuaLibraryFunction Functions[] = {
    {"GetLocalPlayer", &GetLocalPlayer},
    {"InMultiplayerGame", &InMultiplayerGame},
    {"ApplySoundSettings", &ApplySoundSettings},
};

} // namespace

std::span<const LuaLibraryFunction> InterfaceGlobalFunctions() {
    return Functions;
}
