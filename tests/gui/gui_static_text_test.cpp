// Static text: creation checks, span colours and later colour changes, wrapped lines and height, the
// drop shadow's colour rule, and destroyed labels.
#include "control_fixture.h"
#include "gui/gui_static_text.h"

namespace {

// Creates labels through the window's script function and checks what scripts read back and what
// the label queues for drawing. MakeLabel stores the new label in the script global a, and Label
// looks up the C++ control behind that same global, so a label has to be made before Label is
// used. Queued commands pass through Texts, which keeps only the text draws, so the tests can
// index them directly. Layout is redone when the text is set, which is why the tests set Text
// again after changing the colour or the wrapping.
class GUIStaticTextTest : public test::ControlFixture {
protected:
    // A label at (5, 6), DepthPos 0, 50 pixels wide; its depth in the window is 11, its text at 12.
    bool MakeLabel(const std::string& text, const std::string& colour = "1, 0, 0, 1") {
        // Both strings are pasted into the script as source, so text must bring its own quotes and
        // colour must be four comma-separated numbers. Together with the font that makes the
        // twelve arguments the function wants.
        return Run("a = w:CreateStaticText(5, 6, 0, 0, 0, 50, " + text + ", " + colour + ", font)");
    }
    GUIStaticText& Label() { return *ControlOf<GUIStaticText>("a"); }
    int32_t LineStep() {
        EXPECT_TRUE(Run("x = font:GetTextHeight()"));
        // One line advances by the font's text height plus one pixel.
        return static_cast<int32_t>(Number("x")) + 1;
    }
    // Keeps the queue order, which the shadow test relies on when it takes the first text as the
    // shadow.
    static std::vector<GUIRenderCommand> Texts(const std::vector<GUIRenderCommand>& commands) {
        std::vector<GUIRenderCommand> texts;
        for (const GUIRenderCommand& c : commands)
            if (c.kind == GUICommandKind::Text) texts.push_back(c);
        return texts;
    }
};

// Each row breaks one thing: the first leaves out the font, so the count is reported, and the
// others give one argument a wrong type and expect its position, counted from 1.
TEST_F(GUIStaticTextTest, CreateStaticTextChecksItsArgumentsInOrder) {
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"5, 6, 0, 0, 0, 50, 'x', 1, 0, 0, 1", "Incorrect number of paramters wanted 12 got 11"},
        {"5, 6, 0, 0, 0, 'wide', 'x', 1, 0, 0, 1, font", "Paramter 6 incorrect type wanted Number"},
        {"5, 6, 0, 0, 0, 50, {}, 1, 0, 0, 1, font", "Paramter 7 incorrect type wanted String"},
        {"5, 6, 0, 0, 0, 50, 'x', 1, 0, 0, true, font", "Paramter 11 incorrect type wanted Number"},
        {"5, 6, 0, 0, 0, 50, 'x', 1, 0, 0, 1, 5", "Paramter 12 incorrect type wanted GUIFont"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run("a = w:CreateStaticText(" + c.arguments + ")")) << c.arguments;
        EXPECT_TRUE(LastErrorIs(c.error)) << c.error;
    }
    // A rejected call must not leave a half-made control in the window.
    EXPECT_EQ(window->ControlCount(), 1u) << "only the body";
    // Called with a dot, the function gets no window as self. The extra leading 5 lands in that
    // place, and the twelve arguments after it are well formed, so only self can be at fault.
    EXPECT_FALSE(Run("a = w.CreateStaticText(5, 5, 6, 0, 0, 0, 50, 'x', 1, 0, 0, 1, font)"));
    EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted GUIWindow"));
}

