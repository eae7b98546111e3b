// Confining a script state's #include to the resource tree while stored scripts run.
#pragma once

#include "script/global_state.h"

class LuaState;

// While alive, the state's #include opens only names that stay inside the resource tree (see
// IsContainedName); others are reported and not found. The previous opener comes back at the end.
class ScopedContainedIncludes {
public:
    explicit ScopedContainedIncludes(LuaState& state);
    ~ScopedContainedIncludes();
    ScopedContainedIncludes(const ScopedContainedIncludes&) = delete;
    ScopedContainedIncludes& operator=(const ScopedContainedIncludes&) = delete;

private:
    LuaGlobalState& global_;
    LuaFileOpener previous_;
};
