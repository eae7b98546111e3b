// The fixture of the user-data tests: a temporary working folder, the engine globals (their log
// goes to Log1.txt there), and a script state with the error texts captured.
#pragma once

#include "core/engine_globals.h"
#include "script/script_test_support.h"
#include "support/script_value_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace online_test {

// The engine globals for one test, without the Direct3D stand-in.
class LoadedEngine {
public:
    LoadedEngine() { LoadEngineGlobals(RasterGlobal::WithoutRaster); }
    ~LoadedEngine() { UnloadEngineGlobals(); }
    LoadedEngine(const LoadedEngine&) = delete;
    LoadedEngine& operator=(const LoadedEngine&) = delete;
};

class UserDataTest : public ::testing::Test {
protected:
    UserDataTest() { state.Open(); }

    // Runs the chunk and describes what it returned ("nil, 0.5, 'text', true, table"), or
    // "error: " and the error's text.
    std::string Run(const std::string& chunk) {
        state.SetTopIndex(0);
        test::CapturedErrors::texts().clear();
        if (state.LoadBuffer(chunk.data(), chunk.size(), "test.fus") != 0 || state.CallFunction(0, -1) != 0)
            return "error: " + test::CapturedErrors::Last();
        std::string described;
        for (int i = 1; i <= state.FrameCount(); ++i)
            described += (i > 1 ? ", " : "") + Describe(state.ValueAt(i));
        state.SetTopIndex(0);
        return described;
    }

    std::string Describe(LuaValue value) { return test::DescribeScriptValue(*state.global, value); }

    std::string Log() const { return test::ReadFile(folder.path() / "Log1.txt"); }
    std::string UserFolder() const { return folder.path().string(); }

    test::ScopedTempFolder folder;
    LoadedEngine engine;
    test::CapturedErrors errors;
    LuaState state;
};

} // namespace online_test