TEST_F(GUIStaticTextTest, SpansKeepTheirColourAndPlainTextTakesTheLabelsColour) {
    // The doubled backslashes leave \' in the script, which keeps the markup's quotes inside the
    // script string.
    ASSERT_TRUE(MakeLabel("'a<span color=\\'00ff00\\'>b</span>c'")) << LastError();
    ASSERT_TRUE(Run("b = a.Text")) << LastError();
    EXPECT_EQ(Text("b"), "abc");
    Label().wrap = false;
    std::vector<GUIRenderCommand> texts = Texts(Queued());
    ASSERT_EQ(texts.size(), 1u);
    // A span's index is the display position where its colour begins: a at 0 in the label's red, b
    // at 1 in green, and c at 2 back in red.
    const std::vector<GFontSpan> spans = Spans(texts[0]);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].index, 0);
    EXPECT_EQ(spans[0].colour.red, 1.0f);
    EXPECT_EQ(spans[1].index, 1);
    EXPECT_EQ(spans[1].colour.green, 1.0f);
    EXPECT_EQ(spans[2].index, 2);
    EXPECT_EQ(spans[2].colour.red, 1.0f);
    EXPECT_EQ(texts[0].z, GUIDepthToZ(12));

    // A new colour changes only the alpha until the text is set again, then every trace of the old
    // spans is gone.
    ASSERT_TRUE(Run("a.Color = {0, 0, 1, 0.5}")) << LastError();
    texts = Texts(Queued());
    EXPECT_EQ(texts[0].alpha, 0.5f);
    EXPECT_EQ(Spans(texts[0])[0].colour.red, 1.0f);
    // Setting the text rebuilds the spans from the current colour, so the three old ones become a
    // single blue one.
    ASSERT_TRUE(Run("a.Text = 'plain'"));
    texts = Texts(Queued());
    ASSERT_EQ(Spans(texts[0]).size(), 1u);
    EXPECT_EQ(Spans(texts[0])[0].colour.blue, 1.0f);
    EXPECT_EQ(Spans(texts[0])[0].colour.red, 0.0f);
    // Other values become text as members convert them.
    ASSERT_TRUE(Run("a.Text = 1/3 b = a.Text a.Text = {} c = a.Text"));
    // 1/3 is kept with five digits, and a table becomes an empty text.
    EXPECT_EQ(Text("b"), "0.33333");
    EXPECT_EQ(Text("c"), "");
    EXPECT_TRUE(Texts(Queued()).empty()) << "an empty text draws nothing";
}

TEST_F(GUIStaticTextTest, WrappedLinesFollowLineFeedsAndNeverSplitAWord) {
    const int32_t step = LineStep();
    ASSERT_TRUE(MakeLabel("'ab\\ncd'")) << LastError();
    // Lines are pairs of start and end, with the end excluded. In "ab\ncd" the line feed is
    // character 2 and belongs to neither line, hence 0 to 2 and 3 to 5.
    EXPECT_EQ(Label().Lines(), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {3, 5}}));
    EXPECT_EQ(Label().height, 2 * step);
    std::vector<GUIRenderCommand> texts = Texts(Queued());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].first, 3);
    EXPECT_EQ(texts[1].count, 2);
    // The label's y is 6, so the second line starts one step below that.
    EXPECT_FLOAT_EQ(PixelY(texts[1].corners[0].y), static_cast<float>(6 + step));

    const std::string word(40, 'm');
    ASSERT_TRUE(Run("a.Text = '" + word + " ok'"));
    EXPECT_EQ(Label().Lines(), (std::vector<std::pair<int32_t, int32_t>>{{0, 40}, {40, 43}}))
        << "the long word makes a line wider than the label; the space starts the next line";
    // Confirms that the word really is wider than the label's 50 pixels; otherwise the unsplit
    // line above would prove nothing.
    ASSERT_TRUE(Run("x = font:GetTextWidth('" + word + "')"));
    EXPECT_GT(Number("x"), 50.0f);

    ASSERT_TRUE(Run("a.Text = ''"));
    EXPECT_EQ(Label().height, step) << "an empty text is one line high";
    // Turning Wrap off changes nothing until the text is set again.
    ASSERT_TRUE(Run("a.Text = 'ab\\ncd' a.Wrap = false b = a.Wrap"));
    EXPECT_EQ(Label().Lines().size(), 2u);
    // Set with Wrap off, the text gets no line table, and the height is not recalculated.
    ASSERT_TRUE(Run("a.Text = 'ab\\ncd'"));
    EXPECT_TRUE(Label().Lines().empty());
    EXPECT_EQ(Label().height, 2 * step) << "the height stays at the last wrapped layout";
    texts = Texts(Queued());
    ASSERT_EQ(texts.size(), 1u);
    // The count covers both words and the line feed between them.
    EXPECT_EQ(texts[0].count, 5) << "unwrapped, the font breaks the lines itself";
}

