// The map-list exports as a host calls them: the maps by index and name, the focus, the current map's
// size, the trigger script and the players' colours, with and without a scenario.
#include "export_engine_fixture.h"

#include "scenario/g_player.h"

#include <vector>

namespace {

using MapListExports = test::ExportEngineFixture;

// Drives the map-list exports through the host's calls and checks the result either through them
// or on the scenario underneath. MapNames walks the list by index up to the count, so comparing
// its result checks order, count and names at once. Most tests begin with NewScenario, whose one
// map is "Editing"; the first test instead goes through the calls while no scenario is loaded.
std::vector<std::string> MapNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Quellmar_GetMapCount(); ++i)
        names.push_back(Quellmar_GetMapNamebyIndex(static_cast<uint32_t>(i)));
    return names;
}

TEST_F(MapListExports, WithoutAScenarioTheyGiveNothing) {
    // The first round runs before there has been a scenario, the second after one was made and
    // unloaded, so leftovers of an unloaded scenario would show.
    for (int round = 0; round < 2; ++round) {
        Quellmar_AddMap("Second", 32, 32);
        Quellmar_RemoveCurrentMap();
        Quellmar_SwitchMapFocusToNext();
        Quellmar_SwitchMapFocus("Second");
        Quellmar_SetTriggerScript("Trigger.T = function() end");
        EXPECT_EQ(Quellmar_GetMapCount(), 0);
        EXPECT_EQ(Quellmar_GetMapNamebyIndex(0), nullptr);
        EXPECT_EQ(Quellmar_GetMapWidth(), 0);
        EXPECT_EQ(Quellmar_GetMapHeight(), 0);
        // The sevens show that a refused call clears the array and does not merely leave it alone.
        float colour[3] = {7, 7, 7};
        EXPECT_EQ(Quellmar_GetPlayerColor(1, colour), 0);
        EXPECT_EQ(colour[0] + colour[1] + colour[2], 0.0f);
        NewScenario();
        Quellmar_UnLoadScenario();
    }
}

TEST_F(MapListExports, MapsAreListedAddedRemovedAndFocused) {
    NewScenario();
    Quellmar_AddMap("Second", 32, 48);
    Quellmar_AddMap("Third", 16, 16);
    EXPECT_EQ(MapNames(), (std::vector<std::string>{"Editing", "Second", "Third"}));
    EXPECT_EQ(Quellmar_GetMapNamebyIndex(3), nullptr) << "the map count itself is past the end";
    // As a signed number this index would be -1, which a check against the upper end alone would
    // let through.
    EXPECT_EQ(Quellmar_GetMapNamebyIndex(0xFFFFFFFFu), nullptr);
    // Sizes are given in cells but read back at 32 units a cell, so 64 cells read as 2048.
    EXPECT_EQ(Quellmar_GetMapWidth(), 64 * 32) << "the first map has the focus";
    Quellmar_SwitchMapFocus("Second");
    EXPECT_EQ(Quellmar_GetMapWidth(), 32 * 32);
    EXPECT_EQ(Quellmar_GetMapHeight(), 48 * 32);
    Quellmar_SwitchMapFocusToNext();
    EXPECT_EQ(CurrentMap().Name(), "Third");
    Quellmar_SwitchMapFocusToNext();
    EXPECT_EQ(CurrentMap().Name(), "Editing") << "the last map wraps to the first";
    Quellmar_SwitchMapFocus("Nowhere");
    EXPECT_EQ(CurrentMap().Name(), "Editing");
    Quellmar_RemoveMap("Second");
    EXPECT_EQ(MapNames(), (std::vector<std::string>{"Editing", "Third"}));
    // The first call removes "Editing", which has the focus, and leaves "Third" as the current
    // map; the second finds only one map and keeps it.
    Quellmar_RemoveCurrentMap();
    Quellmar_RemoveCurrentMap(); // the last map stays
    EXPECT_EQ(MapNames(), (std::vector<std::string>{"Third"}));
}

TEST_F(MapListExports, SizesAndNamesFromTheHostAreChecked) {
    NewScenario();
    Quellmar_AddMap("Huge", 5000, 16);
    Quellmar_AddMap("Negative", -16, 16);
    Quellmar_AddMap(nullptr, 16, 16);
    // A name without its end within the limit is refused rather than read past.
    std::vector<char> endless(8192, 'x');
    Quellmar_AddMap(endless.data(), 16, 16);
    Quellmar_SwitchMapFocus(endless.data());
    Quellmar_RemoveMap(nullptr);
    EXPECT_EQ(MapNames(), (std::vector<std::string>{"Editing", "Negative"}));
    EXPECT_NE(Log().find("Quellmar_AddMap: no map of 5000 x 16 cells"), std::string::npos);
}

TEST_F(MapListExports, PlayerColoursByIndex) {
    GScenario& scenario = NewScenario();
    // Three different components, so that red and blue changed round would not pass.
    scenario.Player(0)->colour = {0.25f, 0.5f, 0.75f};
    struct Row {
        int32_t player;
        int32_t found;
    };
    // Both ends of the range are tried: 0 and 8 are players, -1 and 9 are not.
    for (const Row& row : {Row{-1, 0}, Row{9, 0}, Row{0, 1}, Row{8, 1}}) {
        float colour[3] = {7, 7, 7};
        EXPECT_EQ(Quellmar_GetPlayerColor(row.player, colour), row.found) << row.player;
        if (row.found) {
            const SettingColor& expected = scenario.Player(static_cast<uint32_t>(row.player))->colour;
            EXPECT_EQ(colour[0], expected.red);
            EXPECT_EQ(colour[2], expected.blue);
        } else {
            EXPECT_EQ(colour[0] + colour[1] + colour[2], 0.0f);
        }
    }
    EXPECT_EQ(Quellmar_GetPlayerColor(0, nullptr), 0);
}

TEST_F(MapListExports, TheTriggerScriptReplacesTheTriggers) {
    GScenario& scenario = NewScenario();
    Quellmar_SetTriggerScript("Trigger.First = function() end");
    EXPECT_NE(scenario.Triggers().FindTrigger("First"), nullptr);
    Quellmar_SetTriggerScript("Trigger.Second = function() end");
    EXPECT_EQ(scenario.Triggers().FindTrigger("First"), nullptr);
    EXPECT_NE(scenario.Triggers().FindTrigger("Second"), nullptr);
    // With the engine taken down, setting a script must still return, and the count reads 0.
    TakeDown();
    Quellmar_SetTriggerScript("Trigger.Third = function() end");
    EXPECT_EQ(Quellmar_GetMapCount(), 0);
}

} // namespace
