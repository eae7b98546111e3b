// The Map methods over the terrain grid: elevation, splatter and water reads and writes, their
// truncations, what they do off the grid, and their argument errors.
#include "map_script_fixture.h"

#include "map/g_water_record.h"
#include "map/map_units.h"

#include <climits>
#include <string>
#include <vector>

namespace {

using test::MapScriptTest;

TEST_F(MapScriptTest, ElevationKeepsTheLowSixteenBitsOnTheGridAndClampsReads) {
    // The value is cut toward zero, -7.5 to -7, and 70000 keeps its low 16 bits, 70000 - 65536 =
    // 4464. A side of 64 cells has 65 vertices, so 64 is still a valid coordinate and 65 is not.
    const struct {
        const char* call;
        int32_t x, y;
        int16_t expected;
    } cases[] = {
        {"CurMap:SetElevation(3, 4, 120.9)", 3, 4, 120},
        {"CurMap:SetElevation(3.7, 4.2, -7.5)", 3, 4, -7},
        {"CurMap:SetElevation(5, 5, 70000)", 5, 5, static_cast<int16_t>(70000 - 65536)},
        {"CurMap:SetElevation(64, 64, 9)", 64, 64, 9},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.call)) << c.call << ": " << LastError();
        EXPECT_EQ(map->GetElevation(c.x, c.y), c.expected) << c.call;
    }
    // Off the grid nothing is stored; the getter clamps onto the last column and row.
    ASSERT_TRUE(Run("CurMap:SetElevation(65, 64, 50) CurMap:SetElevation(-1, 0, 50)"));
    // Had the setter clamped like the getter, (65, 64) would have replaced the 9 at (64, 64) and
    // (-1, 0) would have put 50 at (0, 0).
    EXPECT_EQ(map->GetElevation(64, 64), 9);
    EXPECT_EQ(map->GetElevation(0, 0), 0);
    EXPECT_EQ(Evaluate("CurMap:GetElevation(65, 99)").AsNumber(), 9.0f);
    EXPECT_EQ(Evaluate("CurMap:GetElevation(3, 4)").AsNumber(), -7.0f);
    // Unlike the vertex coordinates above, these keep their fractions: the script's result has to
    // equal the C++ call with the same 100.5 and 130.25.
    EXPECT_EQ(Evaluate("CurMap:GetGroundLevel(100.5, 130.25)").AsNumber(),
              map->GetGroundLevel(100.5f, 130.25f));
}

TEST_F(MapScriptTest, SplatterStoresTheWeightAsAByteInLayersZeroToFifteen) {
    // The weight is multiplied by 255, cut and kept as a byte: 0.5 gives 127.5 and then 127, and 2
    // gives 510 and then 510 - 256 = 254.
    const struct {
        const char* value;
        const char* layerArgument;
        uint32_t layer;
        uint8_t expected;
    } cases[] = {{"1", "0", 0, 255},
                 {"0.5", "3", 3, 127},
                 {"2", "15", 15, 254},
                 {"0", "7", 7, 0},
                 {"0.75", "14.9", 14, 191}};
    for (const auto& c : cases) {
        const std::string call =
            std::string("CurMap:SetSplatter(6, 7, ") + c.layerArgument + ", " + c.value + ")";
        ASSERT_TRUE(Run(call)) << call << ": " << LastError();
        EXPECT_EQ(map->GetSplatter(6, 7, c.layer), c.expected) << call;
        // The getter returns the stored byte, 0 to 255, not the fraction that the setter took.
        EXPECT_EQ(Evaluate(std::string("CurMap:GetSplatter(6, 7, ") + c.layerArgument + ")").AsNumber(),
                  c.expected)
            << call;
    }
    // Reads clamp onto the grid.
    EXPECT_EQ(Evaluate("CurMap:GetSplatter(6, 7, 0)").AsNumber(), 255.0f);
    ASSERT_TRUE(Run("CurMap:SetSplatter(64, 64, 1, 1)"));
    EXPECT_EQ(Evaluate("CurMap:GetSplatter(200, 300, 1)").AsNumber(), 255.0f);
}

