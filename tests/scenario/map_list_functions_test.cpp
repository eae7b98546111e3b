// NewMap and SwitchMapFocus, the focus and drawn map of the scenario, and the order of the Map
// class's members.
#include "map_script_fixture.h"

#include "bindings/lua_interface_property_manager.h"

#include <string>
#include <vector>

namespace {

using test::MapScriptTest;

// Outside a step a change of focus is immediate, so the checks can directly follow the script that
// asked for it. The test keeps apart three things that can differ: the list's focus field, the
// script's CurMap and the drawn map.
TEST_F(MapScriptTest, NewMapAppendsAMapAndKeepsCurMapAndTheDrawnMap) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("added")), LuaValue::Number(0));
    // SwitchMapFocus counts maps from 1, so 1 names the fixture's Valley. NewMap returns the added
    // map as a script value, and the width 32.9 shows how a fraction is handled.
    ASSERT_TRUE(Run("SwitchMapFocus(1) added = NewMap('Cave', 32.9, 16)")) << LastError();
    ASSERT_EQ(scenario->Maps().Count(), 2u);
    GAIMap* cave = scenario->Maps().At(1);
    EXPECT_EQ(cave->Name(), "Cave");
    // Index counts from 0 while SwitchMapFocus counts from 1: the second map has Index 1 and is
    // reached with 2.
    EXPECT_EQ(Evaluate("added.Index").AsNumber(), 1.0f);
    // The width is cut to 32 cells and a cell is 32 world units wide, giving 1024; with the
    // fraction kept it would be 1052.8.
    EXPECT_EQ(Evaluate("added.WorldWidth").AsNumber(), 32.0f * 32.0f);
    // Switching focus between steps moves the focus, CurMap and the drawn map together.
    ASSERT_TRUE(Run("SwitchMapFocus(2)"));
    EXPECT_EQ(scenario->Maps().Current(), cave);
    EXPECT_EQ(scenario->DrawnScene().map, cave);
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 1.0f);
    // Adding a map while the second is in focus sets the focus field back to the first map; CurMap
    // and the drawn map stay on the second.
    ASSERT_TRUE(Run("NewMap('Ridge', 16, 16)"));
    // Current() is now Valley while CurMap still has Index 1, so code that needs the map on screen
    // can't take it from Current() after an add.
    EXPECT_EQ(scenario->Maps().Current(), scenario->Maps().At(0));
    EXPECT_EQ(scenario->DrawnScene().map, cave);
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 1.0f);
    // Numbers outside the list and maps too large to hold change nothing.
    ASSERT_TRUE(Run("SwitchMapFocus(0) SwitchMapFocus(4) SwitchMapFocus(-1)"));
    // Three maps exist by now, so 4 is the first number past the end, and 0 and -1 lie below the
    // first.
    EXPECT_EQ(scenario->Maps().Current(), scenario->Maps().At(0));
    // A refused size shows as a nil result, not as a raised error, so a script has to test what
    // NewMap returns.
    EXPECT_TRUE(Evaluate("NewMap('Huge', 5000, 16)").IsNil());
    EXPECT_TRUE(Evaluate("NewMap('Wide', 16, 1e30)").IsNil());
    EXPECT_EQ(scenario->Maps().Count(), 3u);
    // Wrong arguments do raise: a missing height fails the script, and so does '2', although Lua's
    // own arithmetic would turn that string into a number.
    EXPECT_FALSE(Run("NewMap('Cave', 16)"));
    EXPECT_FALSE(Run("SwitchMapFocus('2')"));
}

// A request made by a trigger changes nothing during the step; SwapSceneBuffers applies it once
// the game is not paused. The focus, the drawn map and CurMap are therefore checked both before
// the swap and after it.
TEST_F(MapScriptTest, AFocusChangeAskedDuringAStepTakesEffectAtTheNextSwap) {
    ASSERT_TRUE(Run("NewMap('Cave', 32, 32)")) << LastError();
    GAIMap* valley = scenario->Maps().At(0);
    GAIMap* cave = scenario->Maps().At(1);
    // The call has to come from a trigger to run inside the step; text given to Run between steps,
    // as in the test above, switches at once.
    ASSERT_TRUE(
        scenario->Triggers().RunMapScript("Trigger.Go = function() SwitchMapFocus(2) DisableSelf() end"));
    scenario->StartStepThread();
    scenario->EndStep();
    // The step asked; nothing changed yet.
    EXPECT_EQ(scenario->Maps().Current(), valley);
    EXPECT_EQ(scenario->DrawnScene().map, valley);
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 0.0f);
    // A paused game keeps showing its map.
    scenario->Step().SetPaused(true);
    // The paused swap leaves the request pending instead of dropping it: the swap after unpausing
    // applies it without SwitchMapFocus being called again.
    scenario->SwapSceneBuffers();
    EXPECT_EQ(scenario->DrawnScene().map, valley);
    scenario->Step().SetPaused(false);
    scenario->SwapSceneBuffers();
    EXPECT_EQ(scenario->Maps().Current(), cave);
    EXPECT_EQ(scenario->DrawnScene().map, cave);
    EXPECT_EQ(Evaluate("CurMap.Index").AsNumber(), 1.0f);
}

