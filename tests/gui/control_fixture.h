// A GUI with a font and one script window `w` (100 x 100 at the screen's top-left, DepthPos 1), and
// helpers to reach the controls scripts create and the commands they queue.
#pragma once

#include "gui/gui_synchronisers.h"
#include "gui_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace test {

// A portrait synchroniser that knows no template and no unit.
class NoPortraits : public GUIPortrait_Syncronizer {
public:
    void FillFromTemplate(const std::string&, GUIPortraitData&) override {}
    void FillFromUnit(int32_t, GUIPortraitData&) override {}
};

class ControlFixture : public GUIFixture {
protected:
    void SetUp() override {
        GUIFixture::SetUp();
        MakeFont();
        ASSERT_TRUE(Run("w = " + CreateWindowCall(0, 0, 0, 0, 1, 100, 100))) << LastError();
        // The window's own interior and frame are left out of what the tests read.
        window = Gui().FindWindow(Global("w").payload);
        window->interiorColor.a = 0;
        window->borderColor.a = 0;
    }
    // The control behind a script value held in a global, as its class; null when it is gone.
    template <class Control> Control* ControlOf(const char* name) {
        return dynamic_cast<Control*>(Gui().FindControl(Global(name).payload));
    }
    // Closes the control a global holds and sweeps, as the end of the next routing call would.
    bool Close(const char* name) {
        const bool ran = Run(std::string(name) + ":Close()");
        Gui().ProcessClosedWindows(State());
        return ran;
    }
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
    // A pixel position of a command corner turned back from device coordinates, to a thousandth.
    static float PixelX(float ndc) { return Thousandths((ndc + 1.0f) * 1024.0f / 2.0f + 0.5f); }
    static float PixelY(float ndc) { return Thousandths((1.0f - ndc) * 768.0f / 2.0f + 0.5f); }
    static float Thousandths(float pixel) { return std::round(pixel * 1000.0f) / 1000.0f; }

    GUIWindow* window = nullptr;
};

} // namespace test
