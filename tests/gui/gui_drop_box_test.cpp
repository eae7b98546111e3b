// The drop box: its drop-down's size and scroll bar when it opens, which clicks open and close it,
// its placement under the box, its forwarded list methods, and a script closing the drop-down or the
// box while they are in use.
#include "gui/gui_drop_box.h"
#include "gui/gui_list.h"
#include "control_fixture.h"

namespace {

// Each test starts with one empty drop box in the fixture's window and drives it with script and
// with mouse events at screen positions. Box() and DropDown() look the controls up again on each
// call through the script global drop, so they follow whichever box that global holds now.
// DropDown() dereferences what the box returns, so it may be called only while the drop-down
// exists.
class GUIDropBoxTest : public test::GUIControlsFixture {
protected:
    void SetUp() override {
        GUIControlsFixture::SetUp();
        // Read after the base SetUp, which must have provided the font; the expected heights and
        // row positions are computed from it.
        line = font->lineHeight;
        MakeBox();
    }
    // At (10, 200) in the window: (110, 300) on screen, 150 wide, one line + 8 high.
    void MakeBox() {
        // Reassigns the global drop and sets events back to 0, so a test may call this again for a
        // fresh box. The handler counts its calls and keeps its argument in list. It is set before
        // any entry is added, so an event raised while filling would be counted too.
        Script("events = 0 drop = w:CreateDropBox(10, 200, 0, 0, 1, 150, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, "
               "1, 1, 1, 1, font) drop.OnSelectionChanged = function(l) events = events + 1 list = l end");
    }
    GUIDropBox& Box() { return *ControlOf<GUIDropBox>("drop"); }
    GUIList& DropDown() { return *Box().DropDown(); }
    void Fill(int count) {
        for (int i = 0; i < count; ++i)
            Script("drop:AddEntry('choice " + std::to_string(i) + "')");
    }
    // Hits the box 10 pixels right of and 5 below its corner. It takes a press and a release,
    // since a left press alone does not open the drop-down.
    void Open() { Click(120, 305); }
    // A row of the open drop-down on screen.
    int RowY(int row) const { return 300 + line + 8 + 4 + row * (line + 1) + line / 2; }

    int line = 0;
};

// The drop-down is placed in window coordinates, directly under the box: 200 plus the box height.
// Move(5, 7, 0) adds to the position, so x becomes 10 + 5 = 15 and the box's y becomes 207. The
// drop-down is checked after one Update.
TEST_F(GUIDropBoxTest, TheBoxIsOneLineHighAndItsDropDownHiddenBelowIt) {
    EXPECT_EQ(Box().height, line + 8);
    ASSERT_NE(Box().DropDown(), nullptr);
    EXPECT_FALSE(DropDown().visible);
    EXPECT_EQ(DropDown().y, 200 + line + 8);
    EXPECT_EQ(DropDown().depth, 90);
    EXPECT_EQ(DropDown().visibleLines, 4);
    Script("drop:Move(5, 7, 0)");
    Gui().Update(State(), 0.0f);
    EXPECT_EQ(DropDown().x, 15);
    EXPECT_EQ(DropDown().y, 207 + line + 8);
}

TEST_F(GUIDropBoxTest, OpeningShowsAtMostHeightInLinesRows) {
    // Entries are added first and setUp runs after them, so a changed HeightInLines affects the
    // opening but not the earlier decision about the scroll bar.
    const struct {
        const char* name;
        int entries;
        const char* setUp;
        int lines;
    } cases[] = {
        {"empty", 0, "", 0},
        {"ten entries", 10, "", 4},
        {"three entries", 3, "", 3},
        {"no lines", 3, "drop.HeightInLines = 0", 0},
        {"negative lines", 3, "drop.HeightInLines = -2", 0},
    };
    for (const auto& c : cases) {
        // The previous box has the same place on screen, so it is closed and an Update run before
        // the next one is made; the click in Open() is then meant for the new box alone.
        Script("drop:Close()");
        Gui().Update(State(), 0.0f);
        MakeBox();
        Fill(c.entries);
        Script(c.setUp);
        Open();
        EXPECT_TRUE(DropDown().visible) << c.name;
        EXPECT_TRUE(DropDown().focused) << c.name;
        EXPECT_EQ(DropDown().visibleLines, c.lines) << c.name;
        // Each row takes line + 1 pixels, plus 8 for the two borders. With a line of 16, three
        // rows give 17 * 3 + 8 = 59, and no rows leave 8.
        EXPECT_EQ(DropDown().height, (line + 1) * c.lines + 8) << c.name;
        // Whether the bar shows was decided when the entries were added, against four lines then.
        EXPECT_EQ(DropDown().ScrollBarShown(), c.entries > 4) << c.name;
    }
}

TEST_F(GUIDropBoxTest, TheScrollBarIsDecidedWhenEntriesChangeNotWhenItOpens) {
    Fill(2);
    Open();
    EXPECT_EQ(DropDown().visibleLines, 2);
    // Choosing a row closes the drop-down but leaves it two lines high. The third entry is then
    // added against two lines, which turns the bar on, and it stays on although reopening makes
    // room for all three.
    Click(130, RowY(1));
    EXPECT_FALSE(DropDown().visible);
    Fill(1);
    Open();
    EXPECT_EQ(DropDown().visibleLines, 3);
    EXPECT_TRUE(DropDown().ScrollBarShown());
}

TEST_F(GUIDropBoxTest, ChoosingARowSelectsItClosesTheDropDownAndShowsItInTheBox) {
    Fill(3);
    // Collects the text of the whole frame. A closed box gives one string; with three entries open
    // it gives four, the box's own and one for each row.
    auto boxTexts = [&] {
        std::vector<std::string> texts;
        for (const test::FrameCommand& c : OfKind(Frame(), GUICommandKind::Text))
            texts.push_back(c.text);
        return texts;
    };
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"choice 0"}) << "the first entry shows at once";
    Open();
    EXPECT_EQ(boxTexts().size(), 4u);
    // The press alone makes the choice and returns the focus to the box. The release that follows
    // must not choose or open anything, so events is read after it.
    Press(GUILeftDown, 130, RowY(2));
    EXPECT_FALSE(DropDown().visible);
    EXPECT_TRUE(Box().focused);
    Press(GUILeftUp, 130, RowY(2));
    EXPECT_EQ(Number("events"), 1.0f);
    // Item counts from 1, so the row with index 2 is Item[3]. The handler received the same list
    // value that drop.Item returns.
    Script("text = drop.SelectedEntry a = (list == drop.Item) b = drop.Item[3]");
    EXPECT_EQ(Text("text"), "choice 2");
    EXPECT_EQ(Text("b"), "choice 2");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"choice 2"});
}

