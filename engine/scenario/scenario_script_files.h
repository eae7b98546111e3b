// Running a stored scenario's script members: each as one chunk named after its member, with the
// files an #include may open confined to the resource tree.
#pragma once

#include "script/global_state.h"

#include <string>

class LuaState;

// Compiles and runs the text (which may hold any bytes) as one chunk; an error is reported by the
// script layer and false comes back. The stack is left as it was.
bool RunMemberScript(LuaState& state, const std::string& text, const std::string& chunkName);

// While alive, the state's #include opens only names that stay inside the resource tree (see
// IsContainedName); others are not found. The previous opener comes back at the end.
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
