// A loaded engine in a temporary working folder, with an interface made from a test script.
#pragma once

#include "bindings/script_class_tags.h"
#include "core/engine_globals.h"
#include "core/script_base_functions.h"
#include "core/script_error_report.h"
#include "interface/g_interface.h"
#include "scenario/g_scenario.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/table.h"
#include "support/log_lines.h"
#include "support/saved_script_globals.h"
#include "support/temp_folder.h"
#include "userdata/user_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace test {

constexpr const char* TestInterfaceScript = "Resource/Interface/Test.fus";

// Key names as the engine core gives them, for the key events; the web address as the test reads it.
class NamingHooks : public InterfaceEngineHooks {
public:
    std::string KeyName(uint32_t code) override { return "Key" + std::to_string(code); }
    int32_t KeyCode(const std::string& name) override { return name == "W" ? 87 : -1; }
    void OpenURL(const std::string& url) override { openedUrl = url; }
    // The frame's scenario, as the engine core hands it over.
    GScenario* Scenario() override { return RunningScenario(); }
    // A match in game takes the commands into `submitted`.
    bool SubmitToMatch(std::vector<GInputEvent>& commands) override {
        if (!inMatch) return false;
        submitted.insert(submitted.end(), commands.begin(), commands.end());
        commands.clear();
        return true;
    }
    std::string openedUrl;
    bool inMatch = false;
    std::vector<GInputEvent> submitted;
    // The scripts declare their globals as the engine's interface scripts do.
    std::vector<LuaLibraryFunction> GlobalFunctions() override {
        return {{"DeclareGlobal", &LuaDeclareGlobal}};
    }
};

class InterfaceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LoadEngineGlobals(rasterGlobal);
        InstallScriptErrorReport();
        std::filesystem::create_directories("user");
        *user_folder = "user";
    }
    void TearDown() override {
        ui.reset();
        savedGlobals_.Restore();
        UnloadEngineGlobals();
    }

    // The interface made with the script text (none when `script` is null).
    GInterface& Make(const char* script, const std::string& scenarioArgument = "") {
        if (script) {
            std::filesystem::create_directories("Resource/Interface");
            WriteFile(TestInterfaceScript, script);
        }
        hooks = std::make_shared<NamingHooks>();
        ui = std::make_unique<GInterface>(script ? TestInterfaceScript : "", scenarioArgument, hooks);
        return *ui;
    }
    // Runs text in the interface state; true when it compiled and ran.
    bool Run(const std::string& text) { return ui->DoString(text.c_str(), "probe") == 0; }
    LuaValue Global(const char* name) {
        return ui->Globals().Get(LuaValue::String(ui->global->NewStringFromText(name)));
    }
    std::string Text(LuaValue value) {
        return value.IsString() ? ui->global->String(value.payload)->Text() : "<not a string>";
    }
    // The global `name` as text ("<not a string>" otherwise).
    std::string GlobalText(const char* name) { return Text(Global(name)); }
    LuaValue CallBackEntry(const char* name) {
        LuaStackGuard guard(*ui);
        ui->PushCallBack(name);
        return ui->ValueAt(-1);
    }
    std::string LastError() {
        const auto& errors = engine_core->scriptErrors;
        return errors.empty() ? std::string() : errors.back();
    }
    ::testing::AssertionResult LastErrorIs(const std::string& message) {
        const std::string last = LastError();
        if (last.rfind(message + " ", 0) == 0 || last == message) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "last error: " << last;
    }
    size_t ErrorCount() { return engine_core->scriptErrors.size(); }

    // Set before SetUp by tests that need the raster state.
    RasterGlobal rasterGlobal = RasterGlobal::WithoutRaster;
    ScopedTempFolder folder;
    std::shared_ptr<NamingHooks> hooks;
    std::unique_ptr<GInterface> ui;

private:
    test::SavedScriptGlobals savedGlobals_;
};

} // namespace test
