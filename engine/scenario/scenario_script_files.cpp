// Running a stored scenario's script members.
#include "scenario/scenario_script_files.h"

#include "scenario/scenario_names.h"
#include "script/error.h"
#include "script/state.h"

namespace {

// Scenario members run one at a time on the main thread, so one saved opener is enough.
LuaFileOpener containedOpenerNext = nullptr;

char* OpenContainedFile(const char* path, uint32_t& size) {
    if (!path || !containedOpenerNext) return nullptr;
    if (!IsContainedName(path)) {
        // The compiler's own error does not name the file.
        LuaSendToErrorHook(UncontainedNameError(path));
        return nullptr;
    }
    return containedOpenerNext(path, size);
}

} // namespace

bool RunMemberScript(LuaState& state, const std::string& text, const std::string& chunkName) {
    LuaStackGuard guard(state);
    if (state.LoadBuffer(text.data(), text.size(), chunkName.c_str()) != 0) return false;
    return state.CallFunction(0) == 0;
}

ScopedContainedIncludes::ScopedContainedIncludes(LuaState& state)
    : global_(*state.global), previous_(state.global->fileOpener) {
    if (previous_ == &OpenContainedFile) return;
    containedOpenerNext = previous_;
    global_.fileOpener = &OpenContainedFile;
}

ScopedContainedIncludes::~ScopedContainedIncludes() {
    global_.fileOpener = previous_;
}