TEST_F(GUIStaticTextTest, TheShadowIsWhiteBehindDarkTextAndBlackBehindLight) {
    // The shadow is white when red + green + blue / 3 is below 0.5. The second row gives 0.2 + 0.1
    // + 0.1 = 0.4, so white; the last gives exactly 0.5, so black.
    const struct {
        const char* colour;
        float shadow;
    } cases[] = {
        {"0.3, 0.1, 0.6, 0.75", 0.0f}, // 0.3 + 0.1 + 0.2 is not below 0.5
        {"0.2, 0.1, 0.3, 0.75", 1.0f},
        {"0, 0, 1, 0.75", 1.0f}, // only blue is divided by 3
        {"0.5, 0, 0, 0.75", 0.0f},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(MakeLabel("'ab\\ncd'", c.colour)) << LastError();
        ASSERT_TRUE(Run("a.ShadowText = true"));
        for (const bool wrap : {true, false}) {
            // Wrap has to be changed before the text is set, because the layout is made then.
            Label().wrap = wrap;
            ASSERT_TRUE(Run("a.Text = 'ab\\ncd'"));
            std::vector<GUIRenderCommand> texts = Texts(Queued());
            // Wrapped, the two lines each draw a shadow and a text, which makes four; unwrapped,
            // one of each is enough.
            ASSERT_EQ(texts.size(), wrap ? 4u : 2u) << c.colour;
            const GUIRenderCommand& shadow = texts[0];
            // The shadow sits one depth below the text's 12, so it is drawn behind it, and it
            // takes its alpha from the label's colour.
            EXPECT_EQ(shadow.z, GUIDepthToZ(11)) << c.colour;
            EXPECT_EQ(shadow.alpha, 0.75f);
            EXPECT_EQ(Spans(shadow).size(), 1u);
            EXPECT_EQ(Spans(shadow)[0].colour.red, c.shadow) << c.colour;
            EXPECT_EQ(Spans(shadow)[0].colour.blue, c.shadow) << c.colour;
            // The shadow is shifted by one pixel each way from the label's (5, 6).
            EXPECT_FLOAT_EQ(PixelX(shadow.corners[0].x), 6.0f);
            EXPECT_FLOAT_EQ(PixelY(shadow.corners[0].y), 7.0f);
        }
        // Removes the label so that its texts are not counted in the next case.
        ASSERT_TRUE(Close("a"));
    }
}

TEST_F(GUIStaticTextTest, ADestroyedLabelRaisesOnEveryMember) {
    ASSERT_TRUE(MakeLabel("'x'"));
    // The script variable a outlives the control, so later access has to raise an error instead of
    // reaching a control that is gone.
    ASSERT_TRUE(Close("a"));
    EXPECT_FALSE(Run("b = a.Text"));
    EXPECT_TRUE(LastErrorIs("Attempt to access StaticText that no longer exists"));
    EXPECT_FALSE(Run("a.Wrap = true"));
    EXPECT_TRUE(LastErrorIs("Attempt to access StaticText that no longer exists"));
    // A live label is needed here, so that the error comes from the unknown member name and not
    // from the destroyed control.
    ASSERT_TRUE(MakeLabel("'x'"));
    EXPECT_FALSE(Run("b = a.Colour"));
    EXPECT_TRUE(LastErrorIs("GUIStaticText has no member named \"Colour\""));
}

} // namespace
