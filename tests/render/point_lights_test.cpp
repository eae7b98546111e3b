// Point-light gathering: ranking by brightness over squared distance, the six strongest, and the
// inputs that would break the order.
#include "render/gfx_light_object.h"
#include "render/gfx_point_lights.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The x coordinate doubles as a label: tests give each light its own x and read it back through
// Order, so they can tell which record ended up where.
GFXLightRecord Marked(float x) {
    GFXLightRecord record;
    record.position = {x, 0.0f, 0.0f, 1.0f};
    return record;
}

// Gives the labels in the order Strongest() yields them, so one comparison checks both which
// lights were kept and how they rank.
std::vector<float> Order(const GFXLightRanking& ranking) {
    std::vector<float> xs;
    for (const GFXLightRanking::Entry& entry : ranking.Strongest())
        xs.push_back(entry.record.position[0]);
    return xs;
}

// Seven candidates compete for six places, so label 5 with weight 2 / 4 = 0.5 drops out. Labels 2
// (8 / 4) and 3 (2 / 1) both weigh 2, and the one added later comes first.
TEST(LightRanking, KeepsTheSixStrongestLaterFirstOnATie) {
    GFXLightRanking ranking;
    // Weights 1, 4, 2, 2, 9, 0.5, 3 (brightness over squared distance).
    const float brightness[] = {1, 16, 8, 2, 9, 2, 3};
    const float distance2[] = {1, 4, 4, 1, 1, 4, 1};
    for (int i = 0; i < 7; ++i)
        ranking.Add(brightness[i], distance2[i], Marked(static_cast<float>(i)));
    // The count takes in the light that was pushed out, so it can exceed the number of entries
    // kept.
    EXPECT_EQ(ranking.Candidates(), 7u);
    EXPECT_EQ(Order(ranking), (std::vector<float>{4, 1, 6, 3, 2, 0}));
}

// Not-a-number compares false with everything, so a weight of that kind would leave the sorted
// order undefined. The ranking has to settle such inputs before it compares them.
TEST(LightRanking, DarkLightsAndNotANumberKeepTheOrderTotal) {
    GFXLightRanking ranking;
    ranking.Add(0.0f, 0.0f, Marked(1)); // 0 / 0: skipped, it adds nothing
    ranking.Add(5.0f, 0.0f, Marked(2)); // on the lit point: infinitely strong
    ranking.Add(std::numeric_limits<float>::quiet_NaN(), 1.0f, Marked(3));
    ranking.Add(1.0f, std::numeric_limits<float>::quiet_NaN(), Marked(4)); // counts as 0
    ranking.Add(1.0f, 1.0f, Marked(5));
    // Lights 2, 4 and 5 remain. A brightness that is not a number drops the light, while such a
    // distance keeps it with weight 0, which puts it last.
    EXPECT_EQ(ranking.Candidates(), 3u);
    EXPECT_EQ(Order(ranking), (std::vector<float>{2, 5, 4}));
}

class LightGathering : public ::testing::Test {
protected:
    // The scene keeps the light; the reference is only for further changes. Position and section
    // come from the same x and y, so the two agree.
    GFXLightObject& AddLight(float x, float y, float z, float reach, float brightness) {
        auto* light = scene->NewTwin<GFXLightObject>(++id, nullptr, 1000.0f);
        light->position = {x, y, z};
        light->reach = reach;
        light->brightness = brightness;
        light->PlaceInSection(*scene, x, y);
        return *light;
    }

    // Must stay declared before the scene: the scene is built from it and is given pointers into
    // its arrays, and members are destroyed in reverse order.
    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    uint32_t id = 0;
};

