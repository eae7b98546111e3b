// Running a stored scenario's script members.
#include "scenario/scenario_script_files.h"

#include "script/state.h"

// Loads the text, then calls it without arguments; a text that fails to load never runs at all.
bool RunMemberScript(LuaState& state, const std::string& text, const std::string& chunkName) {
    LuaStackGuard guard(state);
    if (state.LoadBuffer(text.data(), text.size(), chunkName.c_str()) != 0) return false;
    return state.CallFunction(0) == 0;
}
