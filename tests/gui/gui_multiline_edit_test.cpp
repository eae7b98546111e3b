// The multi-line edit: wrapping and line feeds (with the forced break that keeps every character on a
// line), incremental layout against a fresh one, caret lines and the arrows, ENTER, the clipboard,
// AppendText, ScrollView, Height, the scroll bar's clicks, named-span links, drawing, and bad input.
#include "gui/gui_edit_text.h"
#include "gui/gui_multiline_edit.h"
#include "gui/key_names.h"
#include "control_fixture.h"
#include "win32_standin.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<int32_t, int32_t>>;

class GUIMultilineEditTest : public test::GUIControlsFixture {
protected:
    void SetUp() override {
        GUIControlsFixture::SetUp();
        win32::ResetClipboard();
        Declare({"m", "names", "spans", "fresh"});
        step = font->lineHeight + 1;
        Make("m", 200, "");
    }
    // A failed ASSERT leaves a test early, so a held Shift or a changed clipboard is undone here
    // and not left to the tests.
    void TearDown() override {
        Gui().shiftDown = false;
        win32::ResetClipboard();
        GUIControlsFixture::TearDown();
    }
    // A control at (10, y) in the window, (110, 100 + y) on screen, showing four lines; it replaces the
    // one the global held.
    void Make(const char* name, int32_t width, const std::string& text, int32_t y = 40) {
        // The old control is closed and the close processed before the global is overwritten;
        // afterwards the script could no longer reach it by that name.
        if (ControlOf<GUIMultilineEdit>(name)) {
            Script(std::string(name) + ":Close()");
            Gui().ProcessClosedWindows(State());
        }
        // The text goes between single quotes in Lua source, so callers escape quotes and write a
        // line feed as "\\n", which Lua turns into the character.
        Script(std::string(name) + " = w:CreateMultilineEdit(10, " + std::to_string(y) + ", 0, 0, 1, " +
               std::to_string(width) + ", 4, 0, 0, 0, 1, 0.5, 0.5, 0.5, 1, 1, 1, 1, 1, '" + text +
               "', 1, 0.5, 0.25, 1, font)");
    }
    GUIMultilineEdit& Edit(const char* name = "m") { return *ControlOf<GUIMultilineEdit>(name); }
    // The width whose wrap width (width - 24) the text's advances just fill.
    int32_t WidthFitting(const std::string& text) const {
        int32_t sum = 0;
        // The cast keeps bytes from 0x80 up from becoming negative glyph codes.
        for (const char c : text)
            sum += font->GetGlyph(static_cast<unsigned char>(c)).Advance();
        return sum + 24;
    }
    static Lines LinesOf(const GUIMultilineEdit& edit) {
        Lines lines;
        for (const GUIEditLine& line : edit.Lines())
            lines.emplace_back(line.start, line.end);
        return lines;
    }
    // One pixel inside the corner of the control at (110, 140). Tests that depend on the caret
    // place it themselves afterwards.
    void Focus() { Click(111, 141); }

    int32_t step = 0;
};

TEST_F(GUIMultilineEditTest, LinesWrapAtSpacesAndLineFeedsAndAlwaysTakeACharacter) {
    // In "aaa bbb ccc" the space at index 7 breaks the line, giving 0-7 and 8-11. In
    // "ab\ncd\n\nef" the line feeds are at 2, 5 and 6, so the third line is the empty 6-6. A width
    // of 10 is less than the 24 pixels taken off for wrapping, yet each line still gets one
    // character, even the space.
    const struct {
        const char* name;
        std::string text;
        int32_t width;
        Lines lines;
    } cases[] = {
        {"wraps at the last space that fits", "aaa bbb ccc", WidthFitting("aaa bbb"), {{0, 7}, {8, 11}}},
        {"a line feed starts a line, two give an empty one",
         "ab\\ncd\\n\\nef",
         200,
         {{0, 2}, {3, 5}, {6, 6}, {7, 9}}},
        {"a text ending with a line feed gets no empty line", "ab\\n", 200, {{0, 2}}},
        {"a word longer than the line breaks before the overflowing character",
         "abcdefgh",
         WidthFitting("abc"),
         {{0, 3}, {3, 6}, {6, 8}}},
        {"a control narrower than one glyph shows one character a line",
         "ab c",
         10,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"an empty text has one empty line", "", 200, {{0, 0}}},
    };
    for (const auto& c : cases) {
        Make("m", c.width, c.text);
        EXPECT_EQ(LinesOf(Edit()), c.lines) << c.name;
    }
    Make("m", WidthFitting("aaa bbb"), "aaa bbb ccc");
    const auto texts = OfKind(Frame(), GUICommandKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "aaa bbb") << "the space that broke the line is drawn on neither line";
    EXPECT_EQ(texts[1].text, "ccc");
    EXPECT_TRUE(At(texts[1].command, 114, static_cast<float>(144 + step)));
}