TEST_F(GUIDropBoxTest, EnterAndLosingTheFocusCloseTheDropDown) {
    Fill(3);
    Open();
    // This key moves the selection from the first entry to the second, index 1, and leaves the
    // drop-down open for the next key to close.
    Key(0x10028);
    EXPECT_EQ(DropDown().selected, 1);
    Key(13);
    EXPECT_FALSE(DropDown().visible);
    EXPECT_TRUE(Box().focused);
    Open();
    Click(400, 380);
    EXPECT_FALSE(DropDown().visible) << "a click elsewhere in the window takes the focus away";
}

TEST_F(GUIDropBoxTest, ButtonsOpenAsTheRulesSay) {
    Fill(3);
    Press(GUIRightDown, 120, 305);
    EXPECT_TRUE(DropDown().visible) << "a right press opens at once";
    Press(GUIRightUp, 120, 305);
    // Closes the drop-down that the right press opened, so the left press below starts from a
    // closed box.
    Key(13);
    Press(GUILeftDown, 120, 305);
    EXPECT_TRUE(Box().ArrowPressed());
    EXPECT_FALSE(DropDown().visible);
    Press(GUILeftUp, 500, 500);
    EXPECT_FALSE(Box().ArrowPressed());
    EXPECT_FALSE(DropDown().visible) << "a release outside opens nothing";
    Script("drop.Enabled = false");
    Open();
    EXPECT_FALSE(DropDown().visible);
    // The arrow's quad starts 15 pixels inside the right edge: 110 + 150 - 15 = 245.
    for (const test::FrameCommand& c : OfKind(Frame(), GUICommandKind::TexturedQuad))
        EXPECT_FALSE(At(c.command, 245.0f, 300.0f)) << "a disabled box shows no arrow";
    Script("drop.Enabled = true");
    // Finding the arrow at the same position once the box is enabled shows that the search above
    // looked in the right place.
    bool arrow = false;
    for (const test::FrameCommand& c : OfKind(Frame(), GUICommandKind::TexturedQuad))
        arrow = arrow || At(c.command, 245.0f, 300.0f);
    EXPECT_TRUE(arrow);
}

