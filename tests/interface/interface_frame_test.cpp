// The interface's frame update and input: the GUI's flags, key presses and their command, the
// system cursor, the screen-edge events, the camera keys and the view event.
#include "interface_scene_fixture.h"

#include "base/engine_settings.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"

#include <cmath>

namespace {

class InterfaceFrameTest : public test::InterfaceSceneFixture {
protected:
    void SetUp() override {
        InterfaceSceneFixture::SetUp();
        // The frame runs on the render thread, which may show and hide the cursor.
        RasterSetRenderThread();
        // Both globals are declared before a handler assigns them. Log starts as an empty string
        // because the handlers append to it with "..".
        ASSERT_TRUE(Run("DeclareGlobal('Log', '') DeclareGlobal('Eye', 0)")) << LastError();
    }
    // The render thread mark set in SetUp is taken back first, while the base fixture's state is
    // still there.
    void TearDown() override {
        RasterClearRenderThread();
        InterfaceSceneFixture::TearDown();
    }
    std::string Log() { return GlobalText("Log"); }
};

TEST_F(InterfaceFrameTest, ShiftAndCtrlReachTheGuiManager) {
    ui->SetShiftHeld(true);
    ui->SetCtrlHeld(true);
    EXPECT_TRUE(ui->gui->shiftDown);
    EXPECT_TRUE(ui->gui->ctrlDown);
    ui->SetShiftHeld(false);
    EXPECT_FALSE(ui->gui->shiftDown);
    EXPECT_TRUE(ui->ctrlHeld);
}

// The event and the command carry different codes for one press: 'a' is named Key97 in the handler
// but goes into the command as 65. The character '{' (123) comes right after 'z' (122) and stays
// as it is, so only the letters change. 65574 must stay whole; cut to a byte it would be 38.
TEST_F(InterfaceFrameTest, AKeyPressRaisesItsEventAndBecomesCommandSeventeenUpperCased) {
    ASSERT_TRUE(Run("CallBack.OnKeyPressed = function(name) Log = Log .. name .. ' ' end"));
    const struct {
        uint32_t code;
        float value;
    } cases[] = {{'a', 65}, {'z', 90}, {'A', 65}, {'{', '{'}, {65574, 65574}};
    for (const auto& row : cases)
        ui->KeyPressed(row.code);
    EXPECT_EQ(Log(), "Key97 Key122 Key65 Key123 Key65574 ");
    // The loop below indexes the commands by row, so a wrong count has to end the test here.
    ASSERT_EQ(ui->pendingCommands.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const GInputEvent& command = ui->pendingCommands[i];
        EXPECT_EQ(command.kind, GInputEventKind::KeyPress);
        ASSERT_EQ(command.parameters.size(), 1u);
        EXPECT_EQ(command.parameters[0], GEventValue::Number(cases[i].value)) << cases[i].code;
        EXPECT_TRUE(command.named.empty());
    }
}

TEST_F(InterfaceFrameTest, HeldKeysRaiseDownAndUp) {
    ASSERT_TRUE(Run("CallBack.OnKeyDown = function(n) Log = Log .. 'down ' .. n .. ' ' end "
                    "CallBack.OnKeyUp = function(n) Log = Log .. 'up ' .. n .. ' ' end"));
    ui->PressKey(65574);
    EXPECT_TRUE(ui->heldKeys.contains(65574));
    ui->ReleaseKey(65574);
    // The second release finds the key no longer held, yet OnKeyUp is raised again: the event does
    // not depend on the held set.
    ui->ReleaseKey(65574);
    EXPECT_TRUE(ui->heldKeys.empty());
    EXPECT_EQ(Log(), "down Key65574 up Key65574 up Key65574 ");
}

TEST_F(InterfaceFrameTest, TheSystemCursorHidesInACinematicUnlessAControlCaptures) {
    for (bool cinematicFrame : {false, true}) {
        ui->UpdateInterfaceFrame(cinematicFrame, 0.01f);
        EXPECT_EQ(Raster().cursorShown, !cinematicFrame);
    }
}

TEST_F(InterfaceFrameTest, TheScreenEdgeEventFollowsTheMouseWhileEdgeScrollingIsOn) {
    ASSERT_TRUE(
        Run("CallBack.OnMouseAtScreenEdge = function(x, y) Log = Log .. 'at ' .. x .. ',' .. y .. ' ' end "
            "CallBack.OnMouseAwayFromScreenEdge = function() Log = Log .. 'away ' end"));
    // The rows come in pairs around the limits: x 2 is at the left edge and 3 is not, 798 is at
    // the right edge and 797 is not. With scrolling off, the same point 2,300 raises neither
    // event.
    const struct {
        bool scrolling;
        int32_t x, y;
        const char* log;
    } cases[] = {{true, 2, 300, "at 2,300 "},     {true, 3, 300, "away "},         {true, 797, 300, "away "},
                 {true, 798, 300, "at 798,300 "}, {true, 400, 598, "at 400,598 "}, {false, 2, 300, ""}};
    for (const auto& row : cases) {
        // Emptying the log for each row leaves just the events of that row's single frame to
        // compare.
        ASSERT_TRUE(Run("Log = ''"));
        ui->edgeScrolling = row.scrolling;
        ui->MouseMove(row.x, row.y);
        ui->UpdateInterfaceFrame(false, 0.01f);
        EXPECT_EQ(Log(), row.log) << row.x << "," << row.y;
    }
}

TEST_F(InterfaceFrameTest, CameraKeysMoveTheViewByAFixedStepPerFrame) {
    // A speed of 50 gives a step of 5 per frame, whatever the frame time. The two frames of
    // different length therefore move the target by 10 along (0.6, 0.8), to 106 and 108.
    engine_settings->mouseViewMoveSpeed = 50.0f;
    GFXCameraState& view = View();
    // The two ground vectors have length 1 and stand at right angles, so the step length stays 5
    // and a mixed-up axis would show in the result.
    view.groundUp = {0.6f, 0.8f};
    view.groundLeft = {-0.8f, 0.6f};
    view.target = {100.0f, 100.0f, 7.0f};
    ui->cameraKeys[0] = "W"; // forward; the test hooks give W the code 87
    ui->heldKeys.insert(87);
    for (float seconds : {1.0f / 30.0f, 1.0f / 60.0f})
        ui->UpdateInterfaceFrame(false, seconds);
    EXPECT_NEAR(view.target.x, 100.0f + 2 * 5.0f * 0.6f, 1e-4f);
    EXPECT_NEAR(view.target.y, 100.0f + 2 * 5.0f * 0.8f, 1e-4f);
    EXPECT_EQ(view.target.z, 7.0f);

    // The same key bound as "right" moves against the ground left vector.
    ui->cameraKeys[0].clear();
    // Slot 2 is "right". The step is minus 5 times (-0.8, 0.6), which takes the target to 104 and
    // 97. Slot 0 was emptied first, or W would also move the view forward.
    ui->cameraKeys[2] = "W";
    view.target = {100.0f, 100.0f, 7.0f};
    ui->UpdateInterfaceFrame(false, 0.5f);
    EXPECT_NEAR(view.target.x, 100.0f + 5.0f * 0.8f, 1e-4f);
    EXPECT_NEAR(view.target.y, 100.0f - 5.0f * 0.6f, 1e-4f);
    ui->heldKeys.clear();
    ui->UpdateInterfaceFrame(false, 0.5f);
    EXPECT_NEAR(view.target.x, 104.0f, 1e-4f) << "released keys move nothing";
}

TEST_F(InterfaceFrameTest, TheViewEventGivesTheEyeAboveTheTarget) {
    ASSERT_TRUE(Run("CallBack.OnViewChanged = function(x, y, z, a, p) Eye = {x, y, z, a, p} end"));
    // The eye lies at the hover distance from the target. Pitch 90 puts it straight above, at z
    // 512; angle 90 with pitch 0 puts it level, at y 20 + 512 = 532. At pitch 45 the height and
    // the ground distance are both 512 * 0.7071 = 362.0387, and angle 180 takes that distance off
    // x.
    const struct {
        float angle, pitch;
        float eye[3];
    } cases[] = {{0, 90, {10, 20, 512}}, {90, 0, {10, 532, 0}}, {180, 45, {10 - 362.0387f, 20, 362.0387f}}};
    GFXCameraState& view = View();
    view.target = {10.0f, 20.0f, 0.0f};
    view.hover = 512.0f;
    for (const auto& row : cases) {
        view.angle = row.angle;
        view.pitch = row.pitch;
        ui->UpdateInterfaceFrame(false, 0.01f);
        // Eye is the number 0 until the handler stores a table in it, so it can be read as a table
        // only after the frame has raised the event.
        const LuaTable& eye = *ui->global->Table(Global("Eye").payload);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(eye.GetInt(i + 1).AsNumber(), row.eye[i], 0.01f) << row.angle << " " << i;
        EXPECT_EQ(eye.GetInt(4).AsNumber(), row.angle);
        EXPECT_EQ(eye.GetInt(5).AsNumber(), row.pitch);
    }
}

TEST_F(InterfaceFrameTest, WithoutAScenarioOnlyTimersAndTheGuiRun) {
    ASSERT_TRUE(Run("CallBack.OnViewChanged = function() Log = Log .. 'view ' end "
                    "CallBack.OnMouseAwayFromScreenEdge = function() Log = Log .. 'away ' end"));
    ui->edgeScrolling = true;
    ui->MouseMove(400, 300);
    ui->UpdateInterfaceFrame(false, 0.01f);
    // The point 400,300 is away from the edges, and the order in the log shows that the edge event
    // comes before the view event.
    EXPECT_EQ(Log(), "away view ");
    // Nothing else changes before the second frame, so the silence of both handlers is due to the
    // scenario being gone.
    RunningFrameScenario().reset();
    ASSERT_TRUE(Run("Log = ''"));
    ui->UpdateInterfaceFrame(false, 0.01f);
    EXPECT_EQ(Log(), "");
}

} // namespace
