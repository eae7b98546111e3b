// The control tests' GUI: a font and one script window `w`, with helpers to reach the controls scripts
// create, to press and click in screen pixels, and to read the commands they queue, in queueing order
// or as one frame in draw order.
//
// ControlFixture's window is 100 x 100 at the screen's top-left (DepthPos 1), its own interior and
// frame hidden so that the tests read only the controls' commands. GUIControlsFixture's is 400 x 300 at
// (100, 100) with its art, and adds the font `font` and the globals its scripts use.
#pragma once

#include "gui/gui_synchronisers.h"
#include "gui_fixture.h"
#include "raster/raster_fonts.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace test {

// A portrait synchroniser that knows no template and no unit.
class NoPortraits : public GUIPortrait_Syncronizer {
public:
    void FillFromTemplate(const std::string&, GUIPortraitData&) override {}
    void FillFromUnit(int32_t, GUIPortraitData&) override {}
};

// One queued command with the text it draws.
struct FrameCommand {
    GUIRenderCommand command;
    std::string text;
    std::vector<GFontSpan> spans;
};

class ControlFixture : public GUIFixture {
protected:
    struct WindowPlace {
        int x = 0;
        int y = 0;
        int width = 100;
        int height = 100;
        bool ownArt = false;
    };
    ControlFixture() = default;
    explicit ControlFixture(WindowPlace place) : place_(place) {}

    void SetUp() override {
        GUIFixture::SetUp();
        MakeFont();
        ASSERT_TRUE(Run("w = " + CreateWindowCall(place_.x, place_.y, 0, 0, 1, place_.width, place_.height)))
            << LastError();
        window = Gui().FindWindow(Global("w").payload);
        if (place_.ownArt) return;
        window->interiorColor.a = 0;
        window->borderColor.a = 0;
    }

    // The control behind a script value held in a global, as its class; null when it is gone or the
    // global holds no control.
    template <class Control> Control* ControlOf(const char* name) {
        const LuaValue value = Global(name);
        return value.tag >= LuaTagFirstClass ? dynamic_cast<Control*>(Gui().FindControl(value.payload))
                                             : nullptr;
    }
    // Runs text that must succeed.
    void Script(const std::string& text) { ASSERT_TRUE(Run(text)) << LastError() << "\n" << text; }
    // Closes the control a global holds and sweeps, as the end of the next routing call would.
    bool Close(const char* name) {
        const bool ran = Run(std::string(name) + ":Close()");
        Gui().ProcessClosedWindows(State());
        return ran;
    }

    void Press(int code, int x, int y) { Gui().MouseButton(State(), code, x, y); }
    void Click(int x, int y, int down = GUILeftDown, int up = GUILeftUp) {
        Press(down, x, y);
        Press(up, x, y);
    }
    void Key(int32_t key) { Gui().KeyInput(State(), key); }

    // The commands of a fresh queueing pass, in queueing order.
    std::vector<GUIRenderCommand> Queued() {
        Gui().RenderList().Clear();
        Gui().QueueCommands();
        return Gui().RenderList().Commands();
    }
    // The colour changes of a text command.
    const std::vector<GFontSpan>& Spans(const GUIRenderCommand& text) {
        return Gui().RenderList().TextSlot(text.textSlot).spans;
    }
    // One frame's commands in draw order, with their texts.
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
    // A pixel position on the 1024 x 768 screen turned back from device coordinates, to a thousandth.
    static float PixelX(float ndc) { return Thousandths((ndc + 1.0f) * 1024.0f / 2.0f + 0.5f); }
    static float PixelY(float ndc) { return Thousandths((1.0f - ndc) * 768.0f / 2.0f + 0.5f); }
    static float Thousandths(float pixel) { return std::round(pixel * 1000.0f) / 1000.0f; }

    GUIWindow* window = nullptr;

private:
    WindowPlace place_;
};

class GUIControlsFixture : public ControlFixture {
protected:
    static constexpr int WindowX = 100;
    static constexpr int WindowY = 100;
    static constexpr int WindowDepth = 10;

    GUIControlsFixture() : ControlFixture({WindowX, WindowY, 400, 300, true}) {}

    void SetUp() override {
        ControlFixture::SetUp();
        font = RasterGetFont("Arial", 12, 400, false, false, false);
        ASSERT_NE(font, nullptr);
        Declare({"events", "list", "box", "drop", "btn", "cb", "data", "text", "count", "n"});
    }

    void Declare(std::initializer_list<const char*> names) {
        for (const char* name : names)
            ui->Globals().Set(LuaValue::String(ui->global->NewStringFromText(name)),
                              LuaValue::Boolean(false));
    }
    GUIWindow& TheWindow() { return *window; }

    GFont* font = nullptr;
};

} // namespace test