TEST_F(GUIDropBoxTest, MembersForwardToTheDropDown) {
    // Sorting puts a before b, and the selection is then on a. Scrolling by -1 goes from b back to
    // a, RemoveEntry(1) removes that first entry, and 2.9 lines are cut to 2.
    Script("drop:AddEntry('b', 2) drop:AddEntry('a', 1) drop:Sort() text, data = drop:GetSelectedEntry() "
           "drop.SelectedEntry = 'b' a = drop.SelectedEntry drop:SimulateScroll(-1) b = drop.SelectedEntry "
           "drop:RemoveEntry(1) count = drop.Item.last drop.HeightInLines = 2.9 n = drop.HeightInLines "
           "drop.SelectedEntry = 5 x = drop.SelectedEntry");
    EXPECT_EQ(Text("text"), "a");
    EXPECT_EQ(Number("data"), 1.0f);
    EXPECT_EQ(Text("a"), "b");
    EXPECT_EQ(Text("b"), "a");
    EXPECT_EQ(Number("events"), 1.0f);
    EXPECT_EQ(Number("count"), 1.0f);
    EXPECT_EQ(Number("n"), 2.0f);
    EXPECT_EQ(Text("x"), "b") << "no entry reads 5, so the selection stays on the first entry";
    EXPECT_FALSE(Run("drop:Clear()"));
    EXPECT_FALSE(Run("a = drop.SelectedEntryIndex"));
    EXPECT_TRUE(LastErrorIs("GUIDropBox has no member named \"SelectedEntryIndex\""));
    // The handler can be assigned, as MakeBox does, but not read back.
    EXPECT_FALSE(Run("a = drop.OnSelectionChanged"));
    EXPECT_FALSE(Run("drop:AddEntry(1)"));
    EXPECT_TRUE(LastErrorIs("Paramter 1 incorrect type wanted String"));
    EXPECT_FALSE(Run("drop.Sort(w)"));
    EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted GUIDropBox"));
}

// A script that closes the drop-down from its own OnSelectionChanged: the choice finishes, the box
// then has no drop-down and its methods and clicks do nothing, and the window's teardown destroys
// every control once.
TEST_F(GUIDropBoxTest, ABoxWhoseDropDownWasClosedDoesNothingWithIt) {
    Fill(3);
    // The two OnClose handlers add 1 and 10, so a final total of 11 means that each ran exactly
    // once.
    Script("closes = 0 drop.OnSelectionChanged = function(l) list = l "
           "l.OnClose = function() closes = closes + 1 end l:Close() end "
           "drop.OnClose = function() closes = closes + 10 end");
    Open();
    Press(GUILeftDown, 130, RowY(1));
    Press(GUILeftUp, 130, RowY(1));
    Script("valid = GUIManager:IsValidControl(list)");
    EXPECT_FALSE(Global("valid").IsTrue());
    EXPECT_EQ(Box().DropDown(), nullptr);
    // Clicks, keys and these script calls must get by without a drop-down; reading the selection
    // gives an empty string. Indexing drop.Item further down raises an error instead.
    Open();
    Key(0x10028);
    Script("drop:AddEntry('more') text, data = drop:GetSelectedEntry() a = drop.SelectedEntry");
    EXPECT_EQ(Text("a"), "");
    EXPECT_EQ(OfKind(Frame(), GUICommandKind::Text).size(), 0u);
    EXPECT_FALSE(Run("text = drop.Item[1]"));
    EXPECT_TRUE(LastErrorIs("Attempt to access List that no longer exists"));
    // Taken before the window closes, while TheWindow() can still be used.
    const size_t controls = TheWindow().ControlCount();
    Script("w:Close()");
    Gui().Update(State(), 0.0f);
    EXPECT_EQ(Number("closes"), 11.0f);
    EXPECT_GT(controls, 0u);
}

TEST_F(GUIDropBoxTest, ClosingTheBoxTakesItsDropDownWithItOnce) {
    Fill(3);
    Script("n = drop.Sort drop.OnSelectionChanged = function(l) drop:Close() end");
    // Kept now because the box can no longer be asked for it after its handler has closed it.
    const uint32_t dropDownId = Box().DropDownId();
    Open();
    Click(130, RowY(2));
    EXPECT_EQ(Gui().FindControl(dropDownId), nullptr);
    Script("valid = GUIManager:IsValidControl(drop)");
    EXPECT_FALSE(Global("valid").IsTrue());
    EXPECT_FALSE(Run("text = drop.SelectedEntry"));
    EXPECT_TRUE(LastErrorIs("Attempt to access DropBox that no longer exists"));
    // Sort was fetched while the box lived. Calling it now reports a different message from
    // reading a member of the closed box.
    EXPECT_FALSE(Run("n(drop)"));
    EXPECT_TRUE(LastErrorIs("Attempt to access already destroyed GUIDropBox"));
    // Both are gone and the window holds just its body.
    EXPECT_EQ(TheWindow().ControlCount(), 1u);
}

TEST_F(GUIDropBoxTest, CreateDropBoxChecksItsArguments) {
    // The number of arguments is checked before their types: 22 numbers fail on the count, while
    // 23 numbers get as far as the last one, which must be a font.
    EXPECT_FALSE(
        Run("data = w:CreateDropBox(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
            "20, 21, 22)"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 23 got 22"));
    EXPECT_FALSE(
        Run("data = w:CreateDropBox(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
            "20, 21, 22, 23)"));
    EXPECT_TRUE(LastErrorIs("Paramter 23 incorrect type wanted GUIFont"));
}

} // namespace
