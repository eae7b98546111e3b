// The span markup of GUI texts: display text, colour changes and named spans, and how a malformed
// tag ends the parse.
#include "gui/gui_span_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how ParseSpanMarkup turns marked-up source into display text with a map of colour changes
// and a map of named spans. The table test covers sources without names, including malformed tags
// that end the parse early, and requires the named spans to stay empty. The second test parses two
// sources into the same outputs, which shows that text and positions carry on from one call to the
// next.
const GFontColor White{1, 1, 1};
const GFontColor Red{1, 0, 0};
const GFontColor Green{0, 1, 0};
const GFontColor Blue{0, 0, 1};

using Colours = std::vector<std::pair<int32_t, GFontColor>>;

// The expected list has to be sorted by position, because the map is walked in that order.
// Different sizes fail at once, before expected is indexed.
bool Same(const GUIColorMap& map, const Colours& expected) {
    if (map.size() != expected.size()) return false;
    size_t i = 0;
    for (const auto& [index, colour] : map) {
        const auto& [wantIndex, want] = expected[i++];
        if (index != wantIndex || colour.red != want.red || colour.green != want.green ||
            colour.blue != want.blue)
            return false;
    }
    return true;
}

TEST(TextSpanMarkupTest, TextsBecomeDisplayTextAndColourChanges) {
    // When a span opens the text, its colour replaces the default entered at 0, so the blanks case
    // expects red there and no white before it. The two-byte é counts as one position, which puts
    // red at 1.
    const struct {
        const char* name;
        std::string source;
        std::string display;
        Colours colours;
    } cases[] = {
        {"plain text", "Press Fire now", "Press Fire now", {{0, White}}},
        {"a coloured word",
         "Press <span color='ff0000'>Fire</span> now",
         "Press Fire now",
         {{0, White}, {6, Red}, {10, White}}},
        {"two spans in a row, the last leaves no reset",
         "<span color='00ff00'>A</span><span color='0000ff'>B</span>",
         "AB",
         {{0, Green}, {1, Blue}}},
        {"a bare tag", "<span >x</span>", "x", {{0, White}}},
        {"capitals are no tag", "<SPAN >x</SPAN>", "<SPAN >x</SPAN>", {{0, White}}},
        {"an unknown attribute ends the parse", "ab<span colour='ff0000'>x</span>cd", "ab", {{0, White}}},
        {"an unclosed span keeps its colour", "ab<span color='ff0000'>x", "ab", {{0, White}, {2, Red}}},
        {"three digits are too few", "<span color='ff0'>x</span>", "", {{0, White}}},
        {"positions count code points",
         "\xC3\xA9<span color='ff0000'>b</span>",
         "\xC3\xA9"
         "b",
         {{0, White}, {1, Red}}},
        {"blanks around attributes", "<span  color='ff0000' >x</span>y", "xy", {{0, Red}, {1, White}}},
        {"a tag without its end", "ab<span color='ff0000'", "ab", {{0, White}}},
        {"stray closing text is shown", "a>b</span>", "a>b</span>", {{0, White}}},
    };
    for (const auto& c : cases) {
        // The parser appends, so the outputs must start empty for every row.
        std::string display;
        GUIColorMap colours;
        GUINamedSpans spans;
        ParseSpanMarkup(c.source, White, display, colours, spans);
        EXPECT_EQ(display, c.display) << c.name;
        EXPECT_TRUE(Same(colours, c.colours)) << c.name;
        EXPECT_TRUE(spans.empty()) << c.name;
    }
}

TEST(TextSpanMarkupTest, NamedSpansRecordTheirRangeAndSourcesShareOneText) {
    std::string display;
    GUIColorMap colours;
    GUINamedSpans spans;
    ParseSpanMarkup("See <span name='help'>this</span>.", White, display, colours, spans);
    EXPECT_EQ(display, "See this.");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans.begin()->first, 4);
    // "See " takes positions 0 to 3, so the span starts at 4, and its end at 8 is the position
    // after the last letter.
    EXPECT_EQ(spans.begin()->second.end, 8);
    EXPECT_EQ(spans.begin()->second.name, "help");
    // A name alone changes no colour, so only the default at 0 is recorded.
    EXPECT_EQ(colours.size(), 1u);
    // A second source appends at positions of the whole text.
    ParseSpanMarkup(" <span color='0000ff' name='more'>x</span>", White, display, colours, spans);
    EXPECT_EQ(display, "See this. x");
    EXPECT_TRUE(Same(colours, {{0, White}, {10, Blue}}));
    // The nine characters of the first text and the blank come first, so x is at 10 and the span
    // ends at 11.
    EXPECT_EQ(spans.at(10).end, 11);
    EXPECT_EQ(spans.at(10).name, "more");
}

} // namespace