// Makes random edits in one control and after each gives the whole text to a second one of the
// same width. Both must have the same lines, so an edit that leaves a stale line behind shows up
// at once, with its round and text.
TEST_F(GUIMultilineEditTest, EditingLaysOutTheLinesAsAFreshLayoutWould) {
    // Room for only six letters makes lines wrap often, so edits keep moving breaks.
    const int32_t width = WidthFitting("aaaaaa");
    Make("m", width, "");
    // Placed lower in the window so that the click in Focus lands on "m" and the keys go there.
    Make("fresh", width, "", 200);
    Focus();
    // The fixed seed repeats the same edits on each run, so a failing round can be reproduced.
    std::mt19937 random(74);
    // The space is listed twice to make breaks more frequent; 0x416 takes two bytes in UTF-8, so
    // character and byte positions drift apart.
    const int32_t typed[] = {'a', 'b', ' ', ' ', 'w', 0x416, GUIKeyEnter};
    for (int round = 0; round < 400; ++round) {
        GUIMultilineEdit& edit = Edit();
        // The + 1 lets the caret also land behind the last character.
        edit.SetCaret(static_cast<int32_t>(random() % static_cast<uint32_t>(edit.Length() + 1)));
        const uint32_t action = random() % 10;
        // Of ten values, seven type a character, one is BACK, one is DELETE and one pastes.
        if (action < 7)
            Key(typed[random() % std::size(typed)]);
        else if (action < 9)
            Key(action == 7 ? GUIKeyBack : GUIKeyDelete);
        else
            Key(static_cast<int32_t>(KeyCodePaste));
        // Alternates between a text with a space and one with a line feed. It is set after the
        // key, so it serves pastes from the next round on.
        if (round % 50 == 0) win32::SetClipboardText(round % 100 ? "xy z" : "q\nr ");
        Edit("fresh").SetText(edit.Text());
        ASSERT_EQ(LinesOf(edit), LinesOf(Edit("fresh")))
            << "round " << round << " text '" << edit.Text() << "'";
        // The caret's line is compared with a fresh lookup, since it too must follow when the
        // lines before it change.
        ASSERT_EQ(edit.CaretLine(), edit.LineOf(edit.Caret()));
    }
}

