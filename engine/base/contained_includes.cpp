// Confining a script state's #include to the resource tree.
#include "base/contained_includes.h"

#include "base/contained_names.h"
#include "script/error.h"
#include "script/state.h"

namespace {

// Stored scripts run one at a time on the thread that runs scripts, so one saved opener is enough.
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

ScopedContainedIncludes::ScopedContainedIncludes(LuaState& state)
    : global_(*state.global), previous_(state.global->fileOpener) {
    if (previous_ == &OpenContainedFile) return;
    containedOpenerNext = previous_;
    global_.fileOpener = &OpenContainedFile;
}

ScopedContainedIncludes::~ScopedContainedIncludes() {
    global_.fileOpener = previous_;
}
