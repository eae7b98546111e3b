// The scenario commands of the script states.
#include "core/scenario_script_functions.h"

#include "bindings/script_binding_helpers.h"
#include "core/engine_globals.h"
#include "script/state.h"
#include "stx/host_path.h"
#include "stx/pack_manager.h"
#include "userdata/user_folder.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

// The name is used as given: ".twkscn" names a scenario file or folder under the working folder
// or a folder in a pack, ".twksav" a saved game under the user folder. A name with a zero byte
// names no file.
bool ScenarioFileExists(const std::string& name) {
    if (name.find('\0') != std::string::npos) return false;
    std::error_code ignored;
    if (name.find(".twkscn") != std::string::npos)
        return std::filesystem::exists(stx::host_path(name), ignored) || CPackManager::FolderExists(name);
    if (name.find(".twksav") != std::string::npos)
        return std::filesystem::exists(stx::host_path(*user_folder + "\\" + name), ignored);
    return false;
}

// String or nil (nil and absent arguments read as empty).
std::string NameArgument(LuaState& state, int slot) {
    std::string name;
    state.GetOptionalString(slot, slot + 1, name);
    return name;
}

// An absent music keeps what SetScenarioLoadingOgg or an earlier request set.
void RequestScenario(const std::string& name, const std::string* music) {
    EngineCoreState& core = *engine_core;
    std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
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
    RequestScenario(name, musicGiven ? &music : nullptr);
    return state->PushBoolean(ScenarioFileExists(name)), 1;
}

int LoadPrevScenario(LuaState* state) {
    state->CheckArgCount(0, 0);
    const std::string previous = engine_core->currentScenarioName;
    if (!previous.empty()) RequestScenario(previous, nullptr);
    return 0;
}

int SaveGame(LuaState* state) {
    state->CheckArgCount2(0, 0, 1, 1);
    std::string name = NameArgument(*state, 0);
    if (state->ValueAt(1).IsNil()) name = "<self>";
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