TEST_F(GUIMultilineEditTest, ArrowsMoveBetweenLines) {
    Make("m", 200, "abc\\ndef\\nghi");
    Focus();
    const struct {
        const char* name;
        int32_t caret;
        int32_t key;
        bool shift;
        int32_t expectedCaret, expectedLine, expectedAnchor;
    } cases[] = {
        {"UP keeps the column", 5, GUIKeyUp, false, 1, 0, 1},
        {"DOWN keeps the column", 5, GUIKeyDown, false, 9, 2, 9},
        {"UP from the first line keeps the caret", 2, GUIKeyUp, false, 2, 0, 2},
        {"DOWN from the last line keeps the caret", 10, GUIKeyDown, false, 10, 2, 10},
        {"UP with Shift keeps the anchor", 5, GUIKeyUp, true, 1, 0, 5},
        {"RIGHT at a line's end steps over the line feed to the next start", 3, GUIKeyRight, false, 4, 1, 4},
        {"LEFT from a line's start goes to the previous end", 4, GUIKeyLeft, false, 3, 0, 3},
        {"LEFT inside a line", 6, GUIKeyLeft, false, 5, 1, 5},
        {"RIGHT on the last line's end stays at the end", 11, GUIKeyRight, false, 11, 2, 11},
        {"LEFT at 0 stays", 0, GUIKeyLeft, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Caret and anchor start together, so the expected anchor shows whether the move carried
        // it along (no Shift) or left it behind (Shift).
        Edit().SetCaret(c.caret);
        Edit().SetAnchor(c.caret);
        Gui().shiftDown = c.shift;
        Key(c.key);
        Gui().shiftDown = false;
        EXPECT_EQ(Edit().Caret(), c.expectedCaret) << c.name;
        EXPECT_EQ(Edit().CaretLine(), c.expectedLine) << c.name;
        EXPECT_EQ(Edit().Anchor(), c.expectedAnchor) << c.name;
    }
}

TEST_F(GUIMultilineEditTest, EnterInsertsALineFeedAndTheCaretStartsTheNewLine) {
    Make("m", 200, "abcd");
    Focus();
    Script("names = '' m.OnKeyPressed = function(c, n) names = names .. n .. ',' end");
    Edit().SetCaret(2);
    Edit().SetAnchor(2);
    Key(GUIKeyEnter);
    Key('x');
    EXPECT_EQ(Edit().Text(), "ab\nxcd");
    EXPECT_EQ(Text("names"), "ENTER,X,") << "the line feed itself has no name";
    EXPECT_EQ(Edit().Caret(), 4);
    EXPECT_EQ(Edit().CaretLine(), 1);
    // Locking stops both inserting and deleting, so the text stays as it was.
    Script("m.InputLocked = true");
    Key(GUIKeyEnter);
    Key(GUIKeyBack);
    EXPECT_EQ(Edit().Text(), "ab\nxcd");
}

TEST_F(GUIMultilineEditTest, ClipboardKeysWorkAcrossLines) {
    Make("m", 200, "xy");
    Focus();
    Edit().SetCaret(1);
    Edit().SetAnchor(1);
    // Four bytes but three characters, since the last two bytes encode one. The caret therefore
    // goes from 1 to 4.
    win32::SetClipboardText("a\n\xD0\x96");
    Key(static_cast<int32_t>(KeyCodePaste));
    EXPECT_EQ(Edit().Text(), "xa\n\xD0\x96y");
    EXPECT_EQ(Edit().Caret(), 4);
    EXPECT_EQ(Edit().CaretLine(), 1);
    Gui().shiftDown = true;
    // Shift keeps the anchor at 4 while the caret returns to 1, which selects exactly what was
    // pasted, line feed included.
    for (int i = 0; i < 3; ++i)
        Key(GUIKeyLeft);
    Gui().shiftDown = false;
    EXPECT_EQ(Edit().Caret(), 1);
    Key(static_cast<int32_t>(KeyCodeCut));
    EXPECT_EQ(win32::ClipboardText(), "a\n\xD0\x96");
    EXPECT_EQ(Edit().Text(), "xy");
    EXPECT_EQ(LinesOf(Edit()), (Lines{{0, 2}}));

    // With the clipboard unavailable, pasting must leave the text alone.
    win32::SetClipboardAvailable(false);
    Key(static_cast<int32_t>(KeyCodePaste));
    EXPECT_EQ(Edit().Text(), "xy");
}

TEST_F(GUIMultilineEditTest, ScrollViewHeightAndAppendText) {
    Make("m", 200, "1\\n2\\n3\\n4\\n5\\n6\\n7\\n8\\n9\\n10");
    ASSERT_EQ(Edit().Lines().size(), 10u);
    // The fraction is taken of all ten lines and then held to 0 through 10 - 4 = 6: 0.5 gives 5,
    // while 1 would give 10 and is held to 6.
    const struct {
        float fraction;
        int32_t top;
    } cases[] = {{1.0f, 6}, {0.5f, 5}, {-1.0f, 0}, {0.0f, 0}, {100.0f, 6}};
    for (const auto& c : cases) {
        Script("m:ScrollView(" + std::to_string(c.fraction) + ")");
        EXPECT_EQ(Edit().TopLine(), c.top) << c.fraction;
    }
    EXPECT_FALSE(Run("m:ScrollView('x')"));
    EXPECT_FALSE(Run("m:ScrollView()"));

    // The appended text starts with a line feed and becomes an eleventh line, so the lowest view
    // now starts at 11 - 4 = 7.
    Script("m:ScrollView(0) m:AppendText('\\n<span color=\\'ff0000\\'>more</span> text')");
    EXPECT_EQ(Edit().Lines().size(), 11u);
    EXPECT_EQ(Edit().TopLine(), 0) << "appending keeps the view";
    EXPECT_EQ(Edit().Caret(), 0);
    Script("m:ScrollView(1)");
    EXPECT_EQ(Edit().TopLine(), 7);
    std::vector<std::string> shown;
    test::FrameCommand last;
    for (const auto& text : OfKind(Frame(), GUICommandKind::Text)) {
        shown.push_back(text.text);
        if (text.text == "more text") last = text;
    }
    // Sorted so that the check does not depend on the order of the draw commands; as text, "10"
    // comes before "8".
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"10", "8", "9", "more text"}));
    ASSERT_EQ(last.spans.size(), 2u) << "the appended colours, counted from the line's start";
    EXPECT_EQ(last.spans[0].index, 0);
    EXPECT_FLOAT_EQ(last.spans[0].colour.green, 0.0f);
    // The second span begins right after the four letters of "more", where the red ends.
    EXPECT_EQ(last.spans[1].index, 4);

    // Even a height of 0 leaves one line, step + 8 pixels high.
    Script("m.Height = 0 a = m.Height");
    EXPECT_EQ(Number("a"), static_cast<float>(step + 8));
    EXPECT_EQ(Edit().VisibleLines(), 1);
    // The 5 pixels too many are not enough for a fourth line and are dropped.
    Script("m.Height = " + std::to_string(3 * step + 8 + 5) + " a = m.Height");
    EXPECT_EQ(Edit().VisibleLines(), 3);
    EXPECT_EQ(Number("a"), static_cast<float>(3 * step + 8));
}

