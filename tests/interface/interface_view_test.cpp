// The members of Interface that work on the drawn scene of a loaded scenario: the view, the map size,
// world-to-screen, the ground under a screen point and the radius highlight.
#include "interface_scene_fixture.h"

#include <cstdio>

namespace {

using InterfaceViewTest = test::InterfaceSceneFixture;

TEST_F(InterfaceViewTest, RotateViewWrapsTheAngleOnce) {
    const struct {
        float delta;
        float angle;
    } cases[] = {{-30, 340}, {400, 50}, {-400, -30}, {350, 0}, {20, 30}};
    for (const auto& c : cases) {
        View().angle = 10.0f;
        char script[64];
        std::snprintf(script, sizeof script, "Interface:RotateView(%g)", c.delta);
        ASSERT_TRUE(Run(script)) << LastError();
        EXPECT_EQ(View().angle, c.angle) << c.delta;
    }
}

TEST_F(InterfaceViewTest, TheViewValuesAreStoredAndReadUnchanged) {
    ASSERT_TRUE(Run("Interface:SetViewAngle(720) Interface:SetViewPitch(-5) Interface:SetViewHover(-40) "
                    "Value = Interface:GetViewAngle() * 10000 + Interface:GetViewHover() "
                    "Other = Interface:GetViewPitch()"))
        << LastError();
    EXPECT_EQ(View().angle, 720.0f);
    EXPECT_EQ(View().pitch, -5.0f);
    EXPECT_EQ(View().hover, -40.0f);
    EXPECT_EQ(Number("Value"), 720.0f * 10000 - 40.0f);
    EXPECT_EQ(Number("Other"), -5.0f);
}

TEST_F(InterfaceViewTest, ResetViewTakesTheSettingsBetweenZoomedInAndOut) {
    engine_settings->viewDefaultAngle = 45.0f;
    engine_settings->viewDefaultHover = 1000.0f;
    engine_settings->viewHoverMin = 300.0f;
    engine_settings->viewHoverMax = 3000.0f;
    engine_settings->viewZoomedInPitch = 35.0f;
    engine_settings->viewZoomedOutPitch = 50.0f;
    engine_settings->viewZoomedInFarPlane = 1000.0f;
    engine_settings->viewZoomedOutFarPlane = 2000.0f;
    View().target = {7.0f, 8.0f, 9.0f};
    ASSERT_TRUE(Run("Interface:ResetView()")) << LastError();
    EXPECT_EQ(View().angle, 45.0f);
    EXPECT_EQ(View().hover, 1000.0f);
    EXPECT_NEAR(View().pitch, 38.8889f, 1e-3f);
    EXPECT_NEAR(View().farPlane, 1259.26f, 1e-2f);
    EXPECT_EQ(View().target.x, 7.0f);
    engine_settings->viewHoverMin = engine_settings->viewHoverMax = 1000.0f;
    ASSERT_TRUE(Run("Interface:ResetView()")) << LastError();
    EXPECT_EQ(View().pitch, 35.0f);
    EXPECT_EQ(View().farPlane, 1000.0f);
}

TEST_F(InterfaceViewTest, CentringAndMovingChangeTheTargetOnTheGroundOnly) {
    View().boundsMin = {100.0f, 200.0f};
    View().boundsMax = {300.0f, 600.0f};
    View().target.z = 5.0f;
    const struct {
        const char* script;
        float x, y;
    } cases[] = {
        {"Interface:CenterViewOnPosition_Percent(0.5, 0.5)", 200.0f, 400.0f},
        {"Interface:CenterViewOnPosition_Percent(0, 0)", 100.0f, 200.0f},
        {"Interface:CenterViewOnPosition_Percent(2, 2)", 500.0f, 1000.0f},
        {"Interface:CenterViewOnPosition(12, -4)", 12.0f, -4.0f},
        // Ground forward (0, 1), ground left (-1, 0): 10 to the right is +x, 3 forward is +y.
        {"Interface:MoveViewInScreenSpace(10, 3)", 22.0f, -1.0f},
    };
    View().groundUp = {0.0f, 1.0f};
    View().groundLeft = {-1.0f, 0.0f};
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.script)) << LastError();
        EXPECT_EQ(View().target.x, c.x) << c.script;
        EXPECT_EQ(View().target.y, c.y) << c.script;
        EXPECT_EQ(View().target.z, 5.0f) << c.script;
    }
    ASSERT_TRUE(Run("Value, Other = Interface:GetViewPosition()")) << LastError();
    EXPECT_EQ(Number("Value"), 22.0f);
    EXPECT_EQ(Number("Other"), -1.0f);
}

