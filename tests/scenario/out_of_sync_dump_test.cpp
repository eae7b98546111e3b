// The out-of-sync dump: the layout of "game_dump.txt" and "object_order_dump.txt", the generator
// draw it makes, and the dump form of each kind of script value.
#include "scenario_archive_support.h"
#include "scenario_fixture.h"

#include "base/engine_random.h"
#include "core/engine_globals.h"
#include "scenario/interface_data_file.h"
#include "script/table.h"
#include "support/temp_folder.h"

#include <random>
#include <sstream>

namespace {

using scenario_test::FiledTemplate;

// Splits a dump at each LF and strips the CR before it, so "a\r\nb\r\n" gives {"a", "b"}. A line
// without the CR, an empty one included, fails the test but is still returned, so the checks that
// follow see the whole text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line, '\n');) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Gives lines.size() when the line is absent, so callers compare the result with the size, or use
// a strict less-than that an absent line on the left cannot pass.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

class OutOfSyncDumpTest : public test::ScenarioFixture {
protected:
    // Scripts may assign only globals that exist.
    void Declare(std::initializer_list<const char*> names) {
        // The value is a placeholder: a global only has to exist before a script assigns it, and
        // the scripts below then overwrite false.
        for (const char* name : names)
            state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)),
                                LuaValue::Boolean(false));
    }
    FiledTemplate light{"Lamp", false};
};

TEST_F(OutOfSyncDumpTest, TheGameDumpFollowsItsLayout) {
    scenario->CreateNew("Dump", 32, 16);
    scenario->Maps().Add("Second", 16, 16);
    scenario->Maps().At(0)->NewObject(state, &light, 7, {40, 50, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0);
    scenario->Player(2)->resources[15] = 0.5f;
    scenario->Step().SetCount(42);
    scenario->IDCounters().nextObject = 99;
    Declare({"Values", "Amount", "Label", "InterfaceData"});
    ASSERT_TRUE(
        Run("Values = {}; Amount = 1.25; Label = 'x y'; InterfaceData = {}; InterfaceData.Volume = 0.5"));
    // A twin of script_random, which has to start from the same seed for this to match. Its first
    // draw is the number the dump must print. Its second is compared with script_random after the
    // dump, so a dump that drew no number, or two, would leave the pair out of step.
    std::mt19937 peer(13);
    const uint32_t expectedDraw = peer();

    scenario->WriteOutOfSyncDump();
    const std::vector<std::string> lines = Lines(test::ReadFile("game_dump.txt"));
    // Four lines come before the player blocks, and each of the 9 players takes 17: a header and
    // 16 resources. That makes 4 + 9 * 17 = 157, and the player lines indexed below all lie under
    // it.
    ASSERT_GE(lines.size(), 4u + 9 * 17);
    EXPECT_EQ(lines[0], "StepCount=42");
    EXPECT_EQ(lines[1], "----Randoms----");
    EXPECT_EQ(lines[2], "LuaRandom=" + std::to_string(expectedDraw));
    EXPECT_EQ((*script_random)(), peer()) << "the dump draws exactly one number";
    EXPECT_EQ(lines[3], "----Players----");
    for (uint32_t p = 0; p < 9; ++p) {
        EXPECT_EQ(lines[4 + p * 17], "---Player" + std::to_string(p) + "---");
        EXPECT_EQ(lines[4 + p * 17 + 1], "Resource0=0");
    }
    // Player 2's block starts at 4 + 2 * 17 = 38, and its last resource sits 16 lines further on,
    // at 54.
    EXPECT_EQ(lines[4 + 2 * 17 + 16], "Resource15=0.5");
    const size_t objects = 4 + 9 * 17;
    EXPECT_EQ(lines[objects], "----Objects----");
    EXPECT_EQ(lines[objects + 1], "NextMapObjectID=99");
    EXPECT_EQ(lines[objects + 2], "---Map 0---");
    EXPECT_EQ(lines[objects + 3], "ID=7");
    // The strict comparison also proves that the second map has a header, since a missing line
    // would get the index lines.size().
    EXPECT_LT(IndexOf(lines, "---Map 1---"), IndexOf(lines, "----Lua Globals----"));

    const size_t globals = IndexOf(lines, "----Lua Globals----");
    const size_t interfaceData = IndexOf(lines, "----InterfaceData----");
    ASSERT_LT(globals, interfaceData);
    const std::vector<std::string> globalLines(lines.begin() + static_cast<std::ptrdiff_t>(globals) + 1,
                                               lines.begin() + static_cast<std::ptrdiff_t>(interfaceData));
    for (const char* line : {"[\"Values\"]=Table", "[\"Amount\"]=1.25", "[\"Label\"]=\"x y\"",
                             "[\"SetObjectIDCurrentIndex\"]=CFunc", "[\"LocalPlayerIndex\"]=1"})
        EXPECT_NE(IndexOf(globalLines, line), globalLines.size()) << line;
    // One line for each global: a table shows only as "Table", so its contents add no lines to
    // this section.
    EXPECT_EQ(globalLines.size(), state.Globals().Count());
    // The interface data closes the file, so the tail of exactly this length must equal the text
    // the writer gives on its own.
    const std::string interfaceText = WriteInterfaceDataText(state);
    EXPECT_EQ(
        test::ReadFile("game_dump.txt").substr(test::ReadFile("game_dump.txt").size() - interfaceText.size()),
        interfaceText);

    // The first 13 characters are the 11 of "---Map 0---" and its CR LF. Only the header goes
    // through Lines, because the ID lines below it end in a bare LF and would fail its CR check.
    const std::vector<std::string> order = Lines(test::ReadFile("object_order_dump.txt").substr(0, 13));
    EXPECT_EQ(order, std::vector<std::string>{"---Map 0---"});
    EXPECT_NE(test::ReadFile("object_order_dump.txt").find("---Map 0---\r\n7\n"), std::string::npos);
    EXPECT_NE(test::ReadFile("object_order_dump.txt").find("---Map 1---\r\n"), std::string::npos);
}

TEST_F(OutOfSyncDumpTest, EveryValueKindHasItsDumpForm) {
    Declare({"F", "H", "T"});
    // The four bytes join with the most significant first, so 0, 0, 1, 2 give 1 * 256 + 2 = 258,
    // which the dump prints in decimal.
    ASSERT_TRUE(Run("F = function() end; H = pointer_make(0, 0, 1, 2); T = true"));
    scenario->WriteOutOfSyncDump();
    const std::string dump = test::ReadFile("game_dump.txt");
    for (const char* line :
         {"[\"F\"]=LuaFunc\r\n", "[\"H\"]=258\r\n", "[\"T\"]=true\r\n", "[\"Objects\"]=Table\r\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    // A dump replaces the files of an earlier one.
    scenario->WriteOutOfSyncDump();
    EXPECT_EQ(test::ReadFile("game_dump.txt").find("StepCount=0\r\n"), 0u);
}

} // namespace
