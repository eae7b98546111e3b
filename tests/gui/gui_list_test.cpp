// The list box: entries and their counting, sorting, selection events from clicks, drags, keys and
// SimulateScroll, the scroll bar and its ranges, HeightInLines, file search, drawing, huge lists,
// invalid UTF-8, and the messages for destroyed lists.
#include "gui/gui_list.h"
#include "control_fixture.h"
#include "raster/raster_state.h"

#include <filesystem>

namespace {

// Gives each test a window with one list box in the script global "list". The tests drive it
// through Lua and through mouse and key input at screen positions, then read Lua globals or the
// control itself. The handler set in SetUp counts selection events in "events", which lets a test
// tell a silent change of selection from one that raised the event.
class GUIListTest : public test::GUIControlsFixture {
protected:
    void SetUp() override {
        // Has to come first: the font read on the next line and the window w used by the script
        // must exist by then.
        GUIControlsFixture::SetUp();
        step = font->lineHeight + 1;
        // At (10, 40) in the window: (110, 140) on screen, 200 wide, fitted to four rows.
        Script("events = 0 list = w:CreateList(10, 40, 0, 0, 1, 200, " + std::to_string(4 * step + 3) +
               ", 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, font) "
               "list.OnSelectionChanged = function(l) events = events + 1 end");
    }
    // Looks the control up through the global on each call and dereferences it unchecked, so it
    // may be used only while the list is alive.
    GUIList& List() { return *ControlOf<GUIList>("list"); }
    // Numbering restarts at 0 on each call, so Fill(3) followed by Fill(1) leaves two entries
    // named "entry 0". The number is also stored as the entry's data.
    void Fill(int count) {
        for (int i = 0; i < count; ++i)
            Script("list:AddEntry('entry " + std::to_string(i) + "', " + std::to_string(i) + ")");
    }
    // The screen point in the middle of row `row`'s text.
    int RowX() const { return 130; }
    // Rows are counted from the first visible line, not from the first entry. The text area starts
    // 4 pixels below the list's top at 140; with a step of 16, row 2 gives 140 + 4 + 32 + 8 = 184.
    int RowY(int row) const { return 140 + 4 + row * step + step / 2; }