TEST_F(InterfaceViewTest, GetMapSizeGivesTheDrawnScenesWorldSize) {
    ASSERT_TRUE(Run("Value, Other = Interface:GetMapSize()")) << LastError();
    EXPECT_EQ(Number("Value"), scene->worldWidth);
    EXPECT_EQ(Number("Other"), scene->worldHeight);
    EXPECT_GT(scene->worldWidth, 0.0f);
}

TEST_F(InterfaceViewTest, WorldToScreenProjectsThroughTheCamerasRows) {
    // Clip x = world x / 100 and clip y = world y / 100, divided by w = 2.
    scene->camera.xRow = {0.01f, 0.0f, 0.0f, 0.0f};
    scene->camera.yRow = {0.0f, 0.01f, 0.0f, 0.0f};
    scene->camera.wRow = {0.0f, 0.0f, 0.0f, 2.0f};
    ASSERT_TRUE(Run("Value, Other = Interface:WorldToScreen(100, -100, 0)")) << LastError();
    EXPECT_EQ(Number("Value"), 600.0f);
    EXPECT_EQ(Number("Other"), 450.0f);
    // Behind the camera (w < 0) the mirrored position comes back untested.
    scene->camera.wRow = {0.0f, 0.0f, 0.0f, -2.0f};
    ASSERT_TRUE(Run("Value, Other = Interface:WorldToScreen(100, -100, 0)")) << LastError();
    EXPECT_EQ(Number("Value"), 200.0f);
    EXPECT_EQ(Number("Other"), 150.0f);
}

TEST_F(InterfaceViewTest, MoveViewByMouseCoordsDragsTheGroundPointUnderTheMouse) {
    LookStraightDown();
    View().target = {100.0f, 200.0f, 0.0f};
    ASSERT_TRUE(Run("Interface:MoveViewByMouseCoords(5, 5, 5, 5)")) << LastError();
    EXPECT_EQ(View().target.x, 100.0f);
    EXPECT_EQ(View().target.y, 200.0f);
    // From the centre to 200 pixels right of it: half the clip width, under a camera 300 up with
    // scale 1, is 0.25 * 300 = 75 units, so the view moves 75 to the left.
    ASSERT_TRUE(Run("Interface:MoveViewByMouseCoords(400, 300, 600, 300)")) << LastError();
    EXPECT_NEAR(View().target.x, 25.0f, 1e-3f);
    EXPECT_NEAR(View().target.y, 200.0f, 1e-3f);
    View().target = {100.0f, 200.0f, 0.0f};
    // A back buffer without size gives no ground point rather than a target that is no number.
    Raster().backBufferWidth = 0;
    ASSERT_TRUE(Run("Interface:MoveViewByMouseCoords(400, 300, 600, 300)")) << LastError();
    EXPECT_EQ(View().target.x, 100.0f);
    Raster().backBufferWidth = 800;
    // Looking exactly level, no ground point: nothing changes.
    scene->camera.forward = {1.0f, 0.0f, 0.0f};
    scene->camera.side = {0.0f, 1.0f, 0.0f};
    scene->camera.up = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(Run("Interface:MoveViewByMouseCoords(0, 0, 5, 5)")) << LastError();
    EXPECT_EQ(View().target.x, 100.0f);
    EXPECT_EQ(View().target.y, 200.0f);
}

TEST_F(InterfaceViewTest, TheGroundUnderAScreenPointIsKeptInsideTheMap) {
    LookStraightDown();
    // Pixel (600, 300) lies 200 pixels right of the centre and half a pixel up: 75 units east.
    ASSERT_TRUE(Run("local l = Interface:GetLocationUnderMouse(600, 300) Value = l[1] Other = l[2] + l[3]"))
        << LastError();
    EXPECT_NEAR(Number("Value"), 174.8125f, 1e-2f);
    EXPECT_NEAR(Number("Other"), 200.25f, 1e-2f);
    ASSERT_TRUE(Run("Value = Interface:GetLocationUnderMouse(600, 300)[3]")) << LastError();
    EXPECT_EQ(Number("Value"), 0.0f);
    scene->camera.position = {-500.0f, 1.0e6f, 300.0f};
    ASSERT_TRUE(Run("Interface:SetUnitHighLightInRadius(0, 0, 40, 'Archer')")) << LastError();
    EXPECT_EQ(ui->highlightX, 1.0f);
    EXPECT_EQ(ui->highlightY, scene->worldHeight - 1.0f);
    EXPECT_EQ(ui->highlightRadius, 40.0f);
    EXPECT_EQ(ui->highlightFilter, "Archer");
    EXPECT_FALSE(ui->highlightAll);
}

TEST_F(InterfaceViewTest, TheScenarioNameIsTheLoadedScenarios) {
    ASSERT_TRUE(Run("Value = Interface:GetCurrentScenarioName()")) << LastError();
    EXPECT_EQ(GlobalText("Value"), scenario->FileName());
}

} // namespace