TEST_F(GUIMultilineEditTest, NamedSpansAreLinksAndTheScrollBarTakesItsColumn) {
    Make("m", 200, "go <span name=\\'link\\'>here</span> now");
    Script("spans = '' m.OnSpanClick = function(c, t, name) spans = spans .. name .. t.Type .. ',' end");
    const std::string text = "go here now";
    // The text starts 4 pixels inside the control at 110. Callers add one pixel to land just
    // inside the character, which puts the caret in front of it.
    auto xOf = [&](int32_t index) { return 114 + font->GetCaretPosition(text, 0, index).x; };
    // Without its tags the text is "go here now" and "here" covers indices 3 to 6. Index 7, the
    // space behind it, still counts as the link. A click on the link calls the handler twice, with
    // Type 0 and then 3.
    const struct {
        const char* name;
        int32_t index;
        const char* spans;
    } cases[] = {{"inside the span", 4, "link0,link3,"},
                 {"one character past its end", 7, "link0,link3,"},
                 {"after it", 9, ""},
                 {"before it", 1, ""}};
    for (const auto& c : cases) {
        Script("spans = ''");
        Click(xOf(c.index) + 1, 145);
        EXPECT_EQ(Text("spans"), c.spans) << c.name;
        EXPECT_EQ(Edit().Caret(), c.index) << c.name;
    }

    // With fewer lines than rows no bar is drawn, yet its arrows' rows take the clicks.
    const int32_t caret = Edit().Caret();
    // Near the top and bottom of the right-hand column. A click that fell through to the text
    // would move the caret.
    Click(110 + 200 - 8, 142);
    Click(110 + 200 - 8, 140 + Edit().height - 3);
    EXPECT_EQ(Edit().Caret(), caret);
}

