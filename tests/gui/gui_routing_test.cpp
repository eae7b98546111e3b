// Mouse routing through the manager and its windows: which window takes a click, where releases and
// drags go, the title band, and the closing of windows and controls from inside their own handlers.
#include "gui_fixture.h"

namespace {

using test::RecordingControl;

// Feeds mouse codes, moves, keys and frame updates to the manager and checks what reached the
// windows and controls, through Lua handlers that append to globals or the lists of a
// RecordingControl. Order matters within a test: a press decides which control gets the later
// drags and release, and which window receives keys. Closing has two stages: OnClose runs, but the
// object stays valid until a sweep, which ends the manager's own call or is started with
// ProcessClosedWindows when the test closes a window directly.
class GUIRoutingTest : public test::GUIFixture {
protected:
    void Click(int code, int x, int y) { Gui().MouseButton(State(), code, x, y); }
    void SetGlobalControl(const char* name, GUIControl& control) {
        // Declared before the push so that it covers the value PushToScript leaves on the stack,
        // which is read back from the top as the global's new value.
        LuaStackGuard guard(State());
        control.PushToScript(State());
        State().Globals().Set(LuaValue::String(State().global->NewStringFromText(name)), State().ValueAt(-1));
    }
};

TEST_F(GUIRoutingTest, OfTwoWindowsOfEqualDepthTheFirstCreatedTakesTheClick) {
    MakeFont();
    ASSERT_TRUE(Run("hits = ''\n"
                    "a = " +
                    CreateWindowCall(100, 100, 0, 0, 3, 200, 100, false,
                                     "function() hits = hits .. 'a' end, nil, nil, nil, nil") +
                    "\n"
                    "b = " +
                    CreateWindowCall(150, 120, 0, 0, 3, 200, 100, false,
                                     "function() hits = hits .. 'b' end, nil, nil, nil, nil")))
        << LastError();
    // The point lies in both windows: a spans 100 to 300 by 100 to 200, and b spans 150 to 350 by
    // 120 to 220. Only one handler may run.
    Click(GUILeftDown, 160, 130);
    EXPECT_EQ(Text("hits"), "a");
    // A higher DepthPos wins whatever the order of creation.
    ASSERT_TRUE(Run("c = " + CreateWindowCall(150, 120, 0, 0, 4, 200, 100, false,
                                              "function() hits = hits .. 'c' end, nil, nil, nil, nil")));
    // The same point now lies in three windows, and the log grows by c alone.
    Click(GUILeftDown, 160, 130);
    EXPECT_EQ(Text("hits"), "ac");
}

TEST_F(GUIRoutingTest, AReleaseGoesToThePressedControlWhereverTheCursorIs) {
    GUIWindow& window = MakeWindow(100, 100, 1, 200, 100);
    RecordingControl& button = AddControl(window, 10, 10, 1, 50, 20);
    Click(GUILeftDown, 115, 115);
    Click(GUILeftUp, 600, 500);
    ASSERT_EQ(button.clicks.size(), 2u);
    EXPECT_EQ(button.clicks[0].Type, GUILeftDown);
    // Positions are relative to the control, whose corner is at 100 + 10 = 110, so 115 becomes 5.
    EXPECT_EQ(button.clicks[0].CurX, 5);
    EXPECT_EQ(button.clicks[1].Type, GUILeftUp);
    // The release lies outside the control and its window, yet is still measured from the
    // control's corner: 490 and 390.
    EXPECT_EQ(button.clicks[1].CurX, 600 - 110);
    EXPECT_EQ(button.clicks[1].CurY, 500 - 110);
    // Without a press nothing is released to it.
    Click(GUILeftUp, 115, 115);
    EXPECT_EQ(button.clicks.size(), 2u);
}

TEST_F(GUIRoutingTest, ADoubleClickEndsWithTypeSeven) {
    MakeFont();
    ASSERT_TRUE(Run("types = ''\n"
                    "w = " +
                    CreateWindowCall(0, 0, 0, 0, 1, 100, 100, false,
                                     "function(w, e) types = types .. e.Type end, nil, nil, nil, nil")))
        << LastError();
    // A double click arrives after a complete click, as a second press followed by its own code.
    // The handler sees 0, 3, 0 and 7, with no second release.
    for (const int code : {GUILeftDown, GUILeftUp, GUILeftDown, GUILeftDouble})
        Click(code, 10, 10);
    EXPECT_EQ(Text("types"), "0307");
}

TEST_F(GUIRoutingTest, TheTitleBandTakesAClickAndDragsOnlyALeftAlignedWindow) {
    GUIWindow& window = MakeWindow(100, 100, 1, 200, 100, true);
    // The window's top edge is at 100, so a click at 80 is above it, in the title band.
    Click(GUILeftDown, 150, 80);
    EXPECT_EQ(Gui().FocusedWindowId(), window.Id());
    EXPECT_TRUE(window.dragging);
    // The cursor moves by 20 and 10 from the press, and the window follows from 100, 100 to 120,
    // 110.
    Gui().MouseMove(State(), 170, 90);
    EXPECT_EQ(window.x, 120);
    EXPECT_EQ(window.y, 110);
    Click(GUILeftUp, 170, 90);
    EXPECT_FALSE(window.dragging);

    GUIWindow& right = MakeWindow(400, 300, 2, 100, 50, true);
    right.horizontalAlign = 1;
    // With this alignment x counts back from the right side of the 1024 pixel screen, so the left
    // edge is at 624 and the click at 634, ten pixels above the top edge. The band takes the click
    // and the focus, but no drag starts.
    Click(GUILeftDown, 1024 - 400 + 10, 290);
    EXPECT_EQ(Gui().FocusedWindowId(), right.Id());
    EXPECT_FALSE(right.dragging);
    // Above the band is outside the window.
    Click(GUILeftDown, 150, 60);
    // A click that hits no window leaves the focus where it was.
    EXPECT_EQ(Gui().FocusedWindowId(), right.Id());
}

TEST_F(GUIRoutingTest, ARightReleaseEndsTheDragOfTheLeftButton) {
    GUIWindow& window = MakeWindow(0, 0, 1, 300, 300);
    RecordingControl& control = AddControl(window, 0, 0, 1, 100, 100);
    Click(GUILeftDown, 50, 50);
    // While the left button is held, a move reaches the pressed control as a drag and not also as
    // a plain move.
    Gui().MouseMove(State(), 60, 50);
    ASSERT_EQ(control.drags.size(), 1u);
    EXPECT_TRUE(control.drags[0].LeftDown);
    EXPECT_EQ(control.moves.size(), 0u);
    // Both right button events fall on the body, outside the control, and still end its drag.
    Click(GUIRightDown, 200, 200);
    Click(GUIRightUp, 200, 200);
    // The cursor is still over the control, so this arrives as a plain move with LeftDown false.
    Gui().MouseMove(State(), 70, 50);
    EXPECT_EQ(control.drags.size(), 1u);
    ASSERT_EQ(control.moves.size(), 1u);
    EXPECT_FALSE(control.moves[0].LeftDown);
}

TEST_F(GUIRoutingTest, MovesReachTheControlsUnderThePointInEveryOverlappingWindow) {
    GUIWindow& low = MakeWindow(0, 0, 1, 300, 300);
    GUIWindow& high = MakeWindow(0, 0, 2, 300, 300);
    RecordingControl& lower = AddControl(low, 0, 0, 1, 100, 100);
    RecordingControl& upper = AddControl(high, 0, 0, 1, 100, 100);
    RecordingControl& away = AddControl(high, 200, 200, 1, 50, 50);
    // A click goes to one window, but a move is passed to both windows under the point. The third
    // control starts at 200, 200 and must see nothing.
    Gui().MouseMove(State(), 20, 20);
    EXPECT_EQ(lower.moves.size(), 1u);
    EXPECT_EQ(upper.moves.size(), 1u);
    EXPECT_EQ(away.moves.size(), 0u);
}

TEST_F(GUIRoutingTest, AWindowClosedInItsOwnHandlerGoesAtTheSweepOfThatCall) {
    MakeFont();
    ASSERT_TRUE(Run("closes = 0\n"
                    "w = " +
                    CreateWindowCall(0, 0, 0, 0, 1, 100, 100, false,
                                     "function(w) w:Close() inside = GUIManager:IsValidWindow(w) end, "
                                     "nil, nil, nil, function() closes = closes + 1 end")))
        << LastError();
    // The handler closes its window and then asks whether it is valid. The answer is true because
    // the sweep comes only after the handler has returned.
    Click(GUILeftDown, 10, 10);
    EXPECT_TRUE(Global("inside").IsTrue());
    EXPECT_EQ(Number("closes"), 1.0f);
    ASSERT_TRUE(Run("after = GUIManager:IsValidWindow(w)"));
    EXPECT_FALSE(Global("after").IsTrue());
    EXPECT_EQ(Gui().FocusedWindowId(), 0u);
    // A second Close after the sweep is an error and does not run OnClose again.
    EXPECT_FALSE(Run("w:Close()"));
    EXPECT_TRUE(LastErrorIs("Attempt to access already destroyed GUIWindow"));
    Click(GUILeftUp, 10, 10);
    EXPECT_EQ(Number("closes"), 1.0f);
}

TEST_F(GUIRoutingTest, AControlClosedInItsOwnClickIsNeitherPressedNorFocusedAndGoesAtTheSweep) {
    GUIWindow& window = MakeWindow(0, 0, 1, 300, 300);
    RecordingControl& control = AddControl(window, 0, 0, 1, 100, 100);
    const uint32_t id = control.Id();
    SetGlobalControl("c", control);
    ASSERT_TRUE(Run("closes = 0 c.OnClose = function() closes = closes + 1 end")) << LastError();
    // Saves the method while the control is alive. Once it is gone, reading a field of c fails
    // with its own error, so the saved function is what reaches the check inside Close.
    ASSERT_TRUE(Run("DeclareGlobal('close', c.Close)")) << LastError();
    control.onClick = "c:Close() valid = GUIManager:IsValidControl(c)";
    Click(GUILeftDown, 10, 10);
    // Valid inside the handler although already closed; the lookup by id fails only after the
    // click has returned.
    EXPECT_TRUE(Global("valid").IsTrue());
    EXPECT_EQ(Number("closes"), 1.0f);
    EXPECT_EQ(Gui().FindControl(id), nullptr);
    EXPECT_EQ(window.ControlCount(), 1u);
    ASSERT_TRUE(Run("after = GUIManager:IsValidControl(c)"));
    EXPECT_FALSE(Global("after").IsTrue());
    EXPECT_FALSE(Run("local x = c.x"));
    EXPECT_TRUE(LastErrorIs("Attempt to access StaticText that no longer exists"));
    EXPECT_FALSE(Run("close(c)"));
    EXPECT_TRUE(LastErrorIs("Attempt to access already destroyed GUIControl"));
    // The release finds no pressed control and reaches the body, which has no handler.
    Click(GUILeftUp, 10, 10);
    EXPECT_EQ(Number("closes"), 1.0f);
}

TEST_F(GUIRoutingTest, TeardownRunsEachOnCloseOnceAndDestroysEachControlOnce) {
    GUIWindow& window = MakeWindow(0, 0, 1, 300, 300);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(AddControl(window, 10 * i, 0, 1, 10, 10).Id());
    LuaStackGuard guard(State());
    // Each OnClose closes its sibling and the window once more, in the middle of the teardown, so
    // the repeated requests must not run a handler twice.
    ASSERT_TRUE(
        Run("log = ''\n"
            "DeclareGlobal('Arm', function(c, sibling, w) c.OnClose = function(self) log = log .. 'x' "
            "sibling:Close() w:Close() end end)"))
        << LastError();
    for (int i = 0; i < 3; ++i) {
        // The function goes on the stack first, then its three arguments in the order c, sibling,
        // w. The remainder makes the siblings a ring: 1, 2, 0.
        State().GetGlobal("Arm");
        Gui().FindControl(ids[i])->PushToScript(State());
        Gui().FindControl(ids[(i + 1) % 3])->PushToScript(State());
        window.PushToScript(State());
        ASSERT_EQ(State().CallFunction(3, 0), 0) << LastError();
    }
    const uint32_t windowId = window.Id();
    window.Close(State());
    // Close was called outside any mouse call, so the sweep has to be started by hand.
    Gui().ProcessClosedWindows(State());
    EXPECT_EQ(Gui().FindWindow(windowId), nullptr);
    // One x for each of the three controls, in spite of the repeated closes.
    EXPECT_EQ(Text("log"), "xxx");
    for (const uint32_t id : ids)
        EXPECT_EQ(Gui().FindControl(id), nullptr);
}

TEST_F(GUIRoutingTest, IdsAreNeverHandedOutTwice) {
    GUIWindow& first = MakeWindow(0, 0, 1, 10, 10);
    const uint32_t firstId = first.Id();
    const uint32_t firstControl = AddControl(first, 0, 0, 1, 5, 5).Id();
    first.Close(State());
    Gui().ProcessClosedWindows(State());
    GUIWindow& second = MakeWindow(0, 0, 1, 10, 10);
    // Growing ids keep a stale id from ever naming a newer window or control.
    EXPECT_GT(second.Id(), firstId);
    EXPECT_GT(AddControl(second, 0, 0, 1, 5, 5).Id(), firstControl);
}

TEST_F(GUIRoutingTest, HoverFollowsTheFirstControlUnderThePoint) {
    MakeFont();
    ASSERT_TRUE(
        Run("log = ''\n"
            "w = " +
            CreateWindowCall(0, 0, 0, 0, 1, 200, 200, false,
                             "nil, function(w, x, y) log = log .. 'over' .. x .. ',' .. y .. ' ' end, "
                             "function() log = log .. 'out ' end, nil, nil")))
        << LastError();
    Gui().MouseMove(State(), 30, 40);
    // Moving on within the same control logs nothing: the first handler runs on entering and the
    // second on leaving, here when the cursor goes outside the window.
    Gui().MouseMove(State(), 31, 40);
    Gui().MouseMove(State(), 500, 500);
    EXPECT_EQ(Text("log"), "over30,40 out ");
}

TEST_F(GUIRoutingTest, KeysGoToTheFocusedControlOfTheWindowThatTookTheLastClick) {
    GUIWindow& left = MakeWindow(0, 0, 1, 100, 100);
    GUIWindow& right = MakeWindow(200, 0, 1, 100, 100);
    RecordingControl& leftField = AddControl(left, 0, 0, 1, 50, 50);
    RecordingControl& rightField = AddControl(right, 0, 0, 1, 50, 50);
    // Before the first click nothing has the focus, so the key is reported as not taken.
    EXPECT_FALSE(Gui().KeyInput(State(), 'a'));
    Click(GUILeftDown, 10, 10);
    EXPECT_TRUE(Gui().KeyInput(State(), 'a'));
    Click(GUILeftDown, 210, 10);
    EXPECT_TRUE(Gui().KeyInput(State(), 'b'));
    EXPECT_EQ(leftField.keys, std::vector<int32_t>{'a'});
    EXPECT_EQ(rightField.keys, std::vector<int32_t>{'b'});
    // A click on the window outside its controls takes the focus from the control.
    Click(GUILeftDown, 280, 80);
    // The point 280, 80 is inside the right window but outside its field, which ends at 250 by 50.
    // The window keeps the last click, but has no field for the key.
    EXPECT_FALSE(rightField.focused);
    EXPECT_FALSE(Gui().KeyInput(State(), 'c'));
}

TEST_F(GUIRoutingTest, TheFrameUpdateHoversTheControlUnderTheLastMousePoint) {
    GUIWindow& window = MakeWindow(0, 0, 1, 200, 100);
    RecordingControl& control = AddControl(window, 50, 50, 1, 20, 20);
    Click(GUILeftDown, 55, 55);
    Click(GUILeftUp, 55, 55);
    // Neither the press nor the release sets the hover; the next update does, from the point they
    // left behind.
    EXPECT_FALSE(control.mouseOver);
    Gui().Update(State(), 0.1f);
    EXPECT_TRUE(control.mouseOver);
    // Outside the window the update leaves the hovered control as it is; a move clears it.
    Click(GUILeftDown, 500, 500);
    Gui().Update(State(), 0.1f);
    EXPECT_TRUE(control.mouseOver);
    Gui().MouseMove(State(), 501, 500);
    EXPECT_FALSE(control.mouseOver);
    // Over the window's body the body becomes the hovered control instead.
    Gui().MouseMove(State(), 55, 55);
    EXPECT_TRUE(control.mouseOver);
    // The point 10, 10 is in the window but outside the control, which spans 50 to 70 both ways.
    Click(GUILeftDown, 10, 10);
    Gui().Update(State(), 0.1f);
    EXPECT_FALSE(control.mouseOver);
}

} // namespace
