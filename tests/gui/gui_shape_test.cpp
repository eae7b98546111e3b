// Shapes: creation checks (argument 8 is anything), outline and fill by their alphas, and hover
// events of a shape that draws nothing.
#include "control_fixture.h"
#include "gui/gui_shape.h"

namespace {

class GUIShapeTest : public test::ControlFixture {};

// Each case spoils a single argument, so the message must name that position. In the last one the
// nil is still counted as argument 18 and fails on its type, whereas the first case passes 17 and
// fails on the count.
TEST_F(GUIShapeTest, CreateShapeChecksEveryArgumentButTheEighth) {
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"0, 0, 0, 0, 0, 50, 40, nil, 1, 1, 1, 1, 1, 1, 1, 1, true",
         "Incorrect number of paramters wanted 18 got 17"},
        {"0, 0, 0, 0, 0, 50, {}, nil, 1, 1, 1, 1, 1, 1, 1, 1, true, 0",
         "Paramter 7 incorrect type wanted Number"},
        {"0, 0, 0, 0, 0, 50, 40, nil, 'x', 1, 1, 1, 1, 1, 1, 1, true, 0",
         "Paramter 9 incorrect type wanted Number"},
        {"0, 0, 0, 0, 0, 50, 40, nil, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0",
         "Paramter 17 incorrect type wanted Boolean"},
        {"0, 0, 0, 0, 0, 50, 40, nil, 1, 1, 1, 1, 1, 1, 1, 1, true, nil",
         "Paramter 18 incorrect type wanted Number"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run("a = w:CreateShape(" + c.arguments + ")")) << c.arguments;
        EXPECT_TRUE(LastErrorIs(c.error)) << c.error;
    }
    // The one control is the window's body, so none of the refused calls added a shape.
    EXPECT_EQ(window->ControlCount(), 1u);
    for (const char* eighth : {"nil", "'text'", "{}", "w", "true"})
        EXPECT_TRUE(Run(std::string("a = w:CreateShape(0, 0, 0, 0, 0, 5, 5, ") + eighth +
                        ", 1, 1, 1, 1, 1, 1, 1, 1, false, 3)"))
            << eighth << ": " << LastError();
}

TEST_F(GUIShapeTest, OutlineAboveFillEachOnlyWhenItShows) {
    // The first four numbers are the outline's red, green, blue and alpha, the last four the
    // fill's. Only the alphas vary: 0 or -1 leaves that part out, and with both at 0 nothing is
    // queued.
    const struct {
        const char* colours;
        std::vector<GUICommandKind> kinds;
    } cases[] = {
        {"1, 0, 0, 1, 0, 1, 0, 1", {GUICommandKind::Outline, GUICommandKind::ColoredQuad}},
        {"1, 0, 0, 0, 0, 1, 0, 1", {GUICommandKind::ColoredQuad}},
        {"1, 0, 0, 1, 0, 1, 0, -1", {GUICommandKind::Outline}},
        {"1, 0, 0, 0, 0, 1, 0, 0", {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(
            Run(std::string("a = w:CreateShape(10, 20, 0, 0, 0, 30, 40, nil, ") + c.colours + ", true, 0)"))
            << LastError();
        const std::vector<GUIRenderCommand> commands = Queued();
        std::vector<GUICommandKind> kinds;
        for (const GUIRenderCommand& command : commands) {
            kinds.push_back(command.kind);
            // Both parts share one rectangle, whose far corner is (10 + 30, 20 + 40) = (40, 60).
            // Only their depths differ, 11 for the fill and 12 for the outline.
            EXPECT_EQ(command.z, GUIDepthToZ(command.kind == GUICommandKind::Outline ? 12 : 11)) << c.colours;
            EXPECT_EQ(PixelX(command.corners[2].x), 40.0f);
            EXPECT_EQ(PixelY(command.corners[2].y), 60.0f);
        }
        EXPECT_EQ(kinds, c.kinds) << c.colours;
        // The shape stays in the window when a is assigned the next one. Hiding it keeps its
        // commands out of the next case's list.
        ASSERT_TRUE(Run("a.Visible = false"));
    }
}

TEST_F(GUIShapeTest, AnInvisibleShapeStillRaisesItsHoverEvents) {
    ASSERT_TRUE(
        Run("hits = 0 a = w:CreateShape(10, 20, 0, 0, 0, 30, 40, nil, 0, 0, 0, 0, 0, 0, 0, 0, false, 0) "
            "a.OnMouseOver = function(shape, t) hits = hits + 1 x = t.CurX end"))
        << LastError();
    EXPECT_TRUE(Queued().empty());
    // With both alphas at 0 nothing is drawn, yet the shape is still hit. CurX is relative to the
    // shape: 15 - 10 = 5.
    Gui().MouseMove(State(), 15, 25);
    EXPECT_EQ(Number("hits"), 1.0f);
    EXPECT_EQ(Number("x"), 5.0f);
    ASSERT_TRUE(Run("a.Width = 0"));
    EXPECT_FALSE(Run("a:Close()")) << "shapes are not among the classes the common methods take";
    EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted GUIControl"));
    // As the script's own Close is refused for shapes, the window destroys its controls here. The
    // script's a still refers to the shape, and reading it must raise an error.
    window->CloseControls(State());
    EXPECT_FALSE(Run("x = a.Width"));
    EXPECT_TRUE(LastErrorIs("Attempt to access Shape that no longer exists"));
}

} // namespace
