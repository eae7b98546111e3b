// Progress bars: creation checks, the fill colour's thresholds, the split for fractions inside and
// outside 0 to 1, the per-step refresh of a tied property, and destroyed bars.
#include "control_fixture.h"
#include "gui/gui_coordinates.h"
#include "gui/gui_progress_bar.h"
#include "gui/gui_synchronisers.h"

namespace {

// Answers every property with the link plus a tenth, and records what it was asked.
class PropertySynchroniser : public GUIGeneric_Syncronizer {
public:
    float Synchronize(int32_t link, const std::string& script) override {
        asked.push_back(std::to_string(link) + " " + script);
        // The result can lie above 1, such as 3.1 for link 3, so it also shows that a refreshed
        // fraction is stored unclamped.
        return static_cast<float>(link) + 0.1f;
    }
    std::vector<std::string> asked;
};

// Builds one bar as the script global a and looks at it from two sides: the control's own fields
// through Bar, and the two quads it queues through Edges.
class GUIProgressBarTest : public test::ControlFixture {
protected:
    // A bar at (10, 20), 50 x 40, DepthPos 0; background grey, fill red, red, red.
    bool MakeBar(bool horizontal) {
        // Sixteen arguments: seven for placement and size, four background components, four fill
        // components and the orientation flag.
        return Run(
            std::string("a = w:CreateProgressBar(10, 20, 0, 0, 0, 50, 40, 0.5, 0.5, 0.5, 1, 1, 0, 0, 1, ") +
            (horizontal ? "true" : "false") + ")");
    }
    GUIProgressBar& Bar() { return *ControlOf<GUIProgressBar>("a"); }
    // The two quads' top-left and bottom-right x (horizontal) or y (vertical) pixel edges.
    struct Split {
        float firstStart, firstEnd, secondStart, secondEnd;
    };
    Split Edges(bool horizontal) {
        const std::vector<GUIRenderCommand> commands = Queued();
        // The fatal ASSERT macros cannot be used in a function that returns a value, so the count
        // is checked with EXPECT.
        EXPECT_EQ(commands.size(), 2u);
        auto edge = [&](size_t i, size_t corner) {
            // Corner 0 is the top left and corner 2 the bottom right. Their device coordinates are
            // turned back into pixels so that tests can compare plain positions.
            return horizontal ? PixelX(commands[i].corners[corner].x) : PixelY(commands[i].corners[corner].y);
        };
        return {edge(0, 0), edge(0, 2), edge(1, 0), edge(1, 2)};
    }
};

// The count is checked before the types, and the types by position. The last case shows that the
// number 1 does not pass for a Boolean.
TEST_F(GUIProgressBarTest, CreateProgressBarChecksItsArgumentsInOrder) {
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"0, 0, 0, 0, 0, 50, 40, 1, 1, 1, 1, 1, 1, 1, 1", "Incorrect number of paramters wanted 16 got 15"},
        {"0, 0, 0, 0, 0, 50, 40, 1, 1, 1, 1, 1, 'red', 1, 1, true",
         "Paramter 13 incorrect type wanted Number"},
        {"0, 0, 0, 0, 0, 50, 40, 1, 1, 1, 1, 1, 1, 1, 1, 1", "Paramter 16 incorrect type wanted Boolean"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run("a = w:CreateProgressBar(" + c.arguments + ")")) << c.arguments;
        EXPECT_TRUE(LastErrorIs(c.error)) << c.error;
    }
    // Only the window's body is there, so no rejected call left a bar behind.
    EXPECT_EQ(window->ControlCount(), 1u);
}

TEST_F(GUIProgressBarTest, TheFillColourFollowsThirdsComparedInDoublePrecision) {
    ASSERT_TRUE(MakeBar(true)) << LastError();
    // Each colour has a different component at 1, so the chosen one can be recognised from red
    // first, then green, with blue as the remainder.
    ASSERT_TRUE(Run("a.CompleteColor100 = {1, 0, 0, 1} a.CompleteColor66 = {0, 1, 0, 1} "
                    "a.CompleteColor33 = {0, 0, 1, 1}"))
        << LastError();
    const struct {
        const char* fraction;
        const char* colour;
    } cases[] = {
        {"0.5", "66"},
        {"0.3", "33"},
        {"0.7", "100"},
        {"1/3", "66"}, // a third as a float lies above
        {"2/3", "66"},
        {"0", "33"},
        {"-2", "33"},
        {"5", "100"},
        {"1e30 * 1e30 - 1e30 * 1e30", "100"}, // NaN is below no threshold
    };
    // The same bar serves all cases, so each assignment has to choose the colour anew. A
    // horizontal bar queues its fill first and its background second.
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(std::string("a.PercentComplete = ") + c.fraction)) << c.fraction;
        const GUIColor& fill = Bar().FillColour();
        const char* chosen = fill.r == 1.0f ? "100" : fill.g == 1.0f ? "66" : "33";
        EXPECT_STREQ(chosen, c.colour) << c.fraction;
        const std::vector<GUIRenderCommand> commands = Queued();
        ASSERT_EQ(commands.size(), 2u) << c.fraction;
        EXPECT_EQ(commands[0].colour.x, fill.r) << c.fraction;
        EXPECT_EQ(commands[1].colour.x, 0.5f) << "the background";
    }
}

