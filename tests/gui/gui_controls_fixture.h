// A GUI with one scripted window `w` (at 100, 100, 400 x 300, DepthPos 1) and the font `font`, for the
// control tests: mouse helpers in screen pixels, the commands of one frame in draw order, and the
// control a script global names.
#pragma once

#include "gui_fixture.h"
#include "raster/raster_fonts.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace test {

// One queued command with the text it draws.
struct FrameCommand {
    GUIRenderCommand command;
    std::string text;
    std::vector<GFontSpan> spans;
};

class GUIControlsFixture : public GUIFixture {
protected:
    static constexpr int WindowX = 100;
    static constexpr int WindowY = 100;
    static constexpr int WindowDepth = 10;

    void SetUp() override {
        GUIFixture::SetUp();
        MakeFont();
        font = RasterGetFont("Arial", 12, 400, false, false, false);
        ASSERT_NE(font, nullptr);
        Declare({"events", "list", "box", "drop", "btn", "cb", "data", "text", "count", "n"});
        ASSERT_TRUE(Run("w = " + CreateWindowCall(WindowX, WindowY, 0, 0, 1, 400, 300))) << LastError();
    }

    void Declare(std::initializer_list<const char*> names) {
        for (const char* name : names)
            ui->Globals().Set(LuaValue::String(ui->global->NewStringFromText(name)),
                              LuaValue::Boolean(false));
    }
    template <class Control> Control* Named(const char* name) {
        const LuaValue value = Global(name);
        return value.tag >= LuaTagFirstClass ? dynamic_cast<Control*>(Gui().FindControl(value.payload))
                                             : nullptr;
    }
    GUIWindow& TheWindow() { return *Gui().FindWindow(Global("w").payload); }
    // Runs text that must succeed.
    void Script(const std::string& text) { ASSERT_TRUE(Run(text)) << LastError() << "\n" << text; }

    void Press(int code, int x, int y) { Gui().MouseButton(State(), code, x, y); }
    void Click(int x, int y, int down = GUILeftDown, int up = GUILeftUp) {
        Press(down, x, y);
        Press(up, x, y);
    }
    void Key(int32_t key) { Gui().KeyInput(State(), key); }

    std::vector<FrameCommand> Frame() {
        Gui().QueueCommands();
        GUIRenderList& list = Gui().RenderList();
        list.Sort();
        std::vector<FrameCommand> commands;
        for (const uint32_t index : list.Order()) {
            const GUIRenderCommand& c = list.Commands()[index];
            FrameCommand frame{c, {}, {}};
            if (c.kind == GUICommandKind::Text) {
                frame.text = list.TextSlot(c.textSlot).text;
                frame.spans = list.TextSlot(c.textSlot).spans;
            }
            commands.push_back(frame);
        }
        list.Clear();
        return commands;
    }
    static std::vector<FrameCommand> OfKind(const std::vector<FrameCommand>& all, GUICommandKind kind) {
        std::vector<FrameCommand> found;
        for (const FrameCommand& c : all)
            if (c.command.kind == kind) found.push_back(c);
        return found;
    }
    // Whether a command's first corner lies at the screen pixel.
    bool At(const GUIRenderCommand& c, float x, float y) const {
        const GUIRenderList& list = ui->gui->RenderList();
        return std::abs(c.corners[0].x - GUIPixelToNdcX(x, list.ScreenWidth())) < 1e-5f &&
               std::abs(c.corners[0].y - GUIPixelToNdcY(y, list.ScreenHeight())) < 1e-5f;
    }
    // The screen pixel a command's corner lies at.
    float PixelX(const RasterPoint2& p) const {
        return (p.x + 1.0f) * static_cast<float>(ui->gui->RenderList().ScreenWidth()) / 2.0f + 0.5f;
    }
    float PixelY(const RasterPoint2& p) const {
        return (1.0f - p.y) * static_cast<float>(ui->gui->RenderList().ScreenHeight()) / 2.0f + 0.5f;
    }

    GFont* font = nullptr;
};

} // namespace test