TEST_F(MapScriptTest, WithoutAScenarioNewMapGivesNilAndSwitchMapFocusDoesNothing) {
    DropScenario();
    const LuaValue made = Evaluate("NewMap('Cave', 16, 16)");
    EXPECT_TRUE(made.IsNil()) << LastError() << Text(made);
    EXPECT_TRUE(Run("SwitchMapFocus(1)")) << LastError();
}

// The expected names are compared as a prefix of the registered ones, position by position, so
// inserting, renaming or moving a member among them fails the test. A few members registered after
// them are checked by position further down.
TEST_F(MapScriptTest, MembersAreRegisteredInTheClassOrder) {
    // The spelling is part of the check: HDREnableToneMaping is written with a single p, and a
    // different spelling here would no longer match the table.
    const std::vector<std::string> expected = {"Index",
                                               "WorldWidth",
                                               "WorldHeight",
                                               "Ambient",
                                               "SunColor",
                                               "SunAngle",
                                               "SunPitch",
                                               "ShadowIntensity",
                                               "MaxFarPlane",
                                               "MaxShadowDistance",
                                               "HDREnableToneMaping",
                                               "HDRMinExposure",
                                               "HDRMiddleGray",
                                               "HDRBrightCorrection",
                                               "HDRBloomScale",
                                               "HDRBrightPassThreshold",
                                               "HDRBrightPassOffset",
                                               "HDRMaxExposure",
                                               "SkyTimeofDay",
                                               "SkyNightStarColor",
                                               "SkyCloudStretch",
                                               "SkyCloudOpacity",
                                               "SkyCloudCutOff",
                                               "SkyCloudDirection",
                                               "SkyCloudSpeed",
                                               "SkyCloudTexture",
                                               "SkySatellite1Angle",
                                               "SkySatellite2Angle",
                                               "SkySatellite3Angle",
                                               "SkySatellite1Pitch",
                                               "SkySatellite2Pitch",
                                               "SkySatellite3Pitch",
                                               "SkySatellite1Texture",
                                               "SkySatellite2Texture",
                                               "SkySatellite3Texture",
                                               "SkyColorTexture",
                                               "SkySunDrawColor",
                                               "SplatterPalette",
                                               "CineDialog",
                                               "NewObject",
                                               "NewObjectFromSave",
                                               "NewDeadObjectFromSave",
                                               "NewObjectBelowCursor",
                                               "NewBattalion",
                                               "NewEmptyBattalion",
                                               "NewPointLight",
                                               "BeginCinematic",
                                               "EndCinematic",
                                               "SetCamera",
                                               "MoveCamera",
                                               "SetCameraTrack",
                                               "ClearCameraMovement",
                                               "SetViewTargetBounds",
                                               "BlackOut",
                                               "FadeOut",
                                               "FadeIn",
                                               "PlayTimedDialog",
                                               "PlayChoiceDialog",
                                               "EndDialog",
                                               "CenterViewOnObject",
                                               "CenterViewOnPoint",
                                               "GetGroundLevel",
                                               "GetElevation",
                                               "SetElevation",
                                               "GetSplatter",
                                               "SetSplatter",
                                               "GetWater",
                                               "SetWater",
                                               "SearchCircle",
                                               "SearchCircle_Sorted",
                                               "AddMinimapFlare",
                                               "RemoveMinimapFlare",
                                               "ClearMinimapFlares"};
    std::vector<std::string> names;
    for (const char* name : MapMemberTable().Names())
        names.emplace_back(name);
    // With fewer names the iterator built below would run past the end of the vector, so the test
    // stops here instead of going on.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(expected.size())),
        expected);
    // CineDialog2 and AddTimedMapRevealer come after the map copy members where those exist, and
    // before the members that only saved lines call.
    const auto at = [&](const char* name) {
        // A name that is not registered gives names.size(), which is greater than any real
        // position.
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(at("CineDialog2"), at("AddTimedMapRevealer"));
    EXPECT_LT(at("AddTimedMapRevealer"), at("GarrisonFromSave"));
    // The comparison counts as 0 or 1. The list above has 73 names, so CineDialog2 stands at
    // position 73, or at 75 when two map copy members come before it; an absent MapCopy gives the
    // end position and adds 0.
    EXPECT_EQ(static_cast<size_t>(at("CineDialog2")),
              expected.size() + 2 * (at("MapCopy") < at("CineDialog2")));
}

} // namespace
