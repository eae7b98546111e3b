// The Map script class and the scenario's MapList and CurMap globals: indexing, property reads and
// writes, the splatter palette, errors, and values whose map or scenario is gone.
#include "map_script_fixture.h"

#include "map/g_ai_map.h"
#include "map/g_ai_map_script.h"

#include <string>

namespace {

using test::MapScriptTest;

// Number keys are cut to a whole position counted from 1, string keys are matched with case, and a
// key that fits no map gives nil instead of an error.
TEST_F(MapScriptTest, MapListGivesMapsByPositionAndByExactName) {
    GAIMap* hills = scenario->Maps().Add("Hills", 32, 32);
    // The second Valley makes the name ambiguous: 'Valley' has to give the first map of that name,
    // not the one added last. It also makes 4 the first position past the end.
    scenario->Maps().Add("Valley", 32, 32);
    const struct {
        const char* key;
        GAIMap* expected;
    } cases[] = {
        {"1", map},        {"2", hills},         {"2.9", hills},    {"0", nullptr},    {"-1", nullptr},
        {"4", nullptr},    {"0/0", nullptr},     {"1e30", nullptr}, {"true", nullptr}, {"'Hills'", hills},
        {"'Valley'", map}, {"'hills'", nullptr}, {"{}", nullptr},
    };
    for (const auto& c : cases) {
        const LuaValue value = Evaluate(std::string("MapList[") + c.key + "]");
        ASSERT_FALSE(Failed(value)) << c.key << ": " << LastError();
        // LuaToMap reads from the stack, so the value is pushed first; SetTopIndex(-2) at the end
        // of the loop takes it off again, which keeps the stack level from case to case.
        state.Push(value);
        EXPECT_EQ(LuaToMap(state, -1), c.expected) << c.key;
        if (!c.expected) {
            EXPECT_TRUE(value.IsNil()) << c.key;
        }
        state.SetTopIndex(-2);
    }
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 0.0f);
    // Index counts from 0 and MapList from 1, hence the + 1. Both expressions compare equal in
    // Lua, so scripts can compare maps with ==.
    EXPECT_TRUE(Evaluate("MapList[CurMap.Index + 1] == CurMap").IsTrue());
    EXPECT_EQ(Evaluate("MapList[2].Index").AsNumber(), 1.0f);
}

TEST_F(MapScriptTest, CurMapFollowsTheFocusButNotAddedMaps) {
    GAIMap* hills = scenario->Maps().Add("Hills", 32, 32);
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 0.0f);
    scenario->Maps().SwitchFocus("Hills");
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 1.0f);
    EXPECT_EQ(scenario->Maps().Current(), hills);
    // The focus field goes back to the first map; CurMap and the drawn map stay with the map in focus.
    scenario->Maps().Add("Coast", 32, 32);
    EXPECT_EQ(scenario->Maps().Current(), scenario->Maps().At(0));
    EXPECT_EQ(scenario->DrawnScene().map, hills);
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 1.0f);
}

TEST_F(MapScriptTest, RemovingTheMapInFocusMovesCurMapToTheFirstMap) {
    scenario->Maps().Add("Hills", 32, 32);
    scenario->Maps().SwitchFocus("Hills");
    // Four kinds of value are kept before the removal: the map, a colour, the palette and one
    // palette entry. Saved belongs to the scenario and so outlives the map, which lets the script
    // touch them afterwards.
    ASSERT_TRUE(
        Run("Saved.held = CurMap Saved.ambient = CurMap.Ambient Saved.palette = CurMap.SplatterPalette "
            "Saved.entry = CurMap.SplatterPalette[3]"));
    scenario->Maps().Remove("Hills");
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 0.0f);
    // A held value raises an error that names its own class, Map, SplatterPalette or
    // SplatterPaletteEntry, even though CurMap already gives the first map.
    EXPECT_TRUE(FailsWith("local i = Saved.held.Index", "Attempt to access Map that no longer exists"));
    EXPECT_TRUE(
        FailsWith("local s = Saved.palette[1]", "Attempt to access SplatterPalette that no longer exists"));
    EXPECT_TRUE(FailsWith("local s = Saved.entry.Stretch",
                          "Attempt to access SplatterPaletteEntry that no longer exists"));
    EXPECT_FALSE(Run("Saved.ambient.x = 1"));
    // Removing a map out of focus leaves CurMap alone.
    scenario->Maps().Add("Coast", 32, 32);
    scenario->Maps().Remove("Coast");
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 0.0f);
}

TEST_F(MapScriptTest, MapListOfAGoneScenarioRaisesInsteadOfReadingIt) {
    // Saved is the scenario's own table: the value is kept in a global that outlives it.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("held")), LuaValue::Boolean(false));
    ASSERT_TRUE(Run("held = MapList"));
    // The Lua state outlives the scenario, so held still refers to the old scenario's list once
    // the new one is in place. It has to raise rather than answer for the new scenario.
    NewScenario();
    EXPECT_TRUE(FailsWith("local m = held[1]", "Attempt to access MapList that no longer exists"));
}

