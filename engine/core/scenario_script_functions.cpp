// The scenario requests of the script states. Scripts never load or save themselves: they leave a
// request, under the scenario-request lock, that the next frame start carries out.
#include "core/scenario_script_functions.h"

#include "base/engine_log.h"
#include "bindings/script_binding_helpers.h"
#include "core/engine_globals.h"
#include "interface/g_interface.h"
#include "scenario/frame_scenario.h"
#include "scenario/scenario_names.h"
#include "script/state.h"
#include "stx/host_path.h"
#include "stx/pack_manager.h"
#include "userdata/user_folder.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

bool HasControlCharacter(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

// The name is used as given: ".twkscn" names a scenario file or folder under the working folder
// or a folder in a pack, ".twksav" a saved game in the user folder's "Saves". Only names that stay
// inside those folders are looked up, the ones the scenario loader accepts: the test never probes
// an outside path for a script.
bool ScenarioFileExists(const std::string& name) {
    if (HasControlCharacter(name)) return false;
    std::error_code ignored;
    if (name.find(".twkscn") != std::string::npos)
        return IsContainedName(name) &&
               (std::filesystem::exists(stx::host_path(name), ignored) || CPackManager::FolderExists(name));
    if (name.find(".twksav") != std::string::npos)
        return IsSavedGameName(name) &&
               std::filesystem::exists(stx::host_path(*user_folder + "\\" + name), ignored);
    return false;
}

// String or nil (nil and absent arguments read as empty).
std::string NameArgument(LuaState& state, int slot) {
    std::string name;
    state.GetOptionalString(slot, slot + 1, name);
    return name;
}

// A new load request for the name as player 1 with seed 13; an absent music keeps what
// SetScenarioLoadingOgg or an earlier request set. The caller holds the lock.
void SetRequest(EngineCoreState& core, const std::string& name, const std::string* music) {
    core.scenarioRequest.name = name;
    if (music) core.scenarioRequest.loadingMusic = *music;
    core.scenarioRequest.localPlayerIndex = 1;
    core.scenarioRequest.randomSeed = 13;
}

int ScenarioExists(LuaState* state) {
    state->CheckArgCount(1, 1);
    return state->PushBoolean(ScenarioFileExists(NameArgument(*state, 0))), 1;
}

int LoadScenario(LuaState* state) {
    state->CheckArgCount2(1, 1, 2, 2);
    const std::string name = NameArgument(*state, 0);
    const bool musicGiven = state->ValueAt(2).IsString();
    const std::string music = NameArgument(*state, 1);
    EngineCoreState& core = *engine_core;
    std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
    const bool exists = ScenarioFileExists(name);
    SetRequest(core, name, musicGiven ? &music : nullptr);
    return state->PushBoolean(exists), 1;
}

// The scenario running now, under the name it was asked for; nothing without one.
int RestartScenario(LuaState* state) {
    state->CheckArgCount(0, 0);
    if (!RunningFrameScenario()) return 0;
    EngineCoreState& core = *engine_core;
    std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
    SetRequest(core, core.currentScenarioName, nullptr);
    return 0;
}

// The scenario the last carried-out request loaded; before any, an empty request, which loads nothing.
int LoadPrevScenario(LuaState* state) {
    state->CheckArgCount(0, 0);
    EngineCoreState& core = *engine_core;
    std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
    SetRequest(core, core.currentScenarioName, nullptr);
    return 0;
}

int SetScenarioLoadingOgg(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string music = NameArgument(*state, 0);
    EngineCoreState& core = *engine_core;
    std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
    core.scenarioRequest.loadingMusic = music;
    return 0;
}

// A name that is no plain file name is refused with a log line and never queued.
int SaveGame(LuaState* state) {
    state->CheckArgCount2(0, 0, 1, 1);
    std::string name = NameArgument(*state, 0);
    if (state->ValueAt(1).IsNil()) name = "<self>";
    if (!IsPlainSaveName(name)) {
        engine_log << "SaveGame refused \"" << EscapeLogText(name)
                   << "\": not a plain file name; games are saved in \"Saves\"" << std::endl;
        return 0;
    }
    EngineCoreState& core = *engine_core;
    std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
    core.pendingSaves.push_back(name);
    return 0;
}

constexpr LuaLibraryFunction SharedFunctions[] = {
    {"ScenarioExists", &ScenarioExists},
    {"LoadScenario", &LoadScenario},
    {"LoadPrevScenario", &LoadPrevScenario},
    {"SaveGame", &SaveGame},
};

constexpr LuaLibraryFunction InterfaceFunctions[] = {
    {"ScenarioExists", &ScenarioExists},
    {"RestartScenario", &RestartScenario},
    {"LoadScenario", &LoadScenario},
    {"LoadPrevScenario", &LoadPrevScenario},
    {"SetScenarioLoadingOgg", &SetScenarioLoadingOgg},
    {"SaveGame", &SaveGame},
};

} // namespace

bool IsPlainSaveName(const std::string& name) {
    if (name == "<self>") return true;
    if (name.empty() || name == "." || name.size() > 200 || name.find("..") != std::string::npos)
        return false;
    if (HasControlCharacter(name)) return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

void RegisterScenarioScriptFunctions(LuaState& state) {
    for (const LuaLibraryFunction& function : SharedFunctions)
        state.RegisterGlobalFunction(function.name, function.function);
}

std::span<const LuaLibraryFunction> InterfaceScenarioFunctions() {
    return InterfaceFunctions;
}