TEST_F(MapScriptTest, SplatterLayersOutsideTheSixteenGiveNothingAndChangeNothing) {
    // Layer 0 gets a full weight first because 256 cut to a byte would be 0: a wrapped layer
    // number would turn this 255 into 127.
    ASSERT_TRUE(Run("CurMap:SetSplatter(2, 2, 0, 1)"));
    for (const char* layer : {"16", "-1", "256", "272", "1e10"}) {
        const std::string set = std::string("CurMap:SetSplatter(2, 2, ") + layer + ", 0.5)";
        ASSERT_TRUE(Run(set)) << set << ": " << LastError();
        EXPECT_TRUE(Evaluate(std::string("CurMap:GetSplatter(2, 2, ") + layer + ")").IsNil()) << layer;
    }
    for (uint32_t layer = 0; layer < SplatterLayerCount; ++layer)
        EXPECT_EQ(map->GetSplatter(2, 2, layer), layer == 0 ? 255 : 0) << layer;
    // Off the grid a known layer changes nothing either.
    ASSERT_TRUE(Run("CurMap:SetSplatter(65, 2, 0, 0)"));
    EXPECT_EQ(map->GetSplatter(2, 2, 0), 255);
}

TEST_F(MapScriptTest, WaterIsReadAsSixValuesAndNothingOnADryVertex) {
    EXPECT_TRUE(Evaluate("CurMap:GetWater(2, 3)").IsNil());
    // The first two numbers are cut to 10 and 7, 70001 wraps to 4465, and the colour packs red
    // highest: 255, 127 and 0 make 0xFF7F00.
    ASSERT_TRUE(Run("CurMap:SetWater(2, 3, 10.8, 7.9, 70001, {1, 0.5, 0})")) << LastError();
    GWaterRecord record;
    map->GetWater(2, 3, record);
    EXPECT_EQ(record.surface, 10);
    EXPECT_EQ(record.valueA, 7);
    EXPECT_EQ(record.valueB, static_cast<int16_t>(70001 - 65536));
    EXPECT_EQ(record.colour, 0xFF7F00u);
    state.RegisterGlobalFunction("Pack", [](LuaState* s) {
        // The six results in one string, so one evaluation shows them all.
        std::string text;
        for (int i = 1; i <= s->FrameCount(); ++i)
            text += std::to_string(static_cast<int>(s->ToNumber(i) * 255.0f + 0.5f)) + " ";
        s->PushStdString(text);
        return 1;
    });
    // Pack scales by 255 so that colour fractions show as whole bytes, and the other numbers are
    // scaled with them: 10 * 255 = 2550, 7 * 255 = 1785 and 4465 * 255 = 1138575.
    EXPECT_EQ(Text(Evaluate("Pack(CurMap:GetWater(2, 3))")), "2550 1785 1138575 255 127 0 ");
    // Colour components above 1 spill into the next byte up; off the grid nothing is stored; a
    // height of -4095 dries the vertex.
    ASSERT_TRUE(Run("CurMap:SetWater(4, 4, 1, 0, 0, {0, 2, 0}) CurMap:SetWater(65, 0, 1, 0, 0, {0, 0, 0})"));
    map->GetWater(4, 4, record);
    // The value 510 is 0x1FE: the green byte keeps 0xFE and the extra bit sets the red byte to 1.
    EXPECT_EQ(record.colour, 510u << 8);
    map->GetWater(64, 0, record);
    EXPECT_FALSE(record.HasWater());
    ASSERT_TRUE(Run("CurMap:SetWater(2, 3, -4095, 0, 0, {0, 0, 0})"));
    EXPECT_TRUE(Evaluate("CurMap:GetWater(2, 3)").IsNil());
}

