// The check box and radial: size from font and caption, which clicks toggle, the OnCheckChanged event,
// the cells of the default art it draws, and its argument and destroyed messages.
#include "gui/gui_check_box.h"
#include "control_fixture.h"

namespace {

// Creates a check box or radial named cb from script, clicks and hovers over it, and compares its
// state, its events and its drawn cells with what is expected. Make resets the globals events and
// n and installs a handler that counts changes and stores the reported state as text. Mouse
// positions are screen pixels, with the control's corner at (110, 350). Both kinds share one
// argument list, so the same steps can run on either and show where they differ.
class GUICheckBoxTest : public test::GUIControlsFixture {
protected:
    // At (10, 250) in the window: (110, 350) on screen.
    void Make(const char* method) {
        // No width or height is among the 19 arguments; the control works out its size from the
        // font and caption.
        Script(std::string("events = 0 n = 'none' cb = w:") + method +
               "(10, 250, 0, 0, 1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 1, 'Sound', 1, 1, 1, 1, font) "
               "cb.OnCheckChanged = function(c, on) events = events + 1 if on then n = 'true' else n = "
               "'false' end end");
    }
    GUICheckBox& Box() { return *ControlOf<GUICheckBox>("cb"); }
    // The space between box and caption is the advance of the font's glyph 0, so the expected
    // sizes follow the font.
    int Gap() const { return font->GetGlyph(0).Advance(); }
};

TEST_F(GUICheckBoxTest, TheControlIsOneLineHighAndHoldsBoxGapAndCaption) {
    Make("CreateCheckBox");
    EXPECT_EQ(Box().height, font->lineHeight);
    // The box is a square one line high, which is why the line height is also part of the width.
    EXPECT_EQ(Box().width, font->GetTextWidth("Sound") + Gap() + font->lineHeight);
    const auto texts = OfKind(Frame(), GUICommandKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(At(texts[0].command, static_cast<float>(110 + font->lineHeight + Gap()), 350.0f));
}

TEST_F(GUICheckBoxTest, CompletedLeftClicksToggleAndReportTheNewState) {
    struct Step {
        int code;
        int x;
    };
    // A second click ending in code 7 does not toggle and leaves the control pressed, unlike the
    // push button, which takes 7 as a release. A radial switches on without raising
    // OnCheckChanged, and clicking it again does not switch it off.
    const struct {
        const char* name;
        const char* method;
        const char* setUp;
        std::vector<Step> steps;
        bool checked;
        float events;
        bool pressedAfter;
    } cases[] = {
        {"a click checks", "CreateCheckBox", "", {{0, 112}, {3, 112}}, true, 1, false},
        {"a click on the caption", "CreateCheckBox", "", {{0, 140}, {3, 140}}, true, 1, false},
        {"two clicks uncheck",
         "CreateCheckBox",
         "",
         {{0, 112}, {3, 112}, {0, 112}, {3, 112}},
         false,
         2,
         false},
        {"release outside", "CreateCheckBox", "", {{0, 112}, {3, 900}}, false, 0, false},
        {"a double click toggles once",
         "CreateCheckBox",
         "",
         {{0, 112}, {3, 112}, {0, 112}, {7, 112}},
         true,
         1,
         true},
        {"right button", "CreateCheckBox", "", {{1, 112}, {4, 112}}, false, 0, false},
        {"setting Checked raises nothing", "CreateCheckBox", "cb.Checked = 1", {}, true, 0, false},
        {"a radial switches on", "CreateRadial", "", {{0, 112}, {3, 112}}, true, 0, false},
        {"a checked radial stays", "CreateRadial", "cb.Checked = true", {{0, 112}, {3, 112}}, true, 0, false},
    };
    for (const auto& c : cases) {
        Make(c.method);
        Script(c.setUp);
        for (const Step& step : c.steps)
            Press(step.code, step.x, 352);
        EXPECT_EQ(Box().checked, c.checked) << c.name;
        EXPECT_EQ(Number("events"), c.events) << c.name;
        EXPECT_EQ(Box().Pressed(), c.pressedAfter) << c.name;
        // Without an event n still holds 'none', so the reported state is compared only when the
        // handler ran.
        if (c.events > 0) {
            EXPECT_EQ(Text("n"), c.checked ? "true" : "false") << c.name;
        }
        Script("cb:Close()");
        Gui().Update(State(), 0.0f);
    }
}

TEST_F(GUICheckBoxTest, TheBoxAndMarkComeFromTheirCellsOfTheArt) {
    Make("CreateCheckBox");
    // The two quads at the box's corner: the box at the control's depth, the mark above it.
    auto cells = [&] {
        std::vector<std::pair<int, int>> found;
        for (const test::FrameCommand& c : OfKind(Frame(), GUICommandKind::TexturedQuad))
            if (At(c.command, 110, 350))
                found.emplace_back(static_cast<int>(c.command.uv[0].x * 64 + 0.5f),
                                   static_cast<int>(c.command.uv[0].y * 128 + 0.5f));
        return found;
    };
    using Cells = std::vector<std::pair<int, int>>;
    // The first cell is the box and follows the mouse: (0, 96) at rest, (32, 0) under the mouse,
    // (0, 64) while pressed. The second is the mark and follows the checked state: (0, 32) when
    // off, (0, 0) when on.
    EXPECT_EQ(cells(), (Cells{{0, 96}, {0, 32}}));
    Gui().MouseMove(State(), 112, 352);
    EXPECT_EQ(cells(), (Cells{{32, 0}, {0, 32}}));
    Press(GUILeftDown, 112, 352);
    EXPECT_EQ(cells(), (Cells{{0, 64}, {0, 32}}));
    Press(GUILeftUp, 112, 352);
    EXPECT_EQ(cells(), (Cells{{32, 0}, {0, 0}}));
}

TEST_F(GUICheckBoxTest, CheckBoxesRaiseNoHoverEvents) {
    Make("CreateCheckBox");
    // The handlers change events in different ways, so a result of 0 shows that neither ran.
    Script(
        "cb.OnMouseOver = function() events = events + 1 end cb.OnMouseNotOver = function() events = 9 end");
    Gui().MouseMove(State(), 112, 352);
    Gui().MouseMove(State(), 600, 600);
    EXPECT_EQ(Number("events"), 0.0f);
}

TEST_F(GUICheckBoxTest, WrongArgumentsAndDestroyedBoxesRaiseTheirMessages) {
    EXPECT_FALSE(
        Run("cb = w:CreateCheckBox(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 'x', 15, 16, 17, 18)"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 19 got 18"));
    EXPECT_FALSE(
        Run("cb = w:CreateRadial(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, font)"));
    EXPECT_TRUE(LastErrorIs("Paramter 14 incorrect type wanted String"));
    EXPECT_FALSE(
        Run("cb = w:CreateCheckBox(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 'x', 15, 16, 17, 18, 19)"));
    EXPECT_TRUE(LastErrorIs("Paramter 19 incorrect type wanted GUIFont"));
    Make("CreateCheckBox");
    // The state changes before the handler runs, and its error must neither undo that nor leave
    // the box pressed.
    Script("cb.OnCheckChanged = function() error('boom') end");
    Click(112, 352);
    EXPECT_TRUE(Box().checked) << "a failing handler keeps the new state";
    EXPECT_FALSE(Box().Pressed());
    // Focus is fetched while the box lives, so the later call reaches the method's own check,
    // whose message names GUIControl and not the check box.
    Script("data = cb.Focus cb:Close()");
    Gui().Update(State(), 0.0f);
    EXPECT_FALSE(Run("cb.Checked = true"));
    EXPECT_TRUE(LastErrorIs("Attempt to access CheckBox that no longer exists"));
    EXPECT_FALSE(Run("data(cb)"));
    EXPECT_TRUE(LastErrorIs("Attempt to access already destroyed GUIControl"));
}

} // namespace
