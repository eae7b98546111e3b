// Text span markup: display text, colour changes and named ranges, including where bad markup stops
// the parse; and the list entry laid out with it.
#include "gui/gui_span_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Runs markup through ParseSpanMarkup and compares the three results it fills: the display text,
// the colour changes by position, and the named ranges by start position. Positions count code
// points of the display text, so neither tags nor extra UTF-8 bytes move them. The parser adds to
// what its outputs already hold; the table test therefore gives it empty ones for each case, while
// the two tests after it pass the same ones twice. The last test reaches the same rules through a
// list entry.
constexpr GFontColor White{1, 1, 1};
constexpr GFontColor Red{1, 0, 0};
constexpr GFontColor Green{0, 1, 0};
constexpr GFontColor Blue{0, 0, 1};

using Colours = std::vector<std::pair<int32_t, GFontColor>>;
using Names = std::vector<std::pair<int32_t, GUISpanRange>>;

// Used only in failure messages, to show the colour changes that were actually found.
std::string Describe(const GUIColorMap& colours) {
    std::string text;
    for (const auto& [at, c] : colours)
        text += std::to_string(at) + ":(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                std::to_string(c.blue) + ") ";
    return text;
}

// Compares position by position, so wanted must be in ascending order like the map. The size check
// comes first and keeps the index into wanted within range.
bool SameColours(const GUIColorMap& got, const Colours& wanted) {
    if (got.size() != wanted.size()) return false;
    size_t i = 0;
    for (const auto& [at, c] : got) {
        const auto& [wantedAt, w] = wanted[i++];
        if (at != wantedAt || c.red != w.red || c.green != w.green || c.blue != w.blue) return false;
    }
    return true;
}

TEST(SpanMarkupTest, LaysOutTextsAsTheMarkupRulesSay) {
    // In the coloured word, "Press " fills positions 0 to 5, so red starts at 6 and the default
    // returns at 10, after the four letters of "Fire". With adjacent spans, the reset at 1 is
    // overwritten by the blue that starts there, and no reset is left at 2 because no text
    // follows.
    const struct {
        const char* name;
        std::string source;
        std::string display;
        Colours colours;
        Names names;
    } cases[] = {
        {"plain text is copied", "no markup > here </span>", "no markup > here </span>", {{0, White}}, {}},
        {"a coloured word resets after it",
         "Press <span color='ff0000'>Fire</span> now",
         "Press Fire now",
         {{0, White}, {6, Red}, {10, White}},
         {}},
        {"adjacent spans replace the reset; the last leaves none",
         "<span color='00ff00'>A</span>"
         "<span color='0000ff'>B</span>",
         "AB",
         {{0, Green}, {1, Blue}},
         {}},
        {"a named span", "See <span name='help'>this</span>.", "See this.", {{0, White}}, {{4, {8, "help"}}}},
        {"a tag without attributes", "<span >x</span>", "x", {{0, White}}, {}},
        {"upper-case tags are text",
         "<SPAN color='ff0000'>x</SPAN>",
         "<SPAN color='ff0000'>x</SPAN>",
         {{0, White}},
         {}},
        {"an unknown attribute stops", "ab<span colour='ff0000'>x</span>cd", "ab", {{0, White}}, {}},
        {"an unclosed span keeps its colour", "ab<span color='ff0000'>x", "ab", {{0, White}, {2, Red}}, {}},
        {"three digits stop", "<span color='ff0'>x</span>", "", {{0, White}}, {}},
        {"positions count code points",
         "\xC3\xA9<span color='ff0000'>b</span>",
         "\xC3\xA9"
         "b",
         {{0, White}, {1, Red}},
         {}},
        {"blanks around attributes",
         "<span   color='ff0000' >x</span>y",
         "xy",
         {{0, White}, {0, Red}, {1, White}},
         {}},
        {"double quotes stop", "a<span color=\"ff0000\">x</span>", "a", {{0, White}}, {}},
        {"a tag with no end stops", "a<span color='ff0000'", "a", {{0, White}}, {}},
        {"a name quote past the tag end stops", "a<span name='x>y</span>", "a", {{0, White}}, {}},
        {"spans do not nest", "<span name='n'>a<span x</span>b", "a<span xb", {{0, White}}, {{0, {8, "n"}}}},
        {"capitals make no bare tag either", "<SPAN >x</SPAN>", "<SPAN >x</SPAN>", {{0, White}}, {}},
        {"stray closing text is shown", "a>b</span>", "a>b</span>", {{0, White}}, {}},
        {"invalid UTF-8 is kept as bytes",
         "\xFF\xFE<span color='0000ff'>z</span>",
         "\xFF\xFEz",
         {{0, White}, {2, Blue}},
         {}},
    };
    for (const auto& c : cases) {
        // New outputs for each case, since text and positions left from the case before would be
        // continued.
        std::string display;
        GUIColorMap colours;
        GUINamedSpans names;
        ParseSpanMarkup(c.source, White, display, colours, names);
        EXPECT_EQ(display, c.display) << c.name;
        // Entries are compared in order; equal positions are a replaced entry.
        GUIColorMap wanted;
        // A later entry for the same position replaces the earlier one, as in the parser: the
        // blanks case lists white and red at 0, and only red remains.
        for (const auto& [at, colour] : c.colours)
            wanted[at] = colour;
        EXPECT_TRUE(SameColours(colours, Colours(wanted.begin(), wanted.end())))
            << c.name << ": " << Describe(colours);
        ASSERT_EQ(names.size(), c.names.size()) << c.name;
        for (const auto& [at, range] : c.names) {
            // Stops the test if the range is missing, because the lookup with brackets below would
            // otherwise insert an empty one.
            ASSERT_TRUE(names.count(at)) << c.name;
            EXPECT_EQ(names[at].end, range.end) << c.name;
            EXPECT_EQ(names[at].name, range.name) << c.name;
        }
    }
}