TEST_F(GUIMultilineEditTest, DrawsTheSelectionLineByLine) {
    Make("m", 200, "abc\\ndef\\nghi");
    Focus();
    Edit().SetCaret(9);
    Edit().SetAnchor(9);
    Gui().shiftDown = true;
    for (int i = 0; i < 8; ++i)
        Key(GUIKeyLeft);
    Gui().shiftDown = false;
    ASSERT_EQ(Edit().Caret(), 1);
    const auto commands = Frame();
    std::vector<std::string> inverted;
    for (const auto& t : OfKind(commands, GUICommandKind::Text))
        if (!t.spans.empty() && t.spans[0].colour.red == 0.0f && t.spans[0].colour.blue == 0.75f)
            inverted.push_back(t.text);
    EXPECT_EQ(inverted, (std::vector<std::string>{"bc", "def", "g"}));
    int selectionQuads = 0;
    for (const auto& q : OfKind(commands, GUICommandKind::ColoredQuad))
        if (q.command.colour.z == 0.25f && q.command.colour.x == 0.0f) ++selectionQuads;
    // One backing for each line the selection touches.
    EXPECT_EQ(selectionQuads, 3);
}

TEST_F(GUIMultilineEditTest, BadInputStaysSafe) {
    Make("m", 200, "a\\255\\195b");
    // Each byte that forms no valid character becomes U+FFFD, and the 'b' behind the broken lead
    // byte survives, so the length is 4. The literal is split because 'b' would otherwise be read
    // as another hex digit.
    EXPECT_EQ(Edit().Text(), "a\xEF\xBF\xBD\xEF\xBF\xBD"
                             "b");
    EXPECT_EQ(Edit().Length(), 4);

    std::string big;
    // Each round adds 13 bytes that make 12 characters, so reaching 10 MiB takes 806,597 lines.
    while (big.size() < 10u << 20)
        big += "chat line \xD0\x96\n";
    win32::SetClipboardText(big);
    Focus();
    Key(static_cast<int32_t>(KeyCodePaste));
    EXPECT_EQ(Edit().Length(), 4 + static_cast<int32_t>(stx::utf8_length(big)));
    // One line more than there are line feeds: the last one is followed by the old text behind the
    // caret.
    EXPECT_EQ(Edit().Lines().size(), std::count(big.begin(), big.end(), '\n') + 1u);

    // The handler fails on an unknown member, and the key must still be inserted. Width 3 is below
    // the 24 pixels taken off for wrapping, so each character gets its own line.
    Script("m.Width = 3 m.Text = 'abc' m.OnKeyPressed = function(c) return c.NoSuchMember end");
    EXPECT_EQ(LinesOf(Edit()), (Lines{{0, 1}, {1, 2}, {2, 3}}));
    Key('x');
    EXPECT_EQ(Edit().Text(), "xabc");

    // These are 24 arguments, one short of the full call; the second attempt adds a number where
    // the font belongs.
    const std::string args = "1, 2, 0, 0, 1, 100, 4, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 'text', 1, 1, 1, 1";
    EXPECT_FALSE(Run("a = w:CreateMultilineEdit(" + args + ")"));
    EXPECT_FALSE(Run("a = w:CreateMultilineEdit(" + args + ", 7)"));
    EXPECT_NE(LastError().find("GUIFont"), std::string::npos) << LastError();
    // The method is fetched before the close, so calling it afterwards tests its own check and not
    // the one on reading a member.
    Script("b = m.ScrollView m:Close()");
    Gui().ProcessClosedWindows(State());
    EXPECT_FALSE(Run("a = m.Text"));
    EXPECT_NE(LastError().find("Attempt to access MultilineEdit that no longer exists"), std::string::npos);
    EXPECT_FALSE(Run("b(m, 1)"));
    EXPECT_NE(LastError().find("Attempt to access already destroyed GUIMultilineEdit"), std::string::npos);
}

} // namespace
