// Light sets: size classes, strongest-first assignment and the four constant writers.
#include "render/gfx_light_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// x goes into both the position and the colour, and RecordXs reads it back from the position to
// tell which light landed in which slot. The key alone decides the order.
GFXGatheredLight Light(uint32_t key, float x) {
    GFXGatheredLight light;
    light.key = key;
    light.record.position = {x, 0.0f, 0.0f, 7.0f};
    light.record.colour = {x, 1.0f, 2.0f, 9.0f};
    return light;
}

// The x of each record, with the empty record as -1.
std::vector<float> RecordXs(const GFXLightSet& set) {
    std::vector<float> xs;
    for (uint32_t k = 0; k < set.Count(); ++k)
        xs.push_back(set.Record(k).position[0]);
    return xs;
}

// The number of slots is 0, 3 or 6, whichever first holds the lights given, and slots left over
// stay empty. Of seven lights the weakest is dropped: keys 7, 6, 5, 4, 3, 2 belong to x 2, 4, 5,
// 7, 3, 6, and key 1 finds no slot.
TEST(LightSet, TakesStrongestFirstInFixedSizeClasses) {
    struct Case {
        std::vector<GFXGatheredLight> lights;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{Light(5, 10)}, {10, -1, -1}},
        {{Light(1, 10), Light(9, 20), Light(4, 30)}, {20, 30, 10}},
        {{Light(1, 1), Light(2, 2), Light(3, 3), Light(4, 4)}, {4, 3, 2, 1, -1, -1}},
        {{Light(1, 1), Light(7, 2), Light(3, 3), Light(6, 4), Light(5, 5), Light(2, 6), Light(4, 7)},
         {2, 4, 5, 7, 3, 6}},
        // Equal keys keep the order they came in, so the choice never depends on anything else.
        {{Light(3, 1), Light(3, 2), Light(8, 3), Light(3, 4)}, {3, 1, 2, 4, -1, -1}},
    };
    for (const Case& c : cases) {
        // A new set for each case, so that no array from the case before can hide a missing clear.
        GFXLightSet set;
        set.Assign(c.lights);
        EXPECT_EQ(RecordXs(set), c.expected) << "with " << c.lights.size() << " lights";
    }
}

TEST(LightSet, ReusesArrayWithinClassAndClearsStaleSlots) {
    GFXLightSet set;
    const std::vector<GFXGatheredLight> three = {Light(1, 1), Light(2, 2), Light(3, 3)};
    set.Assign(three);
    const GFXLightRecord* array = &set.Record(0);
    // One light still falls in the class of three, so the array must stay where it is.
    const std::vector<GFXGatheredLight> one = {Light(1, 50)};
    set.Assign(one);
    EXPECT_EQ(&set.Record(0), array);
    EXPECT_EQ(RecordXs(set), (std::vector<float>{50, -1, -1}));
    // Slot 1 held the light with key 2 until now. Its colour must be zeroed along with its
    // position.
    EXPECT_EQ(set.Record(1).colour, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(LightSet, EmptyAfterSixWritesNothing) {
    GFXLightSet set;
    std::vector<GFXGatheredLight> six;
    for (uint32_t k = 0; k < 6; ++k)
        six.push_back(Light(k, static_cast<float>(k)));
    set.Assign(six);
    set.Assign({});
    EXPECT_EQ(set.Count(), 0u);
    std::array<GFXConstantRegister, 12> registers{};
    // Twelve registers are room for six records of two registers each. The 42s would show a write
    // made for lights that are no longer there.
    registers.fill({42, 42, 42, 42});
    EXPECT_EQ(set.WriteConstants(registers.data()), 0u);
    EXPECT_EQ(set.WriteConstantsLocal(GFXIdentity34, registers.data()), 0u);
    EXPECT_EQ(set.WritePositionsLocal(GFXIdentity34, registers.data()), 0u);
    EXPECT_EQ(set.WriteColours(registers.data()), 0u);
    EXPECT_EQ(registers[0], (GFXConstantRegister{42, 42, 42, 42}));
}

TEST(LightSet, WritersFixFourthComponentsAndMoveIntoTwinSpace) {
    GFXLightSet set;
    GFXGatheredLight light;
    light.record.position = {10.0f, 5.0f, 0.0f, 3.0f};
    light.record.colour = {0.5f, 0.25f, 0.125f, 9.0f};
    set.Assign(std::vector<GFXGatheredLight>{light});
    // Scaled by 2, turned 90 degrees about z, standing at (10, 0, 0).
    const GFXMatrix34 matrix{0, -2, 0, 10, 2, 0, 0, 0, 0, 0, 2, 0};
    const GFXConstantRegister empty{-1, -1, -1, 0};
    const GFXConstantRegister colour{0.5f, 0.25f, 0.125f, 2.0f};
    const GFXConstantRegister noColour{0, 0, 0, 2.0f};

    std::array<GFXConstantRegister, 12> r{};
    // The result counts records, not registers: three records fill six registers, position and
    // colour in turn.
    ASSERT_EQ(set.WriteConstants(r.data()), 3u);
    EXPECT_EQ(r[0], (GFXConstantRegister{10, 5, 0, 0}));
    EXPECT_EQ(r[1], colour);
    EXPECT_EQ(r[2], empty);
    EXPECT_EQ(r[3], noColour);

    ASSERT_EQ(set.WriteConstantsLocal(matrix, r.data()), 3u);
    // The light is (0, 5, 0) away from the twin, whose x axis points along world +y, so it lies at
    // x = 5 in twin space. A full inverse would give 2.5: the turn is undone but not the scale,
    // which keeps distances in world units.
    EXPECT_NEAR(r[0][0], 5.0f, 1e-5f);
    EXPECT_NEAR(r[0][1], 0.0f, 1e-5f);
    EXPECT_NEAR(r[0][2], 0.0f, 1e-5f);
    EXPECT_EQ(r[0][3], 0.0f);
    EXPECT_EQ(r[1], colour);

    ASSERT_EQ(set.WritePositionsLocal(matrix, r.data()), 3u);
    EXPECT_NEAR(r[0][0], 5.0f, 1e-5f);
    EXPECT_EQ(r[0][3], 0.0f);
    // Positions are packed one register per record here, so r[1] is the second record's position.
    // It held a colour with 2 in the fourth component before this call.
    EXPECT_EQ(r[1][3], 0.0f);

    ASSERT_EQ(set.WriteColours(r.data()), 3u);
    EXPECT_EQ(r[0], colour);
    // Colours are packed the same way, which makes r[2] the third record's colour.
    EXPECT_EQ(r[2], noColour);
}

} // namespace