TEST_F(MapScriptTest, NumberPropertiesStoreNumbersAndZeroForAnythingElse) {
    // Script names with a number count satellites from 1, the arrays from 0: SkySatellite2Angle is
    // element 1 and SkySatellite3Pitch element 2.
    const struct {
        const char* member;
        float* field;
    } cases[] = {
        {"SunAngle", &map->SunAngle},
        {"ShadowIntensity", &map->ShadowIntensity},
        {"HDRBrightPassThreshold", &map->HDRBrightPassThreshold},
        {"SkyTimeofDay", &map->Sky.SkyTimeofDay},
        {"SkyCloudSpeed", &map->Sky.SkyCloudSpeed},
        {"SkySatellite2Angle", &map->Sky.SkySatelliteAngle[1]},
        {"SkySatellite3Pitch", &map->Sky.SkySatellitePitch[2]},
    };
    for (const auto& c : cases) {
        const std::string member = c.member;
        ASSERT_TRUE(Run("CurMap." + member + " = 45.5")) << member << ": " << LastError();
        EXPECT_EQ(*c.field, 45.5f) << member;
        EXPECT_EQ(Evaluate("CurMap." + member).AsNumber(), 45.5f) << member;
        // Lua would convert '30' in arithmetic, but the property stores 0. The field held 45.5
        // before, so the 0 shows a write, not an ignored assignment.
        ASSERT_TRUE(Run("CurMap." + member + " = '30'"));
        EXPECT_EQ(*c.field, 0.0f) << member;
    }
    EXPECT_EQ(Evaluate("CurMap.WorldWidth").AsNumber(), 64.0f * 32);
    EXPECT_EQ(Evaluate("CurMap.WorldHeight").AsNumber(), 64.0f * 32);
}

TEST_F(MapScriptTest, ColourPropertiesAreViewsWhenReadAndCopiesWhenWritten) {
    // Reading Ambient gives a view of the map's own array, so setting x on the result changes the
    // map; with a copy the write would be lost.
    ASSERT_TRUE(Run("CurMap.Ambient.x = 0.125"));
    EXPECT_EQ(map->Ambient[0], 0.125f);
    ASSERT_TRUE(Run("CurMap.Ambient = {0.25, 0.5, 0.75}"));
    EXPECT_EQ(map->Ambient, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
    // A value that is no colour sets the components to 0 without raising an error.
    ASSERT_TRUE(Run("CurMap.SunColor = 5"));
    EXPECT_EQ(map->SunColor, (std::array<float, 3>{0, 0, 0}));
    ASSERT_TRUE(Run("CurMap.SkySunDrawColor = {1, 2, 3, 4}"));
    EXPECT_EQ(map->Sky.SkySunDrawColor, (std::array<float, 4>{1, 2, 3, 4}));
    ASSERT_TRUE(Run("CurMap.SkyNightStarColor.Green = 0.5"));
    EXPECT_EQ(map->Sky.SkyNightStarColor[1], 0.5f);
}

// The flag follows Lua's own conditions, in which 0 and a string such as 'no' count as true.
TEST_F(MapScriptTest, ToneMappingIsOnForEveryValueButNilAndFalse) {
    for (const char* value : {"0", "'no'", "true"}) {
        // The flag is cleared before each value so that a true left by the one before can't pass
        // for a result.
        map->HDREnableToneMaping = false;
        ASSERT_TRUE(Run(std::string("CurMap.HDREnableToneMaping = ") + value));
        EXPECT_TRUE(map->HDREnableToneMaping) << value;
    }
    for (const char* value : {"nil", "false"}) {
        ASSERT_TRUE(Run(std::string("CurMap.HDREnableToneMaping = ") + value));
        EXPECT_FALSE(map->HDREnableToneMaping) << value;
    }
    EXPECT_EQ(Evaluate("CurMap.HDREnableToneMaping").tag, LuaTagBoolean);
}

TEST_F(MapScriptTest, RetiredHDRPropertiesTakeAnythingAndReadNil) {
    ASSERT_TRUE(Run("CurMap.HDRMaxExposure = 3 CurMap.HDRBrightPassOffset = 'x'"));
    EXPECT_TRUE(Evaluate("CurMap.HDRMaxExposure").IsNil());
    EXPECT_TRUE(Evaluate("CurMap.HDRBrightPassOffset").IsNil());
    EXPECT_TRUE(Evaluate("CurMap.SkyCloudTexture").IsNil());
    EXPECT_TRUE(Evaluate("CurMap.SkySatellite1Texture").IsNil());
}

TEST_F(MapScriptTest, ReadOnlyAndUnknownMembersRaiseTheirErrors) {
    EXPECT_TRUE(FailsWith("CurMap.WorldWidth = 5", "Map member \"WorldWidth\" is read only"));
    EXPECT_TRUE(FailsWith("CurMap.Index = 5", "Map member \"Index\" is read only"));
    EXPECT_TRUE(FailsWith("CurMap.SplatterPalette = 5", "Map member \"SplatterPalette\" is read only"));
    EXPECT_TRUE(FailsWith("local c = CurMap.SunColour", "Map has no member named \"SunColour\""));
    EXPECT_TRUE(FailsWith("CurMap.SunColour = 1", "Map has no member named \"SunColour\""));
    // A number key has no member name to report, so the message quotes an empty name.
    EXPECT_TRUE(FailsWith("local c = CurMap[1]", "Map has no member named \"\""));
    EXPECT_FALSE(Run("CurMap.SplatterPalette[1] = 5"));
}

TEST_F(MapScriptTest, CineDialogReadsTheGlobalOfTheCallingState) {
    // The property follows a global: it gives nil until _CineDialog is set, then that global's
    // value.
    EXPECT_TRUE(Evaluate("CurMap.CineDialog").IsNil());
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("_CineDialog")),
                        LuaValue::Number(7));
    EXPECT_EQ(Evaluate("CurMap.CineDialog").AsNumber(), 7.0f);
}