TEST(SpanMarkupTest, LaterSourcesContinueThePositionsAndColoursOfEarlierOnes) {
    std::string display;
    GUIColorMap colours;
    GUINamedSpans names;
    // The span closes at the end of the source, so no reset follows and blue is still the last
    // colour when the next source begins.
    ParseSpanMarkup("ab<span color='0000ff'>c</span>", White, display, colours, names);
    // Red differs from the first default, so it would show up in the map if it were wrongly
    // entered.
    ParseSpanMarkup("d<span name='n'>ef</span>", Red, display, colours, names);
    EXPECT_EQ(display, "abcdef");
    // The second source's default is not entered: the map was not empty, so "d" stays blue.
    EXPECT_TRUE(SameColours(colours, {{0, White}, {2, Blue}})) << Describe(colours);
    ASSERT_EQ(names.count(4), 1u);
    // The range is counted over both sources: "abcd" fills 0 to 3, so "ef" starts at 4 and ends
    // before 6.
    EXPECT_EQ(names[4].end, 6);
}

TEST(SpanMarkupTest, ATagWithColourAndNameInALaterSourceGivesBothAtPositionsOfTheWholeText) {
    std::string display;
    GUIColorMap colours;
    GUINamedSpans names;
    ParseSpanMarkup("See <span name='help'>this</span>.", White, display, colours, names);
    // The first source leaves nine characters. The leading blank takes position 9, so x is at 10
    // and its range ends at 11.
    ParseSpanMarkup(" <span color='0000ff' name='more'>x</span>", White, display, colours, names);
    EXPECT_EQ(display, "See this. x");
    EXPECT_TRUE(SameColours(colours, {{0, White}, {10, Blue}})) << Describe(colours);
    ASSERT_EQ(names.size(), 2u);
    // The range from the first source must be unchanged by the second parse.
    EXPECT_EQ(names.at(4).end, 8);
    EXPECT_EQ(names.at(10).end, 11);
    EXPECT_EQ(names.at(10).name, "more");
}

TEST(SpanMarkupTest, AListEntryKeepsItsDisplayTextAndColoursAndDropsNames) {
    // The first argument is the colour for text outside spans: "hot" is red from 0, and at 3 the
    // entry returns to green, not white.
    const GUIListEntry entry(Green, "<span name='x' color='ff0000'>hot</span> item", CLuaObjectRef());
    EXPECT_EQ(entry.text, "hot item");
    EXPECT_TRUE(SameColours(entry.colours, {{0, Red}, {3, Green}})) << Describe(entry.colours);
    // The empty reference passed in is still empty in the entry.
    EXPECT_TRUE(entry.value.IsEmpty());
}

} // namespace
