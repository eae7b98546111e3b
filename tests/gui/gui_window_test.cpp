// Windows and the control base: placement by alignment, fades, timed moves, control positions, hit
// tests and timed control moves.
#include "gui_fixture.h"

namespace {

using test::RecordingControl;

// Places windows and controls on a 1024 by 768 screen, advances time with Update, and checks the
// positions, visibility and input that result. Fades and timed moves progress only through Update,
// so the tests step it by chosen amounts and compare the state in between. Mouse presses go
// through the GUI as a whole, which shows whether a window or control is reached, and the queued
// render commands show whether it is drawn.
class GUIWindowTest : public test::GUIFixture {};

TEST_F(GUIWindowTest, PlacementFollowsTheAlignments) {
    // Alignment 0 takes the position as it is, 1 measures back from the right or bottom edge, and
    // 2 adds it to the centre. The halves are whole numbers: in the last row (1024 - 101) / 2 is
    // 461, so x becomes 466.
    const struct {
        int h, v, x, y, width, height;
        int screenX, screenY;
    } cases[] = {
        {0, 0, 10, 20, 100, 50, 10, 20},
        {1, 1, 10, 20, 100, 50, 1024 - 10, 768 - 20},
        // Centred horizontally by the width; vertically the height is not subtracted.
        {2, 2, 0, 0, 200, 200, (1024 - 200) / 2, 384},
        {2, 2, 5, -10, 101, 200, 5 + (1024 - 101) / 2, 374},
    };
    for (const auto& c : cases) {
        GUIWindow& window = MakeWindow(c.x, c.y, 1, c.width, c.height);
        window.horizontalAlign = c.h, window.verticalAlign = c.v;
        EXPECT_EQ(window.GetScreenPosition(), std::make_pair(c.screenX, c.screenY)) << c.h << "," << c.v;
        EXPECT_EQ(window.GetAbsolutePosition(0, 0), std::make_pair(c.screenX, c.screenY));
    }
}

TEST_F(GUIWindowTest, AWindowAtOrPastTheRightEdgeIsOffScreenAndTakesNothing) {
    GUIWindow& window = MakeWindow(1024, 0, 1, 100, 100);
    EXPECT_FALSE(window.OnScreen());
    // The press lies within the window's own rectangle, 1024 to 1124, so only the off-screen rule
    // can keep it from taking focus.
    Gui().MouseButton(State(), GUILeftDown, 1030, 10);
    EXPECT_EQ(Gui().FocusedWindowId(), 0u);
    Gui().QueueCommands();
    EXPECT_TRUE(Gui().RenderList().Commands().empty());
}

TEST_F(GUIWindowTest, FadesMultiplyAndAFadeOutHidesTheWindowAtItsEnd) {
    GUIWindow& window = MakeWindow(0, 0, 1, 100, 100);
    window.FadeOut(2);
    Gui().Update(State(), 0.5f);
    window.FadeIn(1);
    Gui().Update(State(), 0.5f);
    // The fade-out has run for 1 of its 2 seconds and the fade-in for 0.5 of its 1, so the factors
    // are 0.5 and 0.5.
    EXPECT_FLOAT_EQ(window.AlphaFactor(), 0.5f * (1.0f / 2.0f));
    Gui().Update(State(), 0.5f);
    EXPECT_FLOAT_EQ(window.AlphaFactor(), 1.0f * (0.5f / 2.0f));
    EXPECT_TRUE(window.visible);
    // Only 0.5 seconds of the fade-out remain, so this step passes its end. The window is hidden
    // and the factor returns to 1, ready for being shown again.
    Gui().Update(State(), 0.6f);
    EXPECT_FALSE(window.visible);
    EXPECT_FLOAT_EQ(window.AlphaFactor(), 1.0f);
}

TEST_F(GUIWindowTest, FadesOfNoTimeActAtOnce) {
    GUIWindow& window = MakeWindow(0, 0, 1, 100, 100);
    window.FadeIn(0);
    EXPECT_TRUE(window.visible);
    EXPECT_FLOAT_EQ(window.AlphaFactor(), 1.0f);
    Gui().QueueCommands();
    // A fade of zero length must not divide by its duration, which could put NaN into the alpha.
    for (const GUIRenderCommand& command : Gui().RenderList().Commands())
        EXPECT_FALSE(std::isnan(command.colour.w));
    // Without this, the commands queued while the window was visible would still be in the list at
    // the emptiness check below.
    Gui().RenderList().Clear();
    window.FadeOut(0);
    EXPECT_FALSE(window.visible);
    Gui().QueueCommands();
    EXPECT_TRUE(Gui().RenderList().Commands().empty());
    // FadeIn brings it back.
    window.FadeIn(0);
    EXPECT_TRUE(window.visible);
    EXPECT_FLOAT_EQ(window.AlphaFactor(), 1.0f);
}

TEST_F(GUIWindowTest, ATimedMoveLocksInputAndEndsExactly) {
    GUIWindow& window = MakeWindow(0, 0, 1, 100, 100);
    window.Move(100, 0, 0.5f);
    EXPECT_TRUE(window.inputLocked);
    Gui().MouseButton(State(), GUILeftDown, 10, 10);
    EXPECT_EQ(Gui().FocusedWindowId(), 0u);
    Gui().Update(State(), 0.25f);
    EXPECT_EQ(window.x, 50);
    // The steps add up to 0.55 seconds, past the 0.5 of the move, and the window still stops at
    // exactly 100.
    Gui().Update(State(), 0.3f);
    EXPECT_EQ(window.x, 100);
    EXPECT_FALSE(window.inputLocked);
    // Moves are relative, and one of no duration acts at once. The fraction is cut off towards
    // zero: 100 - 7 = 93.
    window.Move(-7.9f, 3, 0);
    EXPECT_EQ(window.x, 93);
    EXPECT_EQ(window.y, 3);
}

TEST_F(GUIWindowTest, ControlsArePlacedByTheirAlignmentsInsideTheWindow) {
    GUIWindow& window = MakeWindow(0, 0, 1, 200, 100);
    // In the second row, whole-number halves give 89 + 3 = 92 and 44 + 4 = 48. The last row
    // measures from the bottom, 100 - 30 = 70, without subtracting the control's height.
    const struct {
        int h, v, x, y, width, height;
        int trueX, trueY;
    } cases[] = {
        {1, 0, 10, 0, 20, 10, 190, 0}, // ToRight measures to the control's left edge
        {2, 2, 3, 4, 21, 11, (200 - 21) / 2 + 3, (100 - 11) / 2 + 4},
        {0, 1, -5, 30, 10, 10, -5, 70},
    };
    for (const auto& c : cases) {
        RecordingControl& control = AddControl(window, c.x, c.y, 1, c.width, c.height);
        control.horizontalAlign = c.h, control.verticalAlign = c.v;
        EXPECT_EQ(control.GetTruePos(200, 100), std::make_pair(c.trueX, c.trueY));
    }
}

TEST_F(GUIWindowTest, AClickIsMeasuredFromTheVisiblePartOfAControl) {
    GUIWindow& window = MakeWindow(100, 100, 1, 200, 100);
    RecordingControl& control = AddControl(window, -5, 0, 1, 30, 30);
    Gui().MouseButton(State(), GUILeftDown, 100, 110);
    ASSERT_EQ(control.clicks.size(), 1u);
    // The control begins at screen x 95 but shows only from the window's edge at 100, so a press
    // at 100 counts as 0 and not 5.
    EXPECT_EQ(control.clicks[0].CurX, 0);
    EXPECT_EQ(control.clicks[0].CurY, 10);
}

TEST_F(GUIWindowTest, AControlMoveSettledHalfwayStaysWhereItWas) {
    GUIWindow& window = MakeWindow(0, 0, 1, 200, 100);
    RecordingControl& control = AddControl(window, 0, 0, 1, 10, 10);
    control.Move(100, 0, 1);
    Gui().Update(State(), 0.25f);
    Gui().Update(State(), 0.25f);
    EXPECT_EQ(control.GetMovingPos().first, 50);
    // A move of no time ends the running one where it stands, at 50 after half of its second, and
    // the duration of -1 marks that no move is under way.
    control.Move(0, 0, 0);
    EXPECT_EQ(control.x, 50);
    EXPECT_FLOAT_EQ(control.moveDuration, -1.0f);
    Gui().Update(State(), 1.0f);
    EXPECT_EQ(control.x, 50);
}

TEST_F(GUIWindowTest, ControlsKeepTheirRoutingPlaceWhenTheirDepthChanges) {
    GUIWindow& window = MakeWindow(0, 0, 1, 200, 100);
    RecordingControl& low = AddControl(window, 0, 0, 1, 50, 50);
    RecordingControl& high = AddControl(window, 0, 0, 2, 50, 50);
    RecordingControl& equal = AddControl(window, 0, 0, 2, 50, 50);
    const std::vector<uint32_t> order = window.ControlIds();
    // Highest depth first, equal depths in creation order, the body (depth -1) last.
    EXPECT_EQ(order, (std::vector<uint32_t>{high.Id(), equal.Id(), low.Id(), window.Body()->Id()}));
    // The order is settled when controls are added, so even the highest depth does not bring this
    // one forward, and the press still goes to high.
    low.depth = 90;
    EXPECT_EQ(window.ControlIds(), order);
    Gui().MouseButton(State(), GUILeftDown, 5, 5);
    EXPECT_EQ(high.clicks.size(), 1u);
    EXPECT_EQ(low.clicks.size(), 0u);
}

} // namespace