TEST_F(GUIProgressBarTest, TheSplitIsNotClampedAndUndefinedFractionsDrawAsEmpty) {
    ASSERT_TRUE(MakeBar(true));
    // The split lies at 10 + fraction x 50, so 1.5 gives 85 and -0.5 gives -15. In single
    // precision 1e30 * 1e30 is infinity, and infinity minus infinity is NaN, which must split at
    // 10 just as 0 does.
    const struct {
        const char* fraction;
        float split;
    } horizontal[] = {
        {"0", 10}, {"0.5", 35}, {"1", 60}, {"1.5", 85}, {"-0.5", -15}, {"1e30 * 1e30 - 1e30 * 1e30", 10},
    };
    for (const auto& c : horizontal) {
        ASSERT_TRUE(Run(std::string("a.PercentComplete = ") + c.fraction));
        // Only the shared edge moves: the outer edges stay at 10 and 60 even when the split lies
        // beyond them.
        const Split s = Edges(true);
        EXPECT_EQ(s.firstStart, 10.0f) << c.fraction;
        EXPECT_EQ(s.firstEnd, c.split) << c.fraction;
        EXPECT_EQ(s.secondStart, c.split) << c.fraction;
        EXPECT_EQ(s.secondEnd, 60.0f) << c.fraction;
    }
    ASSERT_TRUE(Run("a.PercentComplete = 1e30"));
    // Far off the screen, held finite (to the precision device coordinates keep so far out).
    EXPECT_NEAR(Edges(true).firstEnd, 10.0f + 2.0f * GUICoordinateLimit, 8.0f);
    // The product is minus infinity, which must be held at the mirrored limit on the left.
    ASSERT_TRUE(Run("a.PercentComplete = -1e30 * 1e30"));
    EXPECT_NEAR(Edges(true).firstEnd, 10.0f - 2.0f * GUICoordinateLimit, 8.0f);
    ASSERT_TRUE(Run("a.PercentComplete = 'full' x = a.PercentComplete"));
    EXPECT_EQ(Number("x"), 0.0f);

    // Vertical: background above, fill below, split at top + (1 - f) x height.
    ASSERT_TRUE(Close("a"));
    ASSERT_TRUE(MakeBar(false));
    ASSERT_TRUE(Run("a.PercentComplete = 0.25"));
    const Split s = Edges(false);
    EXPECT_EQ(s.firstStart, 20.0f);
    // 20 + (1 - 0.25) x 40 = 50, so the fill takes the lowest 10 of the 40 pixels.
    EXPECT_EQ(s.firstEnd, 50.0f);
    EXPECT_EQ(s.secondStart, 50.0f);
    EXPECT_EQ(s.secondEnd, 60.0f);
}

TEST_F(GUIProgressBarTest, ATiedPropertyOverwritesTheFractionEveryStep) {
    ASSERT_TRUE(MakeBar(true));
    PropertySynchroniser generic;
    test::NoPortraits portraits;
    // A unit link alone asks for nothing; without a property script the fraction set by hand
    // stays.
    ASSERT_TRUE(Run("a.PercentComplete = 0.5 a.UnitLinkedTo = 3.9"));
    Gui().SyncWindows(State(), generic, portraits);
    EXPECT_TRUE(generic.asked.empty()) << "not tied";
    EXPECT_EQ(Bar().PercentComplete, 0.5f);
    ASSERT_TRUE(Run("a.PropertyTiedTo = 'return Unit.Health' x = a.PropertyTiedTo"));
    EXPECT_EQ(Text("x"), "return Unit.Health");
    Gui().SyncWindows(State(), generic, portraits);
    // The link 3.9 is cut to 3 before the request, and the answer 3.1 replaces the 0.5.
    EXPECT_EQ(generic.asked, (std::vector<std::string>{"3 return Unit.Health"}));
    EXPECT_FLOAT_EQ(Bar().PercentComplete, 3.1f);
    // A number is kept as its text, while a table clears the property and so unties the bar.
    ASSERT_TRUE(
        Run("a.PropertyTiedTo = 2.5 x = a.PropertyTiedTo a.PropertyTiedTo = {} y = a.PropertyTiedTo"));
    EXPECT_EQ(Text("x"), "2.5");
    EXPECT_EQ(Text("y"), "");

    ASSERT_TRUE(Close("a"));
    EXPECT_FALSE(Run("x = a.PercentComplete"));
    EXPECT_TRUE(LastErrorIs("Attempt to access ProgressBar that no longer exists"));
    Gui().SyncWindows(State(), generic, portraits);
    // Still the single request from the step in which the property was tied.
    EXPECT_EQ(generic.asked.size(), 1u);
}

} // namespace