TEST_F(MapScriptTest, TerrainMethodsCheckTheirArgumentsBeforeChangingAnything) {
    // With a dot instead of a colon the 1 lands in the place of self, which is why the message
    // reports a Number.
    EXPECT_TRUE(FailsWith("CurMap.SetElevation(1, 2, 3)",
                          "Self Parameter incorrect type wanted Map got Number did you forget to use ':' "
                          "instead of '.'"));
    EXPECT_FALSE(Run("CurMap:SetElevation(1, 2)"));
    EXPECT_TRUE(LastError().find("Incorrect number of paramters wanted") != std::string::npos) << LastError();
    EXPECT_FALSE(Run("CurMap:SetSplatter(1, 1, 0, 'full')"));
    EXPECT_EQ(map->GetSplatter(1, 1, 0), 0);
    // Only the colour is unfit here, yet the vertex stays dry: the arguments are checked before
    // the water is stored.
    EXPECT_FALSE(Run("CurMap:SetWater(1, 1, 5, 0, 0, 'blue')"));
    GWaterRecord record;
    map->GetWater(1, 1, record);
    EXPECT_FALSE(record.HasWater());
}

TEST_F(MapScriptTest, FadesSetTheirStepsColourAndCoveredFlag) {
    GCinematicState& fade = map->Cinematic;
    // Fades count quarter-second steps, so 2 seconds make 8; the sign tells a fade out, 8, from a
    // fade in, -8.
    ASSERT_TRUE(Run("CurMap:FadeOut(2, {0.5, 0, 1})")) << LastError();
    EXPECT_EQ(fade.fadeDuration, 8);
    EXPECT_EQ(fade.fadeColour, (std::array<float, 3>{0.5f, 0, 1}));
    // The counter is moved off 0 by hand so that the check below shows FadeIn restarting it.
    fade.fadeCounter = 3;
    ASSERT_TRUE(Run("CurMap:FadeIn(2)"));
    EXPECT_EQ(fade.fadeDuration, -8);
    EXPECT_EQ(fade.fadeCounter, 0);
    EXPECT_EQ(fade.fadeColour, (std::array<float, 3>{0, 0, 0}));
    ASSERT_TRUE(Run("CurMap:FadeOut(0.1)"));
    EXPECT_EQ(fade.fadeDuration, 0);
    ASSERT_TRUE(Run("CurMap:FadeIn(1e30)"));
    // The step count is limited before the sign is applied, so the result is -INT32_MAX and not
    // INT32_MIN.
    EXPECT_EQ(fade.fadeDuration, -INT32_MAX);
    // With a colour BlackOut leaves faded false, and without one it sets it. The fade in progress
    // ends, its duration going to 0.
    ASSERT_TRUE(Run("CurMap:BlackOut({1, 1, 1})"));
    EXPECT_FALSE(fade.faded);
    EXPECT_EQ(fade.fadeDuration, 0);
    ASSERT_TRUE(Run("CurMap:BlackOut()"));
    EXPECT_TRUE(fade.faded);
    ASSERT_TRUE(Run("CurMap:FadeOut(1)"));
    EXPECT_FALSE(fade.faded);
    EXPECT_FALSE(Run("CurMap:FadeOut()"));
    EXPECT_FALSE(Run("CurMap.BlackOut()"));
}

TEST_F(MapScriptTest, ClearingCameraMovementHoldsTheLastKeyWithoutItsTrigger) {
    GCameraTrack& track = map->Cinematic.track;
    track.MoveTo({{400, 0, 0}, {1, 0, 0}, 75}, -2.0f, "Arrived");
    ASSERT_TRUE(Run("CurMap:ClearCameraMovement()")) << LastError();
    std::vector<std::string> enabled;
    // Step reports the triggers to enable through the callback. None is reported although the key
    // was given Arrived, while the view still has that key's position.
    track.Step([&](const std::string& name) { enabled.push_back(name); });
    EXPECT_TRUE(enabled.empty());
    GCameraView view0, view1;
    track.GetStepView(view0, view1);
    EXPECT_EQ(view0.position, (std::array<float, 3>{400, 0, 0}));
}

} // namespace
