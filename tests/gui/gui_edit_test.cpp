// The single-line edit: typing, selection, the key filter, InputLocked, the clipboard (UTF-8, masking,
// an unavailable clipboard, a huge paste), the mouse, scrolling, blinking, drawing, its script members
// and the messages for a destroyed edit.
#include "gui/gui_edit.h"
#include "gui/gui_edit_text.h"
#include "gui/key_names.h"
#include "control_fixture.h"
#include "win32_standin.h"

#include <string>
#include <vector>

namespace {

// Key and the key lists take int32_t. Casting once here lets these codes stand in braced lists,
// where a narrowing conversion would not compile.
constexpr int32_t Cut = static_cast<int32_t>(KeyCodeCut);
constexpr int32_t Copy = static_cast<int32_t>(KeyCodeCopy);
constexpr int32_t Paste = static_cast<int32_t>(KeyCodePaste);

// Each test starts with a focused edit whose text begins 4 pixels inside its corner, at (114, 144)
// on screen. Tests set text, caret and anchor directly through Select, then send keys, clicks or
// script and compare the result. Caret and anchor are positions counted in code points; the text
// between them is the selection, and equal positions mean that nothing is selected.
class GUIEditTest : public test::GUIControlsFixture {
protected:
    void SetUp() override {
        GUIControlsFixture::SetUp();
        win32::ResetClipboard();
        // Globals must exist before a script assigns them, so this comes before the first Script
        // call.
        Declare({"e", "names", "gotFocus", "lostFocus"});
        // At (10, 40) in the window: (110, 140) on screen, 200 wide.
        Script("names = '' e = w:CreateEdit(10, 40, 0, 0, 1, 200, 0, 0, 0, 1, 0.5, 0.5, 0.5, 1, 'xyz', "
               "1, 0.5, 0.25, 1, font)");
        // One pixel inside the corner; the click gives the edit the focus, without which the keys
        // sent by the tests would not reach it.
        Click(111, 141);
    }
    void TearDown() override {
        // Has to come before the base TearDown, which destroys the interface that owns this
        // manager.
        Gui().shiftDown = false;
        win32::ResetClipboard();
        GUIControlsFixture::TearDown();
    }
    GUIEdit& Edit() { return *ControlOf<GUIEdit>("e"); }
    void Keys(const std::vector<int32_t>& keys) {
        for (const int32_t key : keys)
            Key(key);
    }
    // The caret may lie on either side of the anchor: in "hello", caret 4 with anchor 1 selects
    // "ell", just as caret 1 with anchor 4 does. The text is set first because both positions
    // refer to it.
    void Select(const std::string& text, int32_t caret, int32_t anchor) {
        Edit().SetText(text);
        Edit().SetCaret(caret);
        Edit().SetAnchor(anchor);
    }
    // The commands this edit queued in one frame (the window draws nothing of its own colour).
    std::vector<test::FrameCommand> EditFrame() { return Frame(); }
};

TEST_F(GUIEditTest, KeysEditAtTheCaretAndReplaceTheSelection) {
    const int32_t Back = GUIKeyBack, Del = GUIKeyDelete, Left = GUIKeyLeft, Right = GUIKeyRight;
    // Positions are code points, not bytes. In the three-character text with the Cyrillic letter,
    // caret 2 stands after that letter although it is byte 3, and BACK removes both of its bytes.
    // Those literals are split because a b directly after a hex escape would be read as another
    // hex digit.
    const struct {
        const char* name;
        const char* text;
        int32_t caret, anchor;
        std::vector<int32_t> keys;
        bool shift;
        const char* expected;
        int32_t expectedCaret, expectedAnchor;
    } cases[] = {
        {"typing inserts at the caret", "xyz", 1, 1, {'a'}, false, "xayz", 2, 2},
        {"typing replaces the selection", "hello", 4, 1, {'X'}, false, "hXo", 2, 2},
        {"BACK removes exactly the selection", "hello", 1, 4, {Back}, false, "ho", 1, 1},
        {"DELETE removes exactly the selection", "hello", 4, 1, {Del}, false, "ho", 1, 1},
        {"BACK at the start does nothing", "ab", 0, 0, {Back}, false, "ab", 0, 0},
        {"DELETE at the end does nothing", "ab", 2, 2, {Del}, false, "ab", 2, 2},
        {"BACK removes the code point before the caret",
         "a\xD0\x96"
         "b",
         2,
         2,
         {Back},
         false,
         "ab",
         1,
         1},
        {"DELETE removes the code point at the caret",
         "a\xD0\x96"
         "b",
         1,
         1,
         {Del},
         false,
         "ab",
         1,
         1},
        {"arrows move the caret and the anchor follows",
         "abc",
         1,
         1,
         {Right, Right, Right, Left},
         false,
         "abc",
         2,
         2},
        {"with Shift the anchor stays", "abc", 1, 1, {Right, Right}, true, "abc", 3, 1},
        {"Cyrillic letters are typed as UTF-8", "", 0, 0, {0x416, 0x44F}, false, "\xD0\x96\xD1\x8F", 2, 2},
        {"other keys do nothing", "ab", 1, 1, {GUIKeyUp, GUIKeyEnter, 0x10070}, false, "ab", 1, 1},
    };
    for (const auto& c : cases) {
        Select(c.text, c.caret, c.anchor);
        // Shift is held only while the keys are sent. With it, two RIGHT keys from position 1 move
        // the caret to 3 and leave the anchor at 1; without it the anchor would follow.
        Gui().shiftDown = c.shift;
        Keys(c.keys);
        Gui().shiftDown = false;
        EXPECT_EQ(Edit().Text(), c.expected) << c.name;
        EXPECT_EQ(Edit().Caret(), c.expectedCaret) << c.name;
        EXPECT_EQ(Edit().Anchor(), c.expectedAnchor) << c.name;
    }
}

TEST_F(GUIEditTest, InputLockedLeavesOnlyMovingAndCopying) {
    Script("e.InputLocked = true e.OnKeyPressed = function(c, n) names = names .. n .. ',' end");
    win32::SetClipboardText("clip");
    Select("xyz", 2, 0);
    // The six keys that would change the text are dropped before the handler, so only three names
    // are logged. COPY takes "xy", positions 0 to 2, and LEFT followed by RIGHT brings the caret
    // back to 2.
    Keys({Copy, GUIKeyDelete, GUIKeyBack, Cut, Paste, 'a', 0x416, GUIKeyLeft, GUIKeyRight});
    EXPECT_EQ(Text("names"), "COPY,LEFT,RIGHT,");
    EXPECT_EQ(win32::ClipboardText(), "xy");
    EXPECT_EQ(Edit().Text(), "xyz");
    EXPECT_EQ(Edit().Caret(), 2);
}

TEST_F(GUIEditTest, OnKeyPressedSwallowsKeysTypedAndPasted) {
    // Returning true swallows the key. The name passed is the same for both cases of a letter, so
    // this filter stops 'a' as well as 'A'.
    Script("e.OnKeyPressed = function(c, n) names = names .. n .. ',' return n == 'A' end");
    Select("xyz", 3, 3);
    // Only 'b' gets through, giving "xyzb" with the caret at 4; LEFT then puts it at 3, where the
    // paste below goes in.
    Keys({'a', 'A', 'b', GUIKeyLeft});
    EXPECT_EQ(Edit().Text(), "xyzb");
    EXPECT_EQ(Text("names"), "A,A,B,LEFT,");
    // The filter drops the first two letters and three code points remain. They go in before the
    // last b, and the caret moves from 3 to 6.
    win32::SetClipboardText("aAbB\xD0\x96");
    Key(Paste);
    EXPECT_EQ(Edit().Text(), "xyzbB\xD0\x96"
                             "b")
        << "the filter runs per pasted code point";
    EXPECT_EQ(Edit().Caret(), 6);
}

TEST_F(GUIEditTest, AFailingKeyHandlerLetsTheKeyThrough) {
    Script("e.OnKeyPressed = function(c, n) return c.NoSuchMember end");
    Select("xyz", 3, 3);
    // An error in the handler counts as not swallowing: 'q' is added, BACK removes it, and 'r' is
    // added after "xyz". The error is still reported.
    Keys({'q', GUIKeyBack, 'r'});
    EXPECT_EQ(Edit().Text(), "xyzr");
    EXPECT_NE(LastError().find("NoSuchMember"), std::string::npos) << LastError();
}

TEST_F(GUIEditTest, PasteInsertsTheClipboardsCodePoints) {
    // The caret ends after the pasted code points, whatever their size in bytes: the three
    // characters in the UTF-8 case take seven bytes and move it from 3 to 6. A byte that is not
    // valid UTF-8 becomes one replacement character and counts as one position.
    const struct {
        const char* name;
        const char* text;
        int32_t caret, anchor;
        std::string clipboard;
        const char* expected;
        int32_t expectedCaret;
    } cases[] = {
        {"at the caret", "xyz", 1, 1, "abc", "xabcyz", 4},
        {"over the selection", "xyz", 0, 2, "Q", "Qz", 1},
        {"UTF-8 stays whole", "xyz", 3, 3, "\xD0\x96\xD1\x8F\xE2\x82\xAC", "xyz\xD0\x96\xD1\x8F\xE2\x82\xAC",
         6},
        {"malformed bytes become replacement characters", "", 0, 0,
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         3},
        {"an empty clipboard text only clears the selection", "xyz", 1, 2, "", "xz", 1},
    };
    for (const auto& c : cases) {
        Select(c.text, c.caret, c.anchor);
        win32::SetClipboardText(c.clipboard);
        Key(Paste);
        EXPECT_EQ(Edit().Text(), c.expected) << c.name;
        EXPECT_EQ(Edit().Caret(), c.expectedCaret) << c.name;
        // Anchor and caret meet after a paste, so nothing stays selected and the next key typed
        // does not replace the pasted text.
        EXPECT_EQ(Edit().Anchor(), c.expectedCaret) << c.name;
    }
}

TEST_F(GUIEditTest, CopyAndCutPlaceTheSelectionAsUtf8) {
    // Positions 1 to 4 cover three code points but four bytes, since the Cyrillic letter takes
    // two.
    Select("h\xD0\x96llo", 4, 1);
    Key(Copy);
    EXPECT_EQ(win32::ClipboardText(), "\xD0\x96ll");
    // A marker text: if it is still there afterwards, the copy did not touch the clipboard.
    win32::SetClipboardText("keep");
    Select("hello", 1, 1);
    Key(Copy);
    EXPECT_EQ(win32::ClipboardText(), "keep") << "nothing selected, nothing copied";
    Select("hello", 1, 4);
    Key(Cut);
    EXPECT_EQ(win32::ClipboardText(), "ell");
    EXPECT_EQ(Edit().Text(), "ho");

    // Masked: shown as one star per code point, never copied; CUT still deletes.
    Script("e.Masked = true");
    win32::SetClipboardText("keep");
    Select("a\xD0\x96"
           "bc",
           1, 3);
    Key(Copy);
    Key(Cut);
    EXPECT_EQ(win32::ClipboardText(), "keep");
    EXPECT_EQ(Edit().Text(), "ac");
    // Two characters are left after the cut, so two stars are drawn.
    const auto texts = OfKind(EditFrame(), GUICommandKind::Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "**");
}

TEST_F(GUIEditTest, AnUnavailableClipboardChangesNothing) {
    win32::SetClipboardText("abc");
    win32::SetClipboardAvailable(false);
    // The y is selected on purpose. A paste that cannot read the clipboard must leave the
    // selection alone, whereas pasting an empty text removes it.
    Select("xyz", 1, 2);
    Key(Paste);
    Key(Copy);
    EXPECT_EQ(Edit().Text(), "xyz");
    EXPECT_EQ(win32::ClipboardText(), "abc");
    win32::SetClipboardAvailable(true);

    // A block that cannot be had: the clipboard is emptied and closed with nothing on it.
    win32::SetGlobalAllocLimit(1);
    // The y is still selected, so this copy does try to place text. The clipboard is emptied
    // before the block is obtained, so the old "abc" is lost when that fails.
    Key(Copy);
    EXPECT_EQ(win32::ClipboardText(), "");
    // With no text on the clipboard the paste again leaves the selection in place.
    Key(Paste);
    EXPECT_EQ(Edit().Text(), "xyz");
    ASSERT_TRUE(OpenClipboard(nullptr)) << "the clipboard was closed again";
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(GUIEditTest, ATenMegabytePasteGoesInWhole) {
    std::string big;
    // Each round adds 8 bytes but 7 code points, so the text ends at exactly 10,485,760 bytes and
    // 9,175,040 code points. The checks below therefore keep length and caret apart from the size
    // in bytes.
    while (big.size() < 10u << 20)
        big += "word \xD0\x96 ";
    win32::SetClipboardText(big);
    Select("<>", 1, 1);
    Key(Paste);
    const int32_t pasted = static_cast<int32_t>(stx::utf8_length(big));
    // The two extra characters are the brackets around the paste; the caret stands after the first
    // bracket and the pasted text, before the closing one.
    EXPECT_EQ(Edit().Length(), pasted + 2);
    EXPECT_EQ(Edit().Caret(), pasted + 1);
    EXPECT_EQ(Edit().Text().size(), big.size() + 2);
    EXPECT_GT(Edit().FirstVisible(), pasted - 100) << "the view follows the caret";
}

TEST_F(GUIEditTest, ScriptTextIsRepairedUtf8AndMembersConvertValues) {
    // The height comes from the font: one line with 4 pixels above and below.
    EXPECT_EQ(Edit().height, font->lineHeight + 8);
    // The doubled backslashes leave the escapes for Lua, which makes the bytes 255 and 195. The
    // first can never occur in UTF-8, and the second needs a continuation byte but is followed by
    // b. Each becomes one replacement character, so the length is 4.
    Script("e.Text = 'a\\255\\195b' a = e.Text b = e.Carrot");
    EXPECT_EQ(Text("a"), "a\xEF\xBF\xBD\xEF\xBF\xBD"
                         "b");
    EXPECT_EQ(Edit().Length(), 4);
    EXPECT_EQ(Number("b"), 0.0f);
    // The number becomes the text "12.5", four characters long. A caret of -1 means the end, a
    // value that is not a number gives 0, and 99 is limited to the length.
    Script("e.Text = 12.5 a = e.Text e.Carrot = -1 b = e.Carrot e.Carrot = 'x' c = e.Carrot "
           "e.Carrot = 99 x = e.Carrot");
    EXPECT_EQ(Text("a"), "12.5");
    EXPECT_EQ(Number("b"), 4.0f);
    EXPECT_EQ(Number("c"), 0.0f);
    EXPECT_EQ(Number("x"), 4.0f);
    // A table assigned to Text gives an empty text rather than an error. The two flags follow
    // Lua's truth rule: 1 is true and nil is false.
    Script("e.Text = {} a = e.Text e.Masked = 1 b = e.Masked e.InputLocked = nil c = e.InputLocked");
    EXPECT_EQ(Text("a"), "");
    EXPECT_TRUE(Global("b").IsTrue());
    EXPECT_FALSE(Global("c").IsTrue());

    // AppendText adds the text as it is, markup included, and moves neither caret nor view.
    Script("e.Text = 'ab' e.Carrot = 1 e:AppendText(\"<span color='ff0000'>r</span>\") a = e.Text "
           "b = e.Carrot");
    EXPECT_EQ(Text("a"), "ab<span color='ff0000'>r</span>");
    EXPECT_EQ(Number("b"), 1.0f);
    EXPECT_FALSE(Run("e:AppendText(1, 2)"));
    // Unlike assigning Text, appending a table is an error.
    EXPECT_FALSE(Run("e:AppendText({})"));
}

TEST_F(GUIEditTest, CreateEditChecksItsArguments) {
    // Nineteen arguments; the font is the twentieth. The calls below leave it out, put a number in
    // its place, add one argument too many, and finally pass it correctly.
    const std::string args = "1, 2, 0, 0, 1, 100, 0, 0, 0, 1, 1, 1, 1, 1, 'text', 1, 1, 1, 1";
    EXPECT_FALSE(Run("a = w:CreateEdit(" + args + ")"));
    EXPECT_FALSE(Run("a = w:CreateEdit(" + args + ", 5)"));
    EXPECT_NE(LastError().find("GUIFont"), std::string::npos) << LastError();
    EXPECT_FALSE(Run("a = w:CreateEdit(" + args + ", font, 1)"));
    ASSERT_TRUE(Run("a = w:CreateEdit(" + args + ", font)")) << LastError();
    EXPECT_NE(ControlOf<GUIEdit>("a"), nullptr);
}

TEST_F(GUIEditTest, ADestroyedEditSaysSo) {
    // The method is fetched while the edit lives, so that calling it later takes the other path to
    // an error: reading a member and calling a saved method report different messages.
    Script("b = e.AppendText e:Close()");
    Gui().ProcessClosedWindows(State());
    EXPECT_FALSE(Run("a = e.Text"));
    EXPECT_NE(LastError().find("Attempt to access Edit that no longer exists"), std::string::npos);
    EXPECT_FALSE(Run("b(e, 'x')"));
    EXPECT_NE(LastError().find("Attempt to access already destroyed GUIEdit"), std::string::npos);
}

TEST_F(GUIEditTest, ClicksPlaceTheCaretAndShiftOrDraggingSelects) {
    Select("xyz", 0, 0);
    // The left edge of the z, measured from the start of the text. A click one pixel to its right
    // lands in the near part of the letter, so the caret goes before it, to position 2.
    const int32_t zLeft = font->GetCaretPosition("xyz", 0, 2).x;
    Click(114 + zLeft + 1, 145);
    EXPECT_EQ(Edit().Caret(), 2);
    EXPECT_EQ(Edit().Anchor(), 2);
    Gui().shiftDown = true;
    Click(114, 145);
    EXPECT_EQ(Edit().Caret(), 0);
    EXPECT_EQ(Edit().Anchor(), 2) << "Shift with a press extends the selection";
    Gui().shiftDown = false;

    // Event positions are relative to the edit, so x = -1 lies just outside it. The press is
    // ignored; had it been accepted without Shift, it would have moved the anchor, which is still
    // 2 at the end.
    GUIMouseEvent outside;
    outside.CurX = -1;
    outside.CurY = 3;
    Edit().OnMouseClick(State(), outside);
    EXPECT_EQ(Edit().Caret(), 0);

    GUIMouseMoveEvent drag;
    // Inside the 200 pixel wide edit but well past its three letters.
    drag.CurX = 190;
    drag.CurY = 5;
    Edit().OnMouseDrag(State(), drag);
    EXPECT_EQ(Edit().Caret(), 3) << "past the text the drag reaches its end";
    EXPECT_EQ(Edit().Anchor(), 2);
}

TEST_F(GUIEditTest, TheViewScrollsToKeepTheCaretInSight) {
    Select("", 0, 0);
    for (int i = 0; i < 60; ++i)
        Key('m');
    const int32_t first = Edit().FirstVisible();
    EXPECT_GT(first, 0);
    // The part from the first visible character to the end must fit the inner width, 200 less 4 on
    // each side, with 20 pixels of tolerance.
    EXPECT_LE(font->GetPrefixWidth(Edit().Text().substr(static_cast<size_t>(first)), 60 - first), 192 + 20);
    // With the caret on the first visible character, each LEFT passes the edge and scrolls the
    // view by exactly one.
    Edit().SetCaret(first);
    Key(GUIKeyLeft);
    EXPECT_EQ(Edit().FirstVisible(), first - 1);
    Key(GUIKeyLeft);
    EXPECT_EQ(Edit().FirstVisible(), first - 2);
}

TEST_F(GUIEditTest, DrawsBoxCaretTextAndInvertedSelection) {
    Select("xyz", 2, 1);
    auto commands = EditFrame();
    // Matches a quad by its exact colour and by the width of its top edge in pixels. It captures
    // commands by reference, so after a new frame is stored there the same lambda searches that
    // one.
    auto hasQuad = [&](const GUIColor& c, float width) {
        for (const auto& q : OfKind(commands, GUICommandKind::ColoredQuad))
            if (q.command.colour.x == c.r && q.command.colour.y == c.g && q.command.colour.z == c.b &&
                std::abs(PixelX(q.command.corners[1]) - PixelX(q.command.corners[0]) - width) < 0.01f)
                return true;
        return false;
    };
    EXPECT_TRUE(hasQuad({0, 0, 0, 1}, 200)) << "the background";
    EXPECT_TRUE(hasQuad({1, 0.5f, 0.25f, 1}, 1)) << "the caret";
    const float selectionWidth =
        static_cast<float>(font->GetCaretPosition("xyz", 0, 2).x - font->GetCaretPosition("xyz", 0, 1).x);
    EXPECT_TRUE(hasQuad({0, 0, 0.25f, 1}, selectionWidth)) << "the selection";
    const auto texts = OfKind(commands, GUICommandKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "xyz");
    EXPECT_TRUE(At(texts[0].command, 114, 144));
    EXPECT_EQ(texts[1].text, "y") << "the selected text again, drawn over it";
    ASSERT_FALSE(texts[1].spans.empty());
    EXPECT_FLOAT_EQ(texts[1].spans[0].colour.red, 0.0f);
    // The selected text is drawn in the inverted text colour: red 1 - 1 = 0 and blue 1 - 0.25 =
    // 0.75.
    EXPECT_FLOAT_EQ(texts[1].spans[0].colour.blue, 0.75f);

    // The caret blinks: hidden in the second half of each two seconds, shown again by a key.
    Gui().Update(State(), 1.5f);
    EXPECT_FALSE([&] {
        commands = EditFrame();
        return hasQuad({1, 0.5f, 0.25f, 1}, 1);
    }());
    // No time passes between this key and the next frame, so it is the key itself that brings the
    // caret back.
    Key(GUIKeyRight);
    commands = EditFrame();
    EXPECT_TRUE(hasQuad({1, 0.5f, 0.25f, 1}, 1));
}

TEST_F(GUIEditTest, FocusChangesRaiseTheirEvents) {
    Script(
        "e.OnGotFocus = function(c) gotFocus = c == e end e.OnLostFocus = function(c) lostFocus = true end");
    // A second edit, 40 pixels below the first. Clicking it takes the focus from e, and clicking e
    // again returns it. The handlers were set after SetUp's click, so only these clicks can raise
    // them.
    Script("a = w:CreateEdit(10, 80, 0, 0, 1, 100, 0, 0, 0, 1, 1, 1, 1, 1, '', 1, 1, 1, 1, font)");
    Click(115, 185);
    EXPECT_TRUE(Global("lostFocus").IsTrue());
    Click(115, 145);
    EXPECT_TRUE(Global("gotFocus").IsTrue());
}

} // namespace
