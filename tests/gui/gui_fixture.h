// An interface over the stand-in device, its GUI manager, a window texture of 64 x 64 pixels, and
// helpers to run script text and read what it left.
#pragma once

#include "core/script_error_report.h"
#include "gui/gui_control.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_types.h"
#include "gui/gui_window.h"
#include "interface/interface_fixture.h"
#include "raster/built_in_shaders.h"
#include "raster/dds_writer.h"
#include "raster/raster_fixture.h"
#include "raster/raster_modules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test {

// A 64 x 64 picture with no colour, enough for the GUI's sizes and texture coordinates.
inline void WriteInterfaceTexture(const std::string& name, uint32_t width = 64, uint32_t height = 64) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    WriteFile(name + ".dds", DDSBytes(DDSHeaderFor(D3DFMT_A8R8G8B8, width, height, 1),
                                      std::string(static_cast<size_t>(width) * height * 4, '\0')));
}

// A control that draws one coloured quad and records what reached it; its script value is a
// GUIStaticText value, whose class offers the common control members.
class RecordingControl : public GUIControl {
public:
    using GUIControl::GUIControl;
    void Render(GUIRenderList& list, int32_t x, int32_t y, int32_t depth, bool) override {
        list.AddColoredQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                            static_cast<float>(y + height), depth, {1, 1, 1, 1});
    }
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override {
        clicks.push_back(event);
        if (!onClick.empty()) {
            LuaStackGuard guard(state);
            state.DoString(onClick.c_str(), "click");
        }
    }
    void OnMouseDrag(LuaState&, const GUIMouseMoveEvent& event) override { drags.push_back(event); }
    void OnMouseMove(LuaState&, const GUIMouseMoveEvent& event) override { moves.push_back(event); }
    bool OnKeyInput(LuaState&, int32_t key, bool, bool) override {
        keys.push_back(key);
        return true;
    }
    void PushToScript(LuaState& state) override { state.Push(LuaValue{gui_class_tags.staticText, Id()}); }

    std::vector<GUIMouseEvent> clicks;
    std::vector<GUIMouseMoveEvent> drags;
    std::vector<GUIMouseMoveEvent> moves;
    std::vector<int32_t> keys;
    // Script text run in each click, as a handler would.
    std::string onClick;
};

class GUIFixture : public RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        // The default art: the frame and scroll-bar art is 64 x 64, check boxes and radials 64 x 128.
        WriteInterfaceTexture("Art/Interface/StandardWindow");
        WriteInterfaceTexture("Art/Interface/StandardScrollBar");
        WriteInterfaceTexture("Art/Interface/StandardButton");
        WriteInterfaceTexture("Art/Interface/StandardCheckBox", 64, 128);
        WriteInterfaceTexture("Art/Interface/StandardRadial", 64, 128);
        WriteBuiltInShaders();
        RasterInstallModules();
        SetUpFullScreen(1024, 768);
        InstallScriptErrorReport();
        std::filesystem::create_directories("user");
        *user_folder = "user";
        ui = std::make_unique<GInterface>("", "", std::make_shared<NamingHooks>());
        // Globals must exist before scripts assign them; these are the ones the tests use.
        for (const char* name : {"font", "w", "a", "b", "c", "hits", "types", "closes", "inside", "after",
                                 "valid", "log", "result", "x", "y", "ok"})
            ui->Globals().Set(LuaValue::String(ui->global->NewStringFromText(name)),
                              LuaValue::Boolean(false));
    }
    void TearDown() override {
        ui.reset();
        savedGlobals_.Restore();
        RasterFixture::TearDown();
    }

    GUIManager& Gui() { return *ui->gui; }
    LuaState& State() { return *ui; }
    // Runs text in the interface state; true when it compiled and ran.
    bool Run(const std::string& text) { return ui->DoString(text.c_str(), "probe") == 0; }
    LuaValue Global(const char* name) {
        return ui->Globals().Get(LuaValue::String(ui->global->NewStringFromText(name)));
    }
    float Number(const char* name) { return Global(name).IsNumber() ? Global(name).AsNumber() : -12345.0f; }
    std::string Text(const char* name) {
        const LuaValue value = Global(name);
        return value.IsString() ? ui->global->String(value.payload)->Text() : "<not a string>";
    }
    std::string LastError() {
        const auto& errors = engine_core->scriptErrors;
        return errors.empty() ? std::string() : errors.back();
    }
    ::testing::AssertionResult LastErrorIs(const std::string& message) {
        const std::string last = LastError();
        if (last.rfind(message, 0) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "last error: " << last;
    }

    // Script text of a CreateWindow call with the given placement; the other arguments are plain.
    static std::string CreateWindowCall(int x, int y, int h, int v, int depth, int width, int height,
                                        bool titleBar = false,
                                        const std::string& handlers = "nil, nil, nil, nil, nil") {
        return "GUIManager:CreateWindow(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
               std::to_string(h) + ", " + std::to_string(v) + ", " + std::to_string(depth) + ", " +
               std::to_string(width) + ", " + std::to_string(height) + ", {''}, 1, 1, 1, 1, 1, 1, 1, 1, " +
               (titleBar ? "true" : "false") + ", false, 'title', 0, 0, 0, 0, font, " + handlers + ")";
    }
    // Makes the global `font`, which CreateWindow needs as argument 24.
    void MakeFont() {
        ASSERT_TRUE(Run("font = GUIManager:CreateFont('Arial', 12, 400, false, false, false)"))
            << LastError();
    }

    // A window made in C++, registered like CreateWindow does.
    GUIWindow& MakeWindow(int x, int y, int depthPos, int width, int height, bool titleBar = false) {
        GUIWindowLayout layout;
        layout.placement.x = x, layout.placement.y = y, layout.placement.depthPos = depthPos;
        layout.placement.width = width, layout.placement.height = height;
        layout.interiorColor = {1, 1, 1, 1};
        layout.borderColor = {1, 1, 1, 1};
        layout.titleBar = titleBar;
        return Gui().RegisterWindow(depthPos, std::make_unique<GUIWindow>(Gui(), std::move(layout)));
    }
    RecordingControl& AddControl(GUIWindow& window, int x, int y, int depthPos, int width, int height) {
        return static_cast<RecordingControl&>(window.AddControl(
            std::make_unique<RecordingControl>(window, 0, 0, depthPos, width, height, x, y)));
    }

    std::unique_ptr<GInterface> ui;

private:
    SavedScriptGlobals savedGlobals_;
};

} // namespace test