    int step = 0;
};

// The height passed in SetUp, 4 * step + 3, is not kept: it becomes four whole rows plus 8 pixels.
TEST_F(GUIListTest, CreationFitsTheHeightToWholeRows) {
    EXPECT_EQ(List().visibleLines, 4);
    EXPECT_EQ(List().height, 4 * step + 8);
    // Zero, a negative number and a string all end as one line, so the list never shrinks below
    // step + 8 pixels here.
    Script("list.HeightInLines = 0 a = list.HeightInLines b = list.Height list.HeightInLines = -3 "
           "c = list.HeightInLines list.HeightInLines = 'x' x = list.HeightInLines");
    EXPECT_EQ(Number("a"), 1.0f);
    EXPECT_EQ(Number("b"), static_cast<float>(step + 8));
    EXPECT_EQ(Number("c"), 1.0f);
    EXPECT_EQ(Number("x"), 1.0f);
}

TEST_F(GUIListTest, EntriesCountFromOneAndTheSelectionFromZero) {
    Script("text, data = list:GetSelectedEntry()");
    EXPECT_EQ(Text("text"), "");
    EXPECT_TRUE(Global("data").IsNil());
    Fill(3);
    // Index 0, an index past the end and an unknown key all read as nil instead of raising an
    // error. "last" is the count, 3, and so also the highest valid index.
    Script("text, data = list:GetSelectedEntry() a = list.SelectedEntryIndex b = list.Entry[1] "
           "c = list.Entry[0] count = list.Entry.last x = list.Entry[4] y = list.Entry.other");
    EXPECT_EQ(Text("text"), "entry 0");
    EXPECT_EQ(Number("data"), 0.0f);
    EXPECT_EQ(Number("events"), 0.0f) << "the first entry counts as selected without an event";
    EXPECT_EQ(Number("a"), 0.0f);
    EXPECT_EQ(Text("b"), "entry 0");
    EXPECT_TRUE(Global("c").IsNil());
    EXPECT_EQ(Number("count"), 3.0f);
    EXPECT_TRUE(Global("x").IsNil());
    EXPECT_TRUE(Global("y").IsNil());
    // Removing 0 or 4 from three entries does nothing. Removing 1 drops "entry 0", so selection
    // index 0 now names "entry 1" and "entry 2" sits at index 1. Assigning a text that no entry
    // has leaves the index at 1.
    Script(
        "list:RemoveEntry(0) list:RemoveEntry(4) a = list.Entry.last list:RemoveEntry(1) b = list.Entry[1] "
        "c = list.SelectedEntry list.SelectedEntry = 'entry 2' x = list.SelectedEntryIndex "
        "list.SelectedEntry = 'none' y = list.SelectedEntryIndex");
    EXPECT_EQ(Number("a"), 3.0f);
    EXPECT_EQ(Text("b"), "entry 1");
    EXPECT_EQ(Text("c"), "entry 1") << "the selection is an index and stays where it was";
    EXPECT_EQ(Number("x"), 1.0f);
    EXPECT_EQ(Number("y"), 1.0f);
    // Neither removing entries nor assigning SelectedEntry from a script raises the event.
    EXPECT_EQ(Number("events"), 0.0f);
    Script("list:Clear() a = list.Entry.last b = list.SelectedEntryIndex");
    EXPECT_EQ(Number("a"), 0.0f);
    EXPECT_FALSE(List().ScrollBarShown());
}

TEST_F(GUIListTest, SortingComparesBytes) {
    Script("list:AddEntry('b') list:AddEntry('B', 'bee') list:AddEntry('a') list:AddEntry('10') "
           "list:AddEntry('9') list:AddEntry('\\255x') list:AddEntry('') list:Sort()");
    // Bytes compare as unsigned values: the empty text comes first, "10" precedes "9" because '1'
    // is below '9', capitals precede small letters, and 0xFF comes last. A signed comparison would
    // put "\xFFx" before "10".
    const std::vector<std::string> sorted = {"", "10", "9", "B", "a", "b", "\xFFx"};
    // An ASSERT, because the loop below indexes the entries and must not run past a shorter list.
    ASSERT_EQ(List().Count(), 7);
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(List().Entries()[i].text, sorted[i]) << i;
    Script("list.SelectedEntry = 'B' text, data = list:GetSelectedEntry()");
    EXPECT_EQ(Text("data"), "bee") << "data moves with its entry";
}

// The running event count is checked after each step, which shows whether the press or the release
// raised the event.
TEST_F(GUIListTest, ClicksSelectRowsAndRaiseTheEventOnPressesAndOnChanges) {
    Fill(3);
    // Entry 0 is already selected, so the press raises the event although nothing changes; the
    // release on the same row adds none.
    Click(RowX(), RowY(0));
    EXPECT_EQ(Number("events"), 1.0f) << "a press on the selected entry raises it once";
    Click(RowX(), RowY(2));
    EXPECT_EQ(Number("events"), 2.0f);
    EXPECT_EQ(List().selected, 2);
    // The press selects row 1 (event 3) and the release on row 0 selects that one (event 4).
    Press(GUILeftDown, RowX(), RowY(1));
    Press(GUILeftUp, RowX(), RowY(0));
    EXPECT_EQ(Number("events"), 4.0f) << "the release on another row changes the selection again";
    EXPECT_EQ(List().selected, 0);
    Click(RowX(), RowY(3));
    EXPECT_EQ(List().selected, 0) << "an empty row holds nothing";
    Click(RowX(), RowY(1), GUIRightDown, GUIRightUp);
    EXPECT_EQ(List().selected, 0) << "other buttons select nothing";
    EXPECT_EQ(Number("events"), 4.0f);
}

// The press on row 0, the move to row 1 and the move to row 3 give three events. The 5 pixel move
// inside row 1 and the release on row 3 change nothing and give none. Row 2 is jumped over and
// never selected.
TEST_F(GUIListTest, DraggingOverRowsSelectsThemOnce) {
    Fill(4);
    Press(GUILeftDown, RowX(), RowY(0));
    Gui().MouseMove(State(), RowX(), RowY(1));
    Gui().MouseMove(State(), RowX() + 5, RowY(1));
    Gui().MouseMove(State(), RowX(), RowY(3));
    Press(GUILeftUp, RowX(), RowY(3));
    EXPECT_EQ(List().selected, 3);
    EXPECT_EQ(Number("events"), 3.0f);
}

TEST_F(GUIListTest, ArrowKeysMoveTheSelectionAndKeepItInView) {
    Fill(10);
    // Selects the last visible row, so the next step down has to scroll. The events so far are
    // stored because the click raised one itself.
    Click(RowX(), RowY(3));
    const int before = static_cast<int>(Number("events"));
    // Entry 4 lies just below rows 0 to 3, so the view moves by the least that shows it: 4 - 3 =
    // 1.
    Key(0x10028);
    EXPECT_EQ(List().selected, 4);
    EXPECT_EQ(List().firstVisible, 1);
    // Five of these ten presses move the selection from 4 to 9 and the other five do nothing. With
    // the press before the loop that makes six events, and the view ends at 9 - 3 = 6.
    for (int i = 0; i < 10; ++i)
        Key(0x10028);
    EXPECT_EQ(List().selected, 9);
    EXPECT_EQ(List().firstVisible, 6);
    EXPECT_EQ(static_cast<int>(Number("events")), before + 6) << "no event at the last entry";
    // Going up from 9 to 7 stays inside the visible entries 6 to 9, so the view does not move.
    Key(0x10026);
    Key(0x10026);
    EXPECT_EQ(List().selected, 7);
    EXPECT_EQ(List().firstVisible, 6);
    // Moves the selection by a signed amount and holds it to the list: 7 - 100 ends at 0.
    Script("list:SimulateScroll(-100)");
    EXPECT_EQ(List().selected, 0);
    EXPECT_EQ(List().firstVisible, 6) << "SimulateScroll leaves the view";
    // The return value tells whether the list used the key: it takes 13 but leaves letters alone.
    EXPECT_TRUE(List().OnKeyInput(State(), 13, false, false));
    EXPECT_FALSE(List().OnKeyInput(State(), 'a', false, false));
}

TEST_F(GUIListTest, TheScrollBarAppearsWithMoreEntriesThanLinesAndScrollsByItsArrows) {
    Script("list:AddEntry('a rather long entry text that will not fit in the list whatever happens')");
    Fill(3);
    EXPECT_FALSE(List().ScrollBarShown()) << "as many entries as lines";
    // Draws a new frame on each call and returns how many characters of the long entry were drawn.
    // The rfind from position 0 tests for a prefix, since the text may be cut.
    const auto fitting = [&] {
        for (const test::FrameCommand& c : OfKind(Frame(), GUICommandKind::Text))
            if (c.text.rfind("a rather", 0) == 0) return c.command.count;
        return -1;
    };
    const int32_t wide = fitting();
    // The fifth entry is one more than the four lines, which brings up the bar.
    Fill(1);
    EXPECT_TRUE(List().ScrollBarShown());
    EXPECT_LT(fitting(), wide) << "the bar narrows the text area";
    // The arrows: the down arrow at the bottom right, the up arrow at the top right.
    const int barX = 110 + 200 - 8;
    // Five entries on four lines allow a first line of at most 5 - 4 = 1, so the second click has
    // no effect.
    Click(barX, 140 + List().height - 5);
    EXPECT_EQ(List().firstVisible, 1);
    Click(barX, 140 + List().height - 5);
    EXPECT_EQ(List().firstVisible, 1) << "the last entry is already in view";
    Click(barX, 140 + 5, GUIRightDown, GUIRightUp);
    EXPECT_EQ(List().firstVisible, 1) << "the right button scrolls nothing";
    Click(barX, 142);
    EXPECT_EQ(List().firstVisible, 0);
    // Back to four entries on four lines, the bar goes away again.
    Script("list:RemoveEntry(2)");
    EXPECT_FALSE(List().ScrollBarShown());
    EXPECT_EQ(Number("events"), 0.0f);
}

TEST_F(GUIListTest, DraggingTheThumbMapsItsTravelToTheFirstLine) {
    Script("list.HeightInLines = 10");
    Fill(100);
    // Ten of 100 entries are visible, so the thumb covers 0.1 of the range and its start can reach
    // 0.9. The geometry is asked for with top 0, hence the 140 added to get screen positions.
    const GUIScrollThumb thumb = GUIScrollThumbGeometry(0, List().height, 0.1f, 0.0f, 0.9f);
    const int barX = 110 + 200 - 8;
    Press(GUILeftDown, barX, 140 + thumb.top + 1);
    ASSERT_TRUE(List().ScrollBar().dragging);
    Gui().MouseMove(State(), barX, 140 + thumb.top + 1 + 40);
    Gui().MouseMove(State(), barX, 140 + thumb.top + 1 + 40);
    // The second move maps the 40 pixels of the first: 100 x 40 / (height - 34).
    EXPECT_EQ(List().firstVisible,
              static_cast<int32_t>(100.0f * (40.0f / static_cast<float>(List().height - 34))));
    // Far past the bottom the line is held to 100 - 10 = 90, and far above the top to 0.
    Gui().MouseMove(State(), barX, 140 + 5000);
    Gui().MouseMove(State(), barX, 140 + 5000);
    EXPECT_EQ(List().firstVisible, 90) << "held to the last full view";
    Gui().MouseMove(State(), barX, -5000);
    Gui().MouseMove(State(), barX, -5000);
    EXPECT_EQ(List().firstVisible, 0);
    // The button goes up well above the list, and the drag must still end.
    Press(GUILeftUp, barX, 0);
    EXPECT_FALSE(List().ScrollBar().dragging);
    EXPECT_EQ(Number("events"), 0.0f);
}

TEST_F(GUIListTest, DrawingShowsTheVisibleRowsCutToTheTextArea) {
    Fill(6);
    // Selects entry 1 without moving the view, so the rows drawn are still entries 0 to 3.
    Script("list:SimulateScroll(1)");
    const auto frame = Frame();
    const auto texts = OfKind(frame, GUICommandKind::Text);
    ASSERT_EQ(texts.size(), 4u);
    for (int row = 0; row < 4; ++row) {
        // Counts matches instead of stopping at the first, so a row drawn twice fails as well. The
        // order of the draw commands does not matter.
        int found = 0;
        for (const test::FrameCommand& c : texts)
            found += c.text == "entry " + std::to_string(row) &&
                     At(c.command, 114.0f, static_cast<float>(144 + row * step));
        EXPECT_EQ(found, 1) << row;
    }
    bool highlighted = false;
    // The backing starts one pixel inside the list's left edge at 110 and one pixel above the text
    // of its row.
    for (const test::FrameCommand& c : OfKind(frame, GUICommandKind::ColoredQuad))
        highlighted = highlighted || At(c.command, 111.0f, static_cast<float>(144 + step - 1));
    EXPECT_TRUE(highlighted) << "the selected row 1 is backed";
    EXPECT_EQ(OfKind(frame, GUICommandKind::Outline).size(), 1u);
    // The bar: track, two arrows and the thumb's pieces.
    int bar = 0;
    // The bar's pieces are recognised by their left edge, 15 pixels in from the list's right edge
    // at 310.
    for (const test::FrameCommand& c : OfKind(frame, GUICommandKind::TexturedQuad))
        bar += std::abs(PixelX(c.command.corners[0]) - 295.0f) < 0.01f;
    EXPECT_GE(bar, 5);
}

TEST_F(GUIListTest, FileSearchAddsFileNamesWithoutExtensionsAndSorts) {
    // A directory whose name matches the pattern, which must not be listed.
    std::filesystem::create_directories("maps/sub.map");
    for (const char* name : {"maps/zeta.map", "maps/alpha.map", "maps/notes.txt"})
        test::WriteFile(name, "x");
    // The sort also takes in the entry that was there before, so "m" ends between the two files. A
    // search in a directory that does not exist adds nothing.
    Script("list:AddEntry('m') list:FillFromFileSearch('maps/*.map') list:FillFromFileSearch('nothing/*.x')");
    ASSERT_EQ(List().Count(), 3);
    EXPECT_EQ(List().Entries()[0].text, "alpha");
    EXPECT_EQ(List().Entries()[1].text, "m");
    EXPECT_EQ(List().Entries()[2].text, "zeta");
    EXPECT_FALSE(Run("list:FillFromFileSearch(5)"));
    EXPECT_TRUE(LastErrorIs("Paramter 1 incorrect type wanted String"));
}

TEST_F(GUIListTest, ResolutionsComeInModeOrderWithTheirSizes) {
    Script("list:AddEntry('first') list:FillFromResolutions() count = list.Entry.last n = "
           "list.SelectedEntryIndex");
    const auto& modes = Raster().displayModes;
    ASSERT_EQ(Number("count"), static_cast<float>(modes.size() + 1));
    int32_t ordinal = 0, current = -1;
    for (const auto& [key, mode] : modes) {
        const std::string text = std::to_string(mode.Width) + "x" + std::to_string(mode.Height);
        // Entry[1] is "first", so the mode with ordinal 0 is at Entry[2].
        Script("text = list.Entry[" + std::to_string(ordinal + 2) + "]");
        EXPECT_EQ(Text("text"), text);
        // The last mode of the screen's size wins if several share it. The index expected below is
        // the ordinal among the modes alone; without a match it is 0.
        if (static_cast<int32_t>(mode.Width) == Gui().RenderList().ScreenWidth() &&
            static_cast<int32_t>(mode.Height) == Gui().RenderList().ScreenHeight())
            current = ordinal;
        ++ordinal;
    }
    EXPECT_EQ(Number("n"), static_cast<float>(current == -1 ? 0 : current));
    if (!modes.empty()) {
        Script("list.SelectedEntry = list.Entry[2] text, data = list:GetSelectedEntry() x = data.Width y = "
               "data.Height");
        EXPECT_EQ(Number("x"), static_cast<float>(modes.begin()->second.Width));
        EXPECT_EQ(Number("y"), static_cast<float>(modes.begin()->second.Height));
    }
}

TEST_F(GUIListTest, AHundredThousandEntriesSortScrollAndDrawOnlyTheirVisibleRows) {
    GUIList& list = List();
    // 7919 shares no factor with 100,000, so the products modulo 100,000 give each number from 0
    // to 99,999 exactly once, in scrambled order.
    for (int i = 0; i < 100'000; ++i)
        list.AddEntry("item " + std::to_string((i * 7919) % 100'000), CLuaObjectRef());
    list.Sort();
    EXPECT_EQ(list.Entries().front().text, "item 0");
    EXPECT_EQ(list.Entries().back().text, "item 99999");
    // SimulateScroll leaves the view at the top; the key press then selects the last entry and
    // brings the view to 99,999 - 3.
    Script("list:SimulateScroll(99998)");
    EXPECT_TRUE(list.OnKeyInput(State(), 0x10028, false, false));
    EXPECT_EQ(list.selected, 99'999);
    EXPECT_EQ(list.firstVisible, 99'996);
    EXPECT_EQ(OfKind(Frame(), GUICommandKind::Text).size(), 4u);
}

TEST_F(GUIListTest, InvalidUtf8EntriesAreKeptAndDrawnWithoutHarm) {
    // The text is read before the sort, which moves the entry: 'o' is below 0xFF. Both entries are
    // three bytes long, so the limit of three characters below fits whichever is drawn first.
    Script("list:AddEntry('\\255\\254\\192') list:AddEntry('ok\\200') text = list.Entry[1] list:Sort()");
    EXPECT_EQ(Text("text"), "\xFF\xFE\xC0");
    const auto texts = OfKind(Frame(), GUICommandKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_LE(texts[0].command.count, 3);
}

TEST_F(GUIListTest, ADestroyedListAndWrongArgumentsRaiseTheirMessages) {
    EXPECT_FALSE(Run("list:AddEntry()"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 1 or 2 got 0"));
    EXPECT_FALSE(Run("list:RemoveEntry('1')"));
    EXPECT_TRUE(LastErrorIs("Paramter 1 incorrect type wanted Number"));
    EXPECT_FALSE(Run("list.Clear(w)"));
    EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted GUIList"));
    // All 24 arguments are numbers, so only the last one, where a font is wanted, is refused.
    EXPECT_FALSE(
        Run("data = w:CreateList(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, "
            "21, 22, 23, 24)"));
    EXPECT_TRUE(LastErrorIs("Paramter 24 incorrect type wanted GUIFont"));
    EXPECT_FALSE(Run("data = w:CreateList(1, 2, 3)"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 24 got 3"));
    // The entry table and the method are fetched while the list lives. That lets the cases below
    // use them after it is gone, when reading a member of the list itself already fails.
    Script("data = list.Entry n = list.Sort list:Close()");
    Gui().Update(State(), 0.0f);
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"text = list.SelectedEntry", "Attempt to access List that no longer exists"},
        {"list.HeightInLines = 2", "Attempt to access List that no longer exists"},
        {"text = data[1]", "Attempt to access List that no longer exists"},
        {"n(list)", "Attempt to access already destroyed GUIList"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.text)) << c.text;
        EXPECT_TRUE(LastErrorIs(c.error)) << c.text;
    }
}

} // namespace
