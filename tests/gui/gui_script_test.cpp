// The GUI's script classes: GUIManager:CreateWindow and its argument checks, the GUIWindow members,
// GUIFont, the ID tests, and the common members of control values.
#include "gui/gui_coordinates.h"
#include "gui_fixture.h"

namespace {

using test::RecordingControl;

// Base fixture set-up runs first and MakeFont second, so each test starts with the font that
// ArgumentsWith names as argument 24. Tests drive the GUI from both sides: they run script text
// through Run, feed mouse events and updates straight to Gui(), then read results back from script
// globals or from the window and control objects.
class GUIScriptTest : public test::GUIFixture {
protected:
    void SetUp() override {
        GUIFixture::SetUp();
        MakeFont();
    }
    // CreateWindow's arguments with the one at `position` (1-based) replaced.
    static std::string ArgumentsWith(int position, const std::string& value) {
        // The list holds 29 valid values, so a test that replaces one of them fails for that one
        // alone. Several values return in assertions: argument 5 is 3 and reads back as a DepthPos
        // of 30, arguments 6 and 7 give a window 100 wide and 50 high, and argument 29 is the
        // close handler.
        std::vector<std::string> arguments = {"0",     "0",     "0",   "0",   "3",  "100", "50", "{''}",
                                              "1",     "1",     "1",   "1",   "1",  "1",   "1",  "1",
                                              "false", "false", "'t'", "0",   "0",  "0",   "0",  "font",
                                              "nil",   "nil",   "nil", "nil", "nil"};
        // Position 0 means no replacement and returns the valid list. There is no upper check, so
        // a position above 29 would write past the vector. The value is pasted in as script
        // source, so a string needs its own quotes, as in 'wide'.
        if (position >= 1) arguments[static_cast<size_t>(position - 1)] = value;
        std::string text;
        for (const std::string& argument : arguments)
            text += (text.empty() ? "" : ", ") + argument;
        return text;
    }
    // The push leaves the control's value on top of the stack, where index -1 reads it for the
    // global table. The guard must be made before the push, so that leaving the function restores
    // the stack to its earlier height.
    void SetGlobalControl(const char* name, GUIControl& control) {
        LuaStackGuard guard(State());
        control.PushToScript(State());
        State().Globals().Set(LuaValue::String(State().global->NewStringFromText(name)), State().ValueAt(-1));
    }
};

TEST_F(GUIScriptTest, CreateWindowRefusesWrongCountsAndTypesAndThenCreatesNothing) {
    // The first case passes a valid list plus one more nil and is counted as 30, so trailing nils
    // count as passed arguments. The last case calls with a dot, which puts 5 where the manager
    // itself belongs and is reported as a wrong self, not as a wrong count.
    const struct {
        std::string call;
        std::string error;
    } cases[] = {
        {"GUIManager:CreateWindow(" + ArgumentsWith(0, "") + ", nil)",
         "Incorrect number of paramters wanted 29 got 30"},
        {"GUIManager:CreateWindow(" + ArgumentsWith(6, "'wide'") + ")",
         "Paramter 6 incorrect type wanted Number got String"},
        {"GUIManager:CreateWindow(" + ArgumentsWith(8, "5") + ")", "Paramter 8 incorrect type wanted Table"},
        {"GUIManager:CreateWindow(" + ArgumentsWith(17, "1") + ")",
         "Paramter 17 incorrect type wanted Boolean"},
        {"GUIManager:CreateWindow(" + ArgumentsWith(19, "{}") + ")",
         "Paramter 19 incorrect type wanted String"},
        {"GUIManager:CreateWindow(" + ArgumentsWith(24, "5") + ")",
         "Paramter 24 incorrect type wanted GUIFont"},
        {"GUIManager:CreateWindow(" + ArgumentsWith(27, "5") + ")",
         "Paramter 27 incorrect type wanted Function or Nil"},
        {"GUIManager.CreateWindow(5, " + ArgumentsWith(0, "") + ")",
         "Self Parameter incorrect type wanted GUIManager"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run("w = " + c.call)) << c.call;
        EXPECT_TRUE(LastErrorIs(c.error)) << c.error;
    }
    // Short by one: the count names 29 and 28.
    std::string short28 = ArgumentsWith(0, "");
    // Cutting at the last separator drops the final nil, 29 arguments becoming 28. This works only
    // while the last argument contains no comma followed by a space.
    short28 = short28.substr(0, short28.rfind(", "));
    EXPECT_FALSE(Run("w = GUIManager:CreateWindow(" + short28 + ")"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 29 got 28"));
    // Checked once after all nine refused calls, so a window left behind by any of them would fail
    // here.
    EXPECT_TRUE(Gui().WindowIds().empty());
}

TEST_F(GUIScriptTest, WindowMembersReadAndWriteAsScriptsExpect) {
    ASSERT_TRUE(Run("w = GUIManager:CreateWindow(" + ArgumentsWith(0, "") + ")")) << LastError();
    // Values are converted on assignment: 12 becomes the text "12", 7.9 is cut to 7, and 'no'
    // becomes 0. Visible = 0 reads back true because in Lua only nil and false count as false.
    ASSERT_TRUE(Run("a = w.DepthPos w.Text = 12 b = w.Text w.x = 7.9 x = w.x w.y = 'no' y = w.y "
                    "w.Visible = 0 ok = w.Visible w.Data = {5} c = w.Data[1]"))
        << LastError();
    EXPECT_EQ(Number("a"), 30.0f);
    EXPECT_EQ(Text("b"), "12");
    EXPECT_EQ(Number("x"), 7.0f);
    EXPECT_EQ(Number("y"), 0.0f);
    EXPECT_TRUE(Global("ok").IsTrue());
    EXPECT_EQ(Number("c"), 5.0f);
    ASSERT_TRUE(Run("w.OnClose = function() end w.BorderColor = {0.5, 'x'} w.Data = nil c = w.Data"))
        << LastError();
    EXPECT_TRUE(Global("c").IsNil());
    // The assertion on the first Run guarantees that a window exists, so index 0 and the
    // dereference are valid. The colour came from {0.5, 'x'}: the first entry becomes red, and the
    // entry that is no number becomes a green of 0.
    const GUIWindow& window = *Gui().FindWindow(Gui().WindowIds()[0]);
    EXPECT_FLOAT_EQ(window.borderColor.r, 0.5f);
    EXPECT_FLOAT_EQ(window.borderColor.g, 0.0f);

    // One message covers every forbidden direction. DepthPos could be read above but not written,
    // OnClose could be written but not read, and Close can be called but not assigned. In the Move
    // case the count leaves out self: two values are passed after w, and the message says 2.
    const struct {
        const char* script;
        const char* error;
    } refused[] = {
        {"w.DepthPos = 1", "GUIWindow has no member named \"DepthPos\""},
        {"a = w.OnClose", "GUIWindow has no member named \"OnClose\""},
        {"a = w.InteriorColor", "GUIWindow has no member named \"InteriorColor\""},
        {"w.Close = 1", "GUIWindow has no member named \"Close\""},
        {"w.InteriorTexture = 5", "TextureInfo must be a table"},
        {"w:Move(1, 2)", "Incorrect number of paramters wanted 3 got 2"},
        {"w:FadeIn('soon')", "Paramter 1 incorrect type wanted Number"},
        {"w.Close(5)", "Self Parameter incorrect type wanted GUIWindow"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(Run(r.script)) << r.script;
        EXPECT_TRUE(LastErrorIs(r.error)) << r.script;
    }
}

TEST_F(GUIScriptTest, AWidthThatIsNoNumberLeavesAWindowThatTakesNoClicks) {
    ASSERT_TRUE(Run("hits = 0 w = GUIManager:CreateWindow(" + ArgumentsWith(17, "true") +
                    ")\n"
                    "w.OnMouseClick = function() hits = hits + 1 end"))
        << LastError();
    // The point (10, 10) lies inside the 100 by 50 body, so this press proves that the handler
    // works before the width is taken away.
    Gui().MouseButton(State(), GUILeftDown, 10, 10);
    EXPECT_EQ(Number("hits"), 1.0f);
    ASSERT_TRUE(Run("w.Width = 'wide' a = w.Width"));
    EXPECT_EQ(Number("a"), 0.0f);
    const GUIWindow& window = *Gui().FindWindow(Gui().WindowIds()[0]);
    EXPECT_EQ(window.Body()->width, 0);
    // The release ends the first press, so the next line is a fresh one. The count is read after
    // both, so it shows that neither event reaches the handler at width 0.
    Gui().MouseButton(State(), GUILeftUp, 10, 10);
    Gui().MouseButton(State(), GUILeftDown, 10, 10);
    EXPECT_EQ(Number("hits"), 1.0f);
    // Not even the title band above it: a left-aligned window would start a drag there.
    Gui().MouseButton(State(), GUILeftDown, 0, -10);
    EXPECT_FALSE(window.dragging);
    // The counter-check: the same point starts a drag once the width is back, so the refusal above
    // came from the width and not from a badly chosen point.
    ASSERT_TRUE(Run("w.Width = 100"));
    Gui().MouseButton(State(), GUILeftDown, 0, -10);
    EXPECT_TRUE(window.dragging);
}

TEST_F(GUIScriptTest, IdTestsLookUpTheValuesIdWhateverItsClass) {
    // Values that are no window or control, 5, 'w' and nil, answer false instead of raising an
    // error. Writing nil still passes one argument, while the empty call further down passes none
    // and is refused.
    ASSERT_TRUE(Run("w = GUIManager:CreateWindow(" + ArgumentsWith(0, "") +
                    ")\n"
                    "a = GUIManager:IsValidWindow(w) b = GUIManager:IsValidControl(5) "
                    "c = GUIManager:IsValidWindow('w') ok = GUIManager:IsValidWindow(nil)"))
        << LastError();
    EXPECT_TRUE(Global("a").IsTrue());
    EXPECT_FALSE(Global("b").IsTrue());
    EXPECT_FALSE(Global("c").IsTrue());
    EXPECT_FALSE(Global("ok").IsTrue());
    EXPECT_FALSE(Run("a = GUIManager:IsValidControl()"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 1 got 0"));
    // Unlike a missing key in a plain Lua table, which gives nil, an unknown member of the manager
    // raises an error.
    EXPECT_FALSE(Run("a = GUIManager.Missing"));
    EXPECT_TRUE(LastErrorIs("GUIManager has no member named \"Missing\""));
}

TEST_F(GUIScriptTest, AClosedWindowStaysValidUntilTheSweepAndThenRaisesOnEveryAccess) {
    // The second Close must not run the handler again, so closes stays 1. The handler has run
    // before any Update, and reading w.x still works because the window is only marked as closed
    // at this point.
    ASSERT_TRUE(Run("closes = 0 w = GUIManager:CreateWindow(" +
                    ArgumentsWith(29, "function(self) closes = closes + 1 end") +
                    ")\n"
                    "w:Close() w:Close() a = GUIManager:IsValidWindow(w) x = w.x"))
        << LastError();
    EXPECT_TRUE(Global("a").IsTrue());
    EXPECT_EQ(Number("closes"), 1.0f);
    // Update removes the closed window. The script still holds its old value in w, and from here
    // reading, writing and calling through it all raise the same error.
    Gui().Update(State(), 0.1f);
    for (const char* access : {"x = w.x", "w.x = 1", "w:Close()"}) {
        EXPECT_FALSE(Run(access)) << access;
        EXPECT_TRUE(LastErrorIs("Attempt to access already destroyed GUIWindow")) << access;
    }
}

TEST_F(GUIScriptTest, FontsMeasureText) {
    // Only the empty string has an exact expected width, 0. The other measures need only be
    // positive, so they hold for fonts of different sizes.
    ASSERT_TRUE(Run("a = font:GetTextHeight() b = font:GetTextWidth('') c = font:GetTextWidth('WW')"))
        << LastError();
    EXPECT_GT(Number("a"), 0.0f);
    EXPECT_EQ(Number("b"), 0.0f);
    EXPECT_GT(Number("c"), 0.0f);
    EXPECT_FALSE(Run("a = font.GetTextHeight(5)"));
    EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted GUIFont"));
    EXPECT_FALSE(Run("a = font.Size"));
    EXPECT_TRUE(LastErrorIs("GUIFont has no member named \"Size\""));
}

TEST_F(GUIScriptTest, ControlValuesOfferTheCommonMembers) {
    GUIWindow& window = MakeWindow(0, 0, 1, 200, 100);
    RecordingControl& control = AddControl(window, 10, 0, 1, 20, 10);
    // With this alignment x counts back from the window's right edge: TruePos.x is 200 - 10 = 190,
    // while GetMovingPos still gives the stored 10.
    control.horizontalAlign = 1;
    SetGlobalControl("c", control);
    ASSERT_TRUE(Run("c.DepthPos = 2.7 a = c.DepthPos b = c.TruePos.x c.Visible = nil ok = c.Visible "
                    "w = c.Parent x, y = c:GetMovingPos()"))
        << LastError();
    EXPECT_EQ(Number("a"), 2.0f);
    // Scripts see 2, which is 2.7 cut to a whole number, while the control stores ten times that.
    EXPECT_EQ(control.depth, 20);
    EXPECT_EQ(Number("b"), 190.0f);
    EXPECT_FALSE(Global("ok").IsTrue());
    // A GUI object reaches scripts as a tagged value: the payload carries the id and the tag its
    // class, so both must match for Parent to be this window.
    EXPECT_EQ(Global("w").payload, window.Id());
    EXPECT_EQ(Global("w").tag, gui_class_tags.window);
    EXPECT_EQ(Number("x"), 10.0f);
    // 3e9 is beyond a 32-bit integer's 2,147,483,647, so the value has to be limited before
    // conversion. The limit of 10,000,000 is exact in a float, which allows an exact comparison.
    ASSERT_TRUE(Run("c.DepthPos = 3e9 a = c.DepthPos"));
    EXPECT_EQ(Number("a"), 10'000'000.0f);
    EXPECT_FALSE(Run("c.Caption = 'x'"));
    EXPECT_TRUE(LastErrorIs("GUIStaticText has no member named \"Caption\""));
    EXPECT_FALSE(Run("c.Move(w, 1, 2, 3)"));
    EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted GUIControl"));
}

TEST_F(GUIScriptTest, ABodyHandlerThatFailsIsEmptiedAndAControlHandlerIsKept) {
    ASSERT_TRUE(Run("hits = 0 w = GUIManager:CreateWindow(" + ArgumentsWith(0, "") +
                    ")\n"
                    "w.OnMouseClick = 5"))
        << LastError();
    Gui().MouseButton(State(), GUILeftDown, 10, 10);
    EXPECT_TRUE(LastErrorIs("CallFunction was used on non-function type with name OnMouseClick"));
    // The first press has already reported its error. An unchanged count after another release and
    // press shows that the failed handler is not tried again.
    const size_t errors = engine_core->scriptErrors.size();
    Gui().MouseButton(State(), GUILeftUp, 10, 10);
    Gui().MouseButton(State(), GUILeftDown, 10, 10);
    EXPECT_EQ(engine_core->scriptErrors.size(), errors);

    // This window lies clear of the first one, which covers 0 to 100 by 0 to 50, so the moves
    // below reach only its control, spanning x 410 to 430 and y 400 to 410.
    GUIWindow& window = MakeWindow(400, 400, 5, 200, 100);
    RecordingControl& control = AddControl(window, 10, 0, 1, 20, 10);
    SetGlobalControl("c", control);
    // OnMouseOver stores its results before raising the error, so they survive the failure. The
    // move to (415, 405) gives CurX 415 - 410 = 5 and CurY 405 - 400 = 5.
    ASSERT_TRUE(
        Run("c.OnMouseOver = function(self, t) x = t.CurX y = t.CurY hits = hits + 1 error('over') end "
            "c.OnMouseNotOver = function(self) hits = hits + 10 end"))
        << LastError();
    Gui().MouseMove(State(), 415, 405);
    EXPECT_EQ(Number("x"), 5.0f);
    EXPECT_EQ(Number("y"), 5.0f);
    Gui().MouseMove(State(), 700, 700);
    Gui().MouseMove(State(), 416, 405);
    // Entering adds 1, leaving adds 10 and entering again adds 1, giving 12. Had the failing
    // handler been dropped after its first error, the sum would be 11.
    EXPECT_EQ(Number("hits"), 12.0f);
}

TEST_F(GUIScriptTest, HugeAndUndefinedNumbersAreHeldToTheCoordinateLimit) {
    GUIWindow& window = MakeWindow(0, 0, 1, 200, 100);
    RecordingControl& control = AddControl(window, 0, 0, 1, 20, 10);
    SetGlobalControl("c", control);
    // In single precision 1e30 * 1e30 overflows to infinity, and infinity minus infinity is not a
    // number, which is how the script obtains nan.
    ASSERT_TRUE(Run("local nan = 1e30 * 1e30 - 1e30 * 1e30 "
                    "w = c.Parent w.x = 1e30 w.Width = -1e30 w:Move(nan, 3e9, 0) a = w.x b = w.y "
                    "c.x = -1e30 c:Move(1e30, nan, 0) c:Move(1e30, 1e30, 2) x = c.x"))
        << LastError();
    EXPECT_EQ(Number("a"), static_cast<float>(GUICoordinateLimit));
    EXPECT_EQ(Number("b"), static_cast<float>(GUICoordinateLimit));
    EXPECT_EQ(Number("x"), static_cast<float>(GUICoordinateLimit));
    EXPECT_EQ(window.width, -GUICoordinateLimit);
    // Drawing, routing and updating such a window overflow nothing.
    window.x = -GUICoordinateLimit;
    // The window now sits at the negative limit and its control at the positive one, so position
    // sums meet both extremes in each pass. Clearing the list drops the queued commands without
    // drawing them.
    Gui().Update(State(), 3.0f);
    Gui().MouseMove(State(), 5, 5);
    Gui().MouseButton(State(), GUILeftDown, 5, 5);
    Gui().QueueCommands();
    Gui().RenderList().Clear();
    EXPECT_EQ(control.x, GUICoordinateLimit);
}

TEST_F(GUIScriptTest, FocusMovesBetweenControlsOfAWindow) {
    GUIWindow& window = MakeWindow(0, 0, 1, 200, 100);
    RecordingControl& first = AddControl(window, 0, 0, 1, 20, 10);
    RecordingControl& second = AddControl(window, 50, 0, 1, 20, 10);
    SetGlobalControl("a", first);
    SetGlobalControl("b", second);
    // Focus on the first control alone sets the starting state. Focusing the second must then
    // clear the first, so a window has one focused control here, not two.
    ASSERT_TRUE(Run("a:Focus()")) << LastError();
    EXPECT_TRUE(first.focused);
    ASSERT_TRUE(Run("b:Focus()")) << LastError();
    EXPECT_FALSE(first.focused);
    EXPECT_TRUE(second.focused);
}

} // namespace
