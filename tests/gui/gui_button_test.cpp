// The push button: which clicks push it, Greyed and Enabled, SticksDown, SimulateClick, its members,
// its drawing through the queued commands, the values tied to units, a button that closes itself from
// OnPush, and the window's close button.
#include "control_fixture.h"
#include "gui/gui_button.h"
#include "gui/gui_synchronisers.h"

#include <map>

namespace {

// Drives one scripted push button through mouse calls, Lua scripts and queued draw commands.
// MakeButton resets the script globals events and n and creates btn; a test then changes members,
// sends clicks or moves in screen pixels, and reads the globals or the C++ object back. The
// window's corner is at (100, 100), so the button covers (110, 110) to (170, 130) on screen, and
// the expected positions follow from that. Closing is tested from outside a click and from inside
// OnPush, where the button is still in use.
class GUIButtonTest : public test::GUIControlsFixture {
protected:
    // A button at (10, 10) in the window, 60 x 20 pixels, whose OnPush counts pushes and keeps the
    // last event's Type; the pictures are rectangles of the button art, the caption "Go".
    void MakeButton(const std::string& enabled = "true") {
        // Resetting the two globals on each call means that n still at -1 later shows OnPush has
        // not run. The call needs exactly 27 arguments in this order; the 2 before the font
        // centres the caption.
        Script("events = 0 n = -1 "
               "btn = w:CreateButton(10, 10, 0, 0, 1, 60, 20, " +
               enabled + ", " + Picture(0) + ", " + Picture(16) + ", " + Picture(32) + ", " + Picture(48) +
               ", 1, 1, 1, 1, 'Go', 1, 1, 1, 1, 2, font, "
               "function(b, e) events = events + 1 n = e.Type end, nil, nil, nil)");
    }
    // The numbers after the path are left, top, right and bottom, so Picture(16) covers columns 0
    // to 32 and rows 16 to 32. Tops 16 apart let a test tell the button's states apart by row.
    static std::string Picture(int top) {
        return "{'Art/Interface/StandardButton', 0, " + std::to_string(top) + ", 32, " +
               std::to_string(top + 16) + "}";
    }
    // The result is dereferenced unchecked, so call this only while btn names a live button.
    GUIButton& Button() { return *ControlOf<GUIButton>("btn"); }
    // Inside the button on screen.
    static constexpr int InX = 120;
    // With InX this lies 10 right of and 5 below the button's corner, the offsets the OnPush
    // coordinate test expects.
    static constexpr int InY = 115;
};

TEST_F(GUIButtonTest, PressAndReleaseOverTheButtonPushItWithTheReleaseType) {
    struct Step {
        int code;
        int x;
        int y;
    };
    // Codes 0, 1 and 2 press the left, right and middle button; 3, 4 and 6 release them, and 7
    // ends a left double click. A lastType of -1 means no push happened.
    const struct {
        const char* name;
        const char* setUp;
        std::vector<Step> steps;
        float pushes;
        float lastType;
    } cases[] = {
        {"left click", "", {{0, InX, InY}, {3, InX, InY}}, 1, 3},
        {"right click", "", {{1, InX, InY}, {4, InX, InY}}, 1, 4},
        {"middle click", "", {{2, InX, InY}, {6, InX, InY}}, 1, 6},
        {"release outside", "", {{0, InX, InY}, {3, 300, 300}}, 0, -1},
        {"double click pushes twice", "", {{0, InX, InY}, {3, InX, InY}, {0, InX, InY}, {7, InX, InY}}, 2, 7},
        {"greyed half blocks", "btn.Greyed = 0.5", {{0, InX, InY}, {3, InX, InY}}, 0, -1},
        {"greened full still pushes", "btn.Greened = 1", {{0, InX, InY}, {3, InX, InY}}, 1, 3},
        {"greyed true blocks", "btn.Greyed = true", {{0, InX, InY}, {3, InX, InY}}, 0, -1},
        {"disabled", "btn.Enabled = false", {{0, InX, InY}, {3, InX, InY}}, 0, -1},
        {"release without press", "", {{3, InX, InY}}, 0, -1},
    };
    for (const auto& c : cases) {
        MakeButton();
        Script(c.setUp);
        for (const Step& step : c.steps)
            Press(step.code, step.x, step.y);
        EXPECT_EQ(Number("events"), c.pushes) << c.name;
        EXPECT_EQ(Number("n"), c.lastType) << c.name;
        // A press left behind by a blocked or outside click would let a later release push, so
        // every row must end unpressed.
        EXPECT_FALSE(Button().Pressed()) << c.name;
        // The old button has to go before the next row puts a new one in the same place, or both
        // would lie under the click.
        Script("btn:Close()");
        Gui().Update(State(), 0.0f);
    }
}

TEST_F(GUIButtonTest, StickingButtonsToggleOnEachPushAndUnstickClearsThem) {
    MakeButton();
    Script("btn.SticksDown = true");
    Click(InX, InY);
    Script("data = btn.StuckDown");
    EXPECT_TRUE(Global("data").IsTrue());
    Click(InX, InY);
    // The first read shows what the second click left, before the script sticks the button again;
    // text then shows the state after the window has unstuck it.
    Script("data = btn.StuckDown btn.StuckDown = 1 w:UnstickAllButtons() text = btn.StuckDown");
    EXPECT_FALSE(Global("data").IsTrue());
    EXPECT_FALSE(Global("text").IsTrue());
}

TEST_F(GUIButtonTest, SimulateClickPushesAtTheCentreAndOutsideCancels) {
    MakeButton();
    // A left press followed by a right release still counts as one push and reports the release's
    // type, 4, so the two need not match.
    Script("btn:SimulateClick(ClickType.LeftDown, false, false, false) "
           "btn:SimulateClick(ClickType.RightUp, false, true, false)");
    EXPECT_EQ(Number("events"), 1.0f);
    EXPECT_EQ(Number("n"), 4.0f);
    // The second argument places the click outside. The outside press drops the pending one, so
    // the release finds nothing to push and events stays at 1.
    Script("btn:SimulateClick(0, false, false, false) btn:SimulateClick(0, true, false, false) "
           "btn:SimulateClick(3, false, false, false)");
    EXPECT_EQ(Number("events"), 1.0f);
    Script("btn.Enabled = false btn:SimulateClick(0, false, false, false) btn:SimulateClick(3, false, false, "
           "false)");
    EXPECT_EQ(Number("events"), 1.0f);
    // The count leaves out the self passed by the colon, and the number 1 is not accepted as a
    // Boolean.
    EXPECT_FALSE(Run("btn:SimulateClick(0, false, false)"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 4 got 3"));
    EXPECT_FALSE(Run("btn:SimulateClick(0, 1, false, false)"));
    EXPECT_TRUE(LastErrorIs("Paramter 2 incorrect type wanted Boolean"));
}

TEST_F(GUIButtonTest, OnPushGetsTheButtonAndAClickTableInButtonCoordinates) {
    MakeButton();
    // Replacing OnPush stops the counting in events. The handler's coordinates are relative to the
    // button's corner: 120 - 110 = 10 and 115 - 110 = 5, with LeftDownX also 10 because press and
    // release share a point.
    Script("btn.OnPush = function(b, e) data = e.CurX .. ',' .. e.CurY .. ',' .. e.LeftDownX x = e.ShiftDown "
           "y = e.Type end");
    Click(InX, InY);
    EXPECT_EQ(Text("data"), "10,5,10");
    EXPECT_FALSE(Global("x").IsTrue());
    EXPECT_EQ(Number("y"), 3.0f);
}

TEST_F(GUIButtonTest, MembersReadAndWriteAsScriptsExpect) {
    MakeButton();
    // The members convert differently: true becomes 1 in Greyed but 0 in Greened, a string or
    // table given to a numeric member becomes 0, and a number given to Text becomes a string.
    // BackGroundHeight is not set here, so it reads as -1.
    Script(
        "btn.Greyed = true a = btn.Greyed btn.Greened = true b = btn.Greened btn.Text = 12 text = btn.Text "
        "btn.BackGroundWidth = 'x' c = btn.BackGroundWidth x = btn.BackGroundHeight data = btn.IsButton "
        "btn.Greyed = {} y = btn.Greyed btn.Greened = 0.25 n = btn.Greened");
    EXPECT_EQ(Number("a"), 1.0f);
    EXPECT_EQ(Number("b"), 0.0f);
    EXPECT_EQ(Text("text"), "12");
    EXPECT_EQ(Number("c"), 0.0f);
    EXPECT_EQ(Number("x"), -1.0f);
    EXPECT_TRUE(Global("data").IsTrue());
    EXPECT_EQ(Number("y"), 0.0f);
    EXPECT_EQ(Number("n"), 0.25f);
    // Reading Text gives the caption without its markup tags.
    Script("btn.Text = \"<span color='ff0000'>Red</span> alert\" text = btn.Text");
    EXPECT_EQ(Text("text"), "Red alert");
    EXPECT_FALSE(Run("btn.Nothing = 1"));
    EXPECT_TRUE(LastErrorIs("GUIButton has no member named \"Nothing\""));
    EXPECT_FALSE(Run("btn.UpTexture = 5"));
    EXPECT_TRUE(LastErrorIs("TextureInfo must be a table"));
}

TEST_F(GUIButtonTest, CreateButtonRefusesWrongCountsAndTypes) {
    // A valid list of 27 arguments from which each bad call is made. No single argument may
    // contain a comma followed by a space, because that is where the lambda below splits it.
    const std::string good =
        "10, 10, 0, 0, 1, 60, 20, true, {''}, {''}, {''}, {''}, 1, 1, 1, 1, 'Go', 1, 1, 1, "
        "1, 0, font, nil, nil, nil, nil";
    // Returns the valid list with one argument replaced, counting from 1 as the error messages do:
    // with(3, "'x'") gives 10, 10, 'x', 0 and so on.
    auto with = [&](int position, const std::string& value) {
        std::vector<std::string> arguments;
        size_t start = 0;
        for (size_t comma; (comma = good.find(", ", start)) != std::string::npos; start = comma + 2)
            arguments.push_back(good.substr(start, comma - start));
        // No separator follows the last argument, so the loop leaves it to be added here.
        arguments.push_back(good.substr(start));
        arguments[static_cast<size_t>(position - 1)] = value;
        std::string text;
        for (const std::string& a : arguments)
            text += (text.empty() ? "" : ", ") + a;
        return text;
    };
    const struct {
        std::string arguments;
        const char* error;
    } cases[] = {
        {good + ", nil", "Incorrect number of paramters wanted 27 got 28"},
        {with(3, "'x'"), "Paramter 3 incorrect type wanted Number"},
        {with(8, "1"), "Paramter 8 incorrect type wanted Boolean"},
        {with(11, "1"), "Paramter 11 incorrect type wanted Table"},
        {with(17, "{}"), "Paramter 17 incorrect type wanted String"},
        {with(23, "1"), "Paramter 23 incorrect type wanted GUIFont"},
        {with(25, "1"), "Paramter 25 incorrect type wanted Function or Nil"},
    };
    // Taken before the refused calls to show that none of them leaves a control in the window.
    const size_t before = TheWindow().ControlCount();
    for (const auto& c : cases) {
        EXPECT_FALSE(Run("btn = w:CreateButton(" + c.arguments + ")")) << c.error;
        EXPECT_TRUE(LastErrorIs(c.error)) << c.error;
    }
    EXPECT_EQ(TheWindow().ControlCount(), before);
    // Calling with a dot passes 5 as self, so all 27 arguments are valid and only the self check
    // can fail.
    EXPECT_FALSE(Run("btn = w.CreateButton(5, " + good + ")"));
    EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted GUIWindow"));
}

TEST_F(GUIButtonTest, ADestroyedButtonNamesNothingInBothMessages) {
    MakeButton();
    // The method is fetched while the button lives, because reading any member afterwards would
    // fail with the member message and the method's own message would go untested.
    Script("data = btn.SimulateClick btn:Close()");
    Gui().Update(State(), 0.0f);
    EXPECT_FALSE(Run("text = btn.Text"));
    EXPECT_TRUE(LastErrorIs("Attempt to access Button that no longer exists"));
    EXPECT_FALSE(Run("btn.Enabled = true"));
    EXPECT_TRUE(LastErrorIs("Attempt to access Button that no longer exists"));
    EXPECT_FALSE(Run("data(btn, 0, false, false, false)"));
    EXPECT_TRUE(LastErrorIs("Attempt to access already destroyed GUIButton"));
    MakeButton();
    // A live button supplies the method here, so the error comes from the window passed as self.
    EXPECT_FALSE(Run("btn.SimulateClick(w, 0, false, false, false)"));
    EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted GUIButton"));
}

// A push whose handler closes its own button and a sibling: the push finishes on a live button, both
// OnClose handlers run once, and both are gone when the mouse call returns.
TEST_F(GUIButtonTest, AButtonClosingItselfAndASiblingFromOnPushFinishesThePushSafely) {
    // The sibling covers (200, 200) to (220, 220), away from the click. It adds 1 to closes and
    // the pushed button adds 10, so 11 means each OnClose ran once.
    Script(
        "c = w:CreateButton(100, 100, 0, 0, 1, 20, 20, true, {''}, {''}, {''}, {''}, 1, 1, 1, 1, '', 1, 1, "
        "1, 1, 0, font, nil, nil, nil, nil) closes = 0 "
        "c.OnClose = function() closes = closes + 1 end");
    MakeButton();
    Script("btn.SticksDown = true btn.OnClose = function() closes = closes + 10 end "
           "btn.OnPush = function(b) b:Close() c:Close() valid = GUIManager:IsValidControl(b) end");
    Click(InX, InY);
    // The handler read this after calling Close on its own button, so the button stays valid until
    // the push is over.
    EXPECT_TRUE(Global("valid").IsTrue());
    EXPECT_EQ(Number("closes"), 11.0f);
    Script("a = GUIManager:IsValidControl(btn) b = GUIManager:IsValidControl(c)");
    EXPECT_FALSE(Global("a").IsTrue());
    EXPECT_FALSE(Global("b").IsTrue());
    // A later update must not run either OnClose a second time.
    Gui().Update(State(), 0.0f);
    EXPECT_EQ(Number("closes"), 11.0f);
}

TEST_F(GUIButtonTest, DisabledButtonsRaiseNoHoverEvents) {
    MakeButton("false");
    Script("events = 0 btn.OnMouseOver = function() events = events + 1 end "
           "btn.OnMouseNotOver = function() events = events + 100 end");
    Gui().MouseMove(State(), InX, InY);
    // This point is inside the window but off the button. Leaving the mouse here before enabling
    // makes the next move a fresh entry.
    Gui().MouseMove(State(), 400, 350);
    EXPECT_EQ(Number("events"), 0.0f);
    Script("btn.Enabled = true");
    Gui().MouseMove(State(), InX, InY);
    Gui().MouseMove(State(), 400, 350);
    // One OnMouseOver adds 1 and one OnMouseNotOver adds 100.
    EXPECT_EQ(Number("events"), 101.0f);
}

TEST_F(GUIButtonTest, TheFaceFollowsTheButtonsState) {
    MakeButton();
    // The four pictures are rows 0, 16, 32 and 48 of the 64-pixel art: up, down, over, disabled.
    auto faceRow = [&] {
        // Picks the quad whose first corner is the button's and turns its texture coordinate into
        // a row, rounding to the nearest: 0.5 * 64 gives 32. The result is -1 when no face is
        // drawn.
        for (const test::FrameCommand& c : OfKind(Frame(), GUICommandKind::TexturedQuad))
            if (At(c.command, 110, 110)) return static_cast<int>(c.command.uv[0].y * 64.0f + 0.5f);
        return -1;
    };
    EXPECT_EQ(faceRow(), 0);
    Gui().MouseMove(State(), InX, InY);
    EXPECT_EQ(faceRow(), 32);
    Press(GUILeftDown, InX, InY);
    EXPECT_EQ(faceRow(), 16);
    Press(GUILeftUp, InX, InY);
    Script("btn.Greyed = 0.5");
    EXPECT_EQ(faceRow(), 0) << "greyed buttons show no over face";
    // Greyed is cleared as well, so the disabled picture is due to Enabled alone.
    Script("btn.Enabled = false btn.Greyed = 0");
    EXPECT_EQ(faceRow(), 48);
}

TEST_F(GUIButtonTest, GreyedAndGreenedCoverTheLowerPart) {
    MakeButton();
    // The grey quad starts at 130 - 0.5 * 20 = 120 on screen and at row 16 - 0.5 * 16 = 8 of the
    // art, while the whole face is still drawn.
    Script("btn.Greyed = 0.5");
    auto quads = OfKind(Frame(), GUICommandKind::TexturedQuad);
    int grey = 0, whole = 0;
    for (const test::FrameCommand& c : quads) {
        if (c.command.grey) {
            ++grey;
            EXPECT_NEAR(PixelY(c.command.corners[0]), 120.0f, 0.01f) << "the lower half of 110 .. 130";
            EXPECT_NEAR(c.command.uv[0].y * 64.0f, 8.0f, 0.01f) << "the lower half of rows 0 .. 16";
        } else if (At(c.command, 110, 110)) {
            ++whole;
        }
    }
    EXPECT_EQ(grey, 1);
    EXPECT_EQ(whole, 1);
    Script("btn.Greyed = 1 btn.Greened = 1");
    grey = 0, whole = 0;
    for (const test::FrameCommand& c : OfKind(Frame(), GUICommandKind::TexturedQuad)) {
        if (c.command.grey)
            ++grey;
        else if (At(c.command, 110, 110))
            ++whole;
    }
    // The greened quad also carries the grey flag, so each full fraction adds one to this count.
    EXPECT_EQ(grey, 2);
    EXPECT_EQ(whole, 0) << "both fractions full: no whole face";
}

TEST_F(GUIButtonTest, NoInteriorAlphaHidesTheFaceButKeepsTheCaption) {
    MakeButton();
    // Only the fourth component, alpha, is 0; the caption has its own colour and must still be
    // drawn.
    Script("btn.InteriorColor = {1, 1, 1, 0}");
    const auto frame = Frame();
    for (const test::FrameCommand& c : OfKind(frame, GUICommandKind::TexturedQuad))
        EXPECT_FALSE(At(c.command, 110, 110));
    const auto texts = OfKind(frame, GUICommandKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Go");
}

TEST_F(GUIButtonTest, TheCaptionIsPlacedByItsAlignmentAndShadowed) {
    MakeButton();
    const int32_t width = font->GetTextWidth("Go"), height = font->GetTextHeight("Go");
    // The division is done on integers, so an odd remainder drops half a pixel: a height of 15
    // would give 225 / 2 = 112.
    const float y = static_cast<float>((110 + 130 - height) / 2);
    const struct {
        int alignment;
        float x;
    } cases[] = {{0, 110.0f}, {2, static_cast<float>((110 + 170 - width) / 2)}, {1, 170.0f}, {7, 170.0f}};
    for (const auto& c : cases) {
        Script("btn.ShadowText = false");
        ControlOf<GUIButton>("btn")->textAlignment = c.alignment;
        auto texts = OfKind(Frame(), GUICommandKind::Text);
        ASSERT_EQ(texts.size(), 1u) << c.alignment;
        EXPECT_TRUE(At(texts[0].command, c.x, y)) << c.alignment;
    }
    Script("btn.ShadowText = true");
    const auto texts = OfKind(Frame(), GUICommandKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    // The loop ends with alignment 7, so the caption's corner is at 170 and its shadow's at 171.
    EXPECT_TRUE(At(texts[0].command, 171.0f, y + 1)) << "the shadow is drawn first, one pixel down and right";
    EXPECT_EQ(texts[0].spans[0].colour.red, 0.0f) << "a white caption gets a black shadow";
}

// Stands in for the source of unit values: it answers from a table the test fills and logs each
// request as link:script, so a test can check both the values and who was asked for them.
class TiedValues : public GUIGeneric_Syncronizer {
public:
    float Synchronize(int32_t link, const std::string& script) override {
        asked.push_back(std::to_string(link) + ":" + script);
        // Indexing the map adds a missing script with the value 0, so an unlisted name reads as 0
        // and does not fail.
        return values[script];
    }
    std::map<std::string, float> values;
    std::vector<std::string> asked;
};

TEST_F(GUIButtonTest, TiedFractionsAreRefreshedEachStepFromTheLinkedUnit) {
    MakeButton();
    // The 0.75 set by hand is there to be overwritten by the tied value, 0.25, at the next sync.
    Script("btn.UnitLinkedTo = 1002 btn.GreyedPropertyTiedTo = 'Cooldown' btn.Greyed = 0.75");
    TiedValues tied;
    tied.values = {{"Cooldown", 0.25f}, {"Progress", 0.5f}};
    test::NoPortraits portraits;
    Gui().SyncWindows(State(), tied, portraits);
    EXPECT_FLOAT_EQ(Button().greyed, 0.25f);
    // A single request shows that Greened, not yet tied, is not looked up.
    EXPECT_EQ(tied.asked, std::vector<std::string>{"1002:Cooldown"});
    Script("btn.GreenedPropertyTiedTo = 'Progress'");
    Gui().SyncWindows(State(), tied, portraits);
    EXPECT_FLOAT_EQ(Button().greened, 0.5f);
}

TEST_F(GUIButtonTest, TheCloseButtonSitsInTheTitleBandAndClosesItsWindow) {
    // This window has the same place and size as w but DepthPos 2. Its right edge is at 100 + 400
    // = 500, which puts the close button's left edge at 483.
    Script(
        "closes = 0 c = GUIManager:CreateWindow(100, 100, 0, 0, 2, 400, 300, {''}, 1, 1, 1, 1, 1, 1, 1, 1, "
        "true, true, 't', 0, 0, 0, 0, font, nil, nil, nil, nil, function() closes = closes + 1 end)");
    // 17 pixels in from the right edge, 17 above the top: (483, 83) to (493, 93).
    const auto quads = OfKind(Frame(), GUICommandKind::TexturedQuad);
    bool found = false;
    for (const test::FrameCommand& c : quads)
        found = found || (At(c.command, 483, 83) && c.command.filtering);
    EXPECT_TRUE(found);
    // One pixel left of the button, at a height within it, so this checks the exact edge.
    Click(482, 88);
    Script("valid = GUIManager:IsValidWindow(c)");
    EXPECT_TRUE(Global("valid").IsTrue()) << "a click beside the button";
    // The button's centre; the window must be gone when the click returns, with no update in
    // between.
    Click(488, 88);
    Script("valid = GUIManager:IsValidWindow(c)");
    EXPECT_FALSE(Global("valid").IsTrue());
    EXPECT_EQ(Number("closes"), 1.0f);
}

} // namespace
