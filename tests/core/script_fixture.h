// A loaded engine core in a temporary working folder with the engine's main script state open and
// its errors going to the engine's script error report.
#pragma once

#include "bindings/script_class_tags.h"
#include "core/engine_globals.h"
#include "core/script_error_report.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"

#include "support/saved_script_globals.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace test {

class EngineScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LoadEngineGlobals(RasterGlobal::WithoutRaster);
        InstallScriptErrorReport();
        state.Open();
        LuaEngineMainState = &state;
    }
    void TearDown() override {
        state.Close();
        savedGlobals_.Restore();
        UnloadEngineGlobals();
    }

    // Runs the text as one chunk; true when it compiled and ran without an error.
    bool Run(const std::string& text) { return state.DoString(text.c_str(), "test") == 0; }
    // The value of the expression, or the string "<failed>" when evaluating it raised.
    LuaValue Evaluate(const std::string& expression) {
        const LuaValue name = LuaValue::String(state.global->NewStringFromText("probe"));
        state.Globals().Set(name, LuaValue::String(state.global->NewStringFromText("<failed>")));
        Run("probe = " + expression);
        return state.Globals().Get(name);
    }
    bool Failed(LuaValue value) { return value.IsString() && Text(value) == "<failed>"; }
    std::string Text(LuaValue value) {
        return value.IsString() ? state.global->String(value.payload)->Text() : "<not a string>";
    }
    std::string LastError() {
        const auto& errors = engine_core->scriptErrors;
        return errors.empty() ? std::string() : errors.back();
    }
    // Whether the last reported error is this message followed by its traceback.
    ::testing::AssertionResult LastErrorIs(const std::string& message) {
        const std::string last = LastError();
        if (last.rfind(message + " ", 0) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "last error: " << last;
    }

    ScopedTempFolder folder;
    LuaState state;

private:
    test::SavedScriptGlobals savedGlobals_;
};

} // namespace test
