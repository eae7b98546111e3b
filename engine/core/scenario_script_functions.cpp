// The scenario commands of the script states.
#include "core/scenario_script_functions.h"

#include "core/engine_globals.h"
#include "core/script_binding_helpers.h"
#include "script/state.h"
#include "stx/host_path.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

bool ScenarioFileExists(const std::string& name) {
    std::error_code ignored;
    for (const char* extension : {".twkscn", ".twksav"})
        if (std::filesystem::exists(stx::host_path(name + extension), ignored)) return true;
    return false;
}

void RequestScenario(const std::string& name, const std::string& music) {
    EngineCoreState& core = *engine_core;
    std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
    core.scenarioRequest.name = name;
    core.scenarioRequest.loadingMusic = music;
    core.scenarioRequest.localPlayerIndex = 1;
    core.scenarioRequest.randomSeed = 13;
}

int ScenarioExists(LuaState* state) {
    state->CheckArgCount(1, 1);
    return state->PushBoolean(ScenarioFileExists(LuaCheckString(*state, 0, 1))), 1;
}

int LoadScenario(LuaState* state) {
    state->CheckArgCount2(1, 1, 2, 2);
    const std::string name = LuaCheckString(*state, 0, 1);
    std::string music;
    state->GetOptionalString(1, 2, music);
    RequestScenario(name, music);
    return state->PushBoolean(ScenarioFileExists(name)), 1;
}

int LoadPrevScenario(LuaState* state) {
    state->CheckArgCount(0, 0);
    const std::string previous = engine_core->currentScenarioName;
    if (!previous.empty()) RequestScenario(previous, "");
    return 0;
}

int SaveGame(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckString(*state, 0, 1);
    if (!IsPlainSaveName(name))
        state->RaiseError("SaveGame: \"" + name +
                          "\" is not a plain file name; games are saved in \"Saves\"");
    EngineCoreState& core = *engine_core;
    std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
    core.pendingSaves.push_back(name);
    return 0;
}

} // namespace

bool IsPlainSaveName(const std::string& name) {
    if (name == "<self>") return true;
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 32 || byte == 127) return false;
    }
    return true;
}

void RegisterScenarioScriptFunctions(LuaState& state) {
    state.RegisterGlobalFunction("ScenarioExists", &ScenarioExists);
    state.RegisterGlobalFunction("LoadScenario", &LoadScenario);
    state.RegisterGlobalFunction("LoadPrevScenario", &LoadPrevScenario);
    state.RegisterGlobalFunction("SaveGame", &SaveGame);
}