TEST_F(LightGathering, ASectionTakesTheSixStrongestOfItsNeighbourhood) {
    // Seven lights 10 units above the ground of section (1, 1), brightness 100 .. 700.
    for (int i = 0; i < 7; ++i)
        AddLight(600.0f + 20.0f * static_cast<float>(i), 700.0f, 10.0f, 50.0f,
                 100.0f * static_cast<float>(i + 1));
    // Outside the square by more than its reach, though near a corner.
    AddLight(1100.0f, 1100.0f, 10.0f, 50.0f, 1e6f);
    std::array<GFXLightRecord, GFXLightSetMaxRecords> out{};
    // Seven lights qualify but six are returned. The far light must be ruled out by its reach,
    // because by weight it would lead: about 1e6 / 11652 = 86 from the corner, against 700 / 100 =
    // 7 for the best of the others.
    ASSERT_EQ(GatherSectionLights(*scene, 1, 1, out), 6u);
    // Slot i holds light 6 - i: brightness 700 at x = 720 comes first and 200 at x = 620 last. The
    // weakest, at x = 600, is the one left out.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i].position[0], 600.0f + 20.0f * static_cast<float>(6 - i)) << i;
}

// The return value is the number of lights found, while the set is filled up to three or six
// records. An x of -1 marks the first filler record, right after the real ones.
TEST_F(LightGathering, ATwinGetsASetOfThreeOrSix) {
    GFXLightSet set;
    AddLight(100.0f, 100.0f, 0.0f, 50.0f, 1.0f);
    EXPECT_EQ(GatherTwinLights(*scene, {100.0f, 110.0f, 0.0f}, 5.0f, set), 1u);
    ASSERT_EQ(set.Count(), 3u);
    EXPECT_EQ(set.Record(1).position[0], -1.0f);
    for (int i = 0; i < 3; ++i)
        AddLight(100.0f + static_cast<float>(i), 90.0f, 0.0f, 50.0f, 1.0f);
    // The same set is used again: four lights no longer fit in three records, so it grows to six,
    // with fillers from index 4.
    EXPECT_EQ(GatherTwinLights(*scene, {100.0f, 110.0f, 0.0f}, 5.0f, set), 4u);
    ASSERT_EQ(set.Count(), 6u);
    EXPECT_EQ(set.Record(4).position[0], -1.0f);
}

// Converting a float that is not finite or is out of range to an integer is undefined in C++, so
// the section range has to be limited first. The one light at the origin is still found each time.
TEST_F(LightGathering, PositionsThatAreNotFiniteOrFarPickSectionsSafely) {
    GFXLightSet set;
    AddLight(0.0f, 0.0f, 0.0f, 50.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(GatherTwinLights(*scene, {nan, nan, nan}, 5.0f, set), 1u);
    EXPECT_EQ(GatherTwinLights(*scene, {INFINITY, -1e30f, 0.0f}, nan, set), 1u);
    EXPECT_EQ(GatherTwinLights(*scene, {1e30f, 1e30f, 0.0f}, 1e30f, set), 1u);
}

} // namespace

namespace {

// Diagonal neighbours count too: (1, 0) gets its 25 from (0, 0) beside it and (2, 1) across the
// corner.
TEST(SectionWaterLevels, MissingLevelsComeFromTheNeighboursAndTheFillEnds) {
    TestSceneGrids grids{3, 2};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    // Levels: only (0, 0) = 10 and (2, 1) = 40.
    scene->Section(0, 0).waterLevel = 10.0f;
    scene->Section(2, 1).waterLevel = 40.0f;
    scene->FillMissingSectionLevels();
    // Row by row, each filled level seen at once: (1, 0) = 25 from 10 and 40; (2, 0) = (25 + 40) / 2;
    // (0, 1) = (10 + 25) / 2; (1, 1) = (10 + 25 + 32.5 + 17.5 + 40) / 5.
    EXPECT_EQ(scene->Section(1, 0).waterLevel, 25.0f);
    // Shows that levels filled earlier in the pass are used: from the given levels alone this
    // section would get 40.
    EXPECT_EQ(scene->Section(2, 0).waterLevel, 32.5f);
    EXPECT_EQ(scene->Section(0, 1).waterLevel, 17.5f);
    EXPECT_EQ(scene->Section(1, 1).waterLevel, 25.0f);

    // A map without water: no level anywhere, and the fill still ends.
    std::unique_ptr<GFXScene> dry = grids.MakeScene();
    // A loop that ran until no section lacked a level would never finish here, as there is nothing
    // to spread.
    dry->FillMissingSectionLevels();
    EXPECT_EQ(dry->Section(1, 1).waterLevel, GFXNoWaterLevel);
}

} // namespace
