// The settings and engine state that set-up starts from, and the configuration script.
#include "core/engine_defaults.h"

#include "base/engine_settings.h"
#include "base/script_file_read.h"
#include "core/engine_globals.h"
#include "online/online_user_state.h"
#include "script/error.h"
#include "script/state.h"

namespace {

void ResetEngineState() {
    EngineCoreState& core = *engine_core;
    engine_settings->debugViewMode = 0;
    engine_settings->hdrDebugCounter = 0;
    core.appActive = true;
    core.mapRenderingEnabled = true;
    core.presentArmed = true;
    core.flyMode = false;
    core.rallyFlag = {};
    core.randomMapName.clear();
    core.pathGridOverlay = false;
    if (online_user_state.exists()) online_user_state->logoutRequested = false;
}

} // namespace

void RunConfigScript() {
    LuaState* state = LuaEngineMainState;
    if (!state) return;
    std::string text;
    std::string failure;
    // A plain disk file: a pack archive must not be able to supply the configuration.
    const ScriptFileRead read = ReadScriptFile(ConfigScriptFile, ScriptFileSource::DiskOnly, text, failure);
    // Without the file the defaults stand; anything else under its name is reported.
    if (read == ScriptFileRead::Refused) LuaSendToErrorHook(failure);
    if (read != ScriptFileRead::Read || text.empty()) return;
    LuaStackGuard guard(*state);
    // By size, so a NUL inside the file is a compile error rather than a silent end of the text.
    if (state->LoadBuffer(text.data(), text.size(), ConfigScriptChunkName) == 0) state->CallFunction(0);
}

void SetDefaultSettings(bool editorMode) {
    WriteDefaultSettings(*engine_settings, editorMode);
    ResetEngineState();
    RunConfigScript();
}
