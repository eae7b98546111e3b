// A main script state with the base script globals registered, over a loaded engine in a temporary
// working folder and a script world double.
#pragma once

#include "core/engine_globals.h"
#include "core/script_base_functions.h"
#include "script/script_test_support.h"
#include "script_world_double.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace test {

// The engine globals for the life of a fixture: built before the members declared after it (the
// world double takes the world's place in them) and taken down after those members are gone.
struct EngineGlobalsScope {
    EngineGlobalsScope() { LoadEngineGlobals(RasterGlobal::WithoutRaster); }
    ~EngineGlobalsScope() { UnloadEngineGlobals(); }
};

class ScriptBaseFixture : public ::testing::Test {
protected:
    ScopedTempFolder folder;
    OpenedState opened;
    LuaState& state = opened.state;
    EngineGlobalsScope globals;
    ScriptWorldDouble world;

    void SetUp() override { RegisterScriptGlobals(state); }

    // Runs script text; true when it ran without error.
    bool Run(const std::string& text) {
        CapturedErrors::texts().clear();
        return state.DoString(text.c_str(), "test.fus") == 0;
    }
    // The first line of the last error text: the message and the start of its traceback.
    static std::string LastError() {
        const std::string text = CapturedErrors::Last();
        return text.substr(0, text.find('\n'));
    }
    static bool StartsWith(const std::string& text, const std::string& prefix) {
        return text.rfind(prefix, 0) == 0;
    }
    // Runs text that must fail with an error beginning with prefix.
    void ExpectError(const std::string& text, const std::string& prefix) {
        EXPECT_FALSE(Run(text)) << text;
        EXPECT_TRUE(StartsWith(LastError(), prefix)) << text << " gave " << LastError();
    }
    // Calls a C function protected with the given arguments (scripts cannot make a NaN: their 0/0 is
    // nil); true when it succeeded, with its first result in `result`.
    bool Call(LuaCFunction function, std::initializer_list<LuaValue> arguments, LuaValue* result = nullptr) {
        CapturedErrors::texts().clear();
        LuaStackGuard guard(state);
        state.PushCFunction(function);
        for (LuaValue argument : arguments)
            state.Push(argument);
        const int base = state.FrameCount() - static_cast<int>(arguments.size());
        if (state.CallFunction(static_cast<int>(arguments.size()), 1) != 0) return false;
        if (result) *result = state.ValueAt(base);
        return true;
    }
    LuaValue Global(const char* name) {
        LuaStackGuard guard(state);
        state.GetGlobal(name);
        return state.ValueAt(-1);
    }
    float Number(const char* name) { return Global(name).AsNumber(); }
    std::string Text(const char* name) { return StringOf(state, Global(name)); }
    // Declares a global holding the value on top of the stack, and pops it.
    void SetGlobalFromTop(const char* name) {
        SetGlobal(state, name, state.ValueAt(-1));
        state.SetTopIndex(-2);
    }
};

} // namespace test
