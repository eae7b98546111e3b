// Running a stored scenario's script members: each as one chunk named after its member, with the
// files an #include may open confined to the resource tree.
#pragma once

#include "base/contained_includes.h"

#include <string>

class LuaState;

// Compiles and runs the text (which may hold any bytes) as one chunk; an error is reported by the
// script layer and false comes back. The stack is left as it was.
bool RunMemberScript(LuaState& state, const std::string& text, const std::string& chunkName);
