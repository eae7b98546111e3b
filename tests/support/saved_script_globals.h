// The process-wide script hooks and class tags a test changes, taken when the test starts and put
// back by Restore(), so tests running one after another in a process do not see each other's.
#pragma once

#include "bindings/script_class_tags.h"
#include "script/error.h"
#include "script/global_state.h"

namespace test {

struct SavedScriptGlobals {
    void Restore() const {
        LuaErrorHook = errorHook;
        LuaDefaultErrorHook = defaultErrorHook;
        LuaDefaultFileOpener = fileOpener;
        ScriptClassTags = tags;
    }

    LuaErrorHookFunction errorHook = LuaErrorHook;
    LuaErrorHookFunction defaultErrorHook = LuaDefaultErrorHook;
    LuaFileOpener fileOpener = LuaDefaultFileOpener;
    ScriptClassTagTable tags = ScriptClassTags;
};

} // namespace test