TEST_F(MapScriptTest, ThePaletteGivesEntriesOneToSixteen) {
    const struct {
        const char* key;
        int entry; // 0: nil
    } cases[] = {{"1", 1}, {"16", 16}, {"2.9", 2}, {"0", 0}, {"17", 0}, {"-1", 0}, {"'1'", 0}, {"0/0", 0}};
    // Distinct values identify the entries: script entry n is element n - 1 and holds 99 + n, so
    // entry 16 holds 115.
    for (size_t i = 0; i < map->SplatterPalette.size(); ++i)
        map->SplatterPalette[i].Stretch = static_cast<float>(100 + i);
    for (const auto& c : cases) {
        const std::string entry = std::string("CurMap.SplatterPalette[") + c.key + "]";
        if (c.entry == 0) {
            EXPECT_TRUE(Evaluate(entry).IsNil()) << c.key;
        } else {
            EXPECT_EQ(Evaluate(entry + ".Stretch").AsNumber(), 99.0f + c.entry) << c.key;
        }
    }
}

TEST_F(MapScriptTest, PaletteEntriesReadAndWriteStretchAndName) {
    EXPECT_EQ(Evaluate("CurMap.SplatterPalette[2].Stretch").AsNumber(), 8.0f);
    // The local e is a view, so its writes reach the map's second entry. A string stores 0 in
    // Stretch, a number becomes the text 12.5 in Name, and an unknown field such as Other is
    // ignored, where an unknown member of the map itself raises.
    ASSERT_TRUE(Run("local e = CurMap.SplatterPalette[2] e.Stretch = 'far' e.Name = 12.5 e.Other = 1"));
    EXPECT_EQ(map->SplatterPalette[1].Stretch, 0.0f);
    EXPECT_EQ(map->SplatterPalette[1].Name, "12.5");
    EXPECT_TRUE(Evaluate("CurMap.SplatterPalette[2].Other").IsNil());
    ASSERT_TRUE(Run("CurMap.SplatterPalette[2].Name = {}"));
    EXPECT_EQ(map->SplatterPalette[1].Name, "");
    ASSERT_TRUE(Run("CurMap.SplatterPalette[2].Texture = ''"));
    EXPECT_FALSE(map->SplatterPalette[1].Texture);
}

// What every Map method checks first, tried through a stand-in method.
int IndexPlusOne(LuaState* state) {
    // LuaCheckSelfMap raises before anything is pushed if the self is unfit; otherwise the comma
    // expression pushes the number and returns 1, the count of results.
    return state->PushNumber(static_cast<float>(LuaCheckSelfMap(*state).Index() + 1)), 1;
}

TEST_F(MapScriptTest, MethodsTakeOnlyALiveMapAsTheirSelf) {
    state.RegisterGlobalFunction("IndexPlusOne", &IndexPlusOne);
    EXPECT_EQ(Evaluate("IndexPlusOne(CurMap)").AsNumber(), 1.0f);
    // A plain function takes its self as an ordinary argument, so other values can be tried. The
    // message names what it got: Number for 5, the class name for MapList.
    EXPECT_TRUE(FailsWith("local n = IndexPlusOne(5)",
                          "Self Parameter incorrect type wanted Map got Number did "
                          "you forget to use ':' instead of '.'"));
    EXPECT_TRUE(FailsWith("local n = IndexPlusOne(MapList)",
                          "Self Parameter incorrect type wanted Map got MapList did you forget to use ':' "
                          "instead of '.'"));
    scenario->Maps().Add("Hills", 32, 32);
    scenario->Maps().SwitchFocus("Hills");
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("held")), LuaValue::Boolean(false));
    ASSERT_TRUE(Run("held = CurMap"));
    scenario->Maps().Remove("Hills");
    // The held value has the right type, so it passes the type check and fails because its map is
    // gone.
    EXPECT_TRUE(FailsWith("local n = IndexPlusOne(held)", "Attempt to access Map that no longer exists"));
}

} // namespace
