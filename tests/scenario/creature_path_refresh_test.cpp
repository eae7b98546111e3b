// Creatures in a running scenario when the ground under them changes: the step's path-map refresh
// rebuilds the region and moves the creatures that no longer fit there to the nearest free place,
// idling those that stood still, while start-up's refresh moves nobody.
#include "creature_scenario_fixture.h"

#include <cmath>

namespace {

class CreaturePathRefreshTest : public test::CreatureScenarioFixture {
protected:
    // Terrain vertices 32 units apart, alternately 0 and 200 high: no path cell of the square is
    // walkable; the region is queued for the next refresh.
    void Cliffs(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                map->SetElevation(x, y, static_cast<int16_t>((x + y) % 2 ? 200 : 0));
        map->PathMap()->update_area(
            GPathMapChange(static_cast<float>(x0) * 32.0f, static_cast<float>(y0) * 32.0f,
                           static_cast<float>(x1) * 32.0f, static_cast<float>(y1) * 32.0f));
    }
    bool FitsWhereItStands(const GUnitCreature& c) {
        return map->PathMap()->has_clearance({c.x, c.y, c.MapLevel}, c.Scale[0] * soldiers.PathingRadius);
    }
};

TEST_F(CreaturePathRefreshTest, TheStepMovesCreaturesTheRebuiltGroundNoLongerHolds) {
    GUnitCreature& inside = Make(1000, 1000);
    GUnitCreature& locked = Make(1040, 1000);
    locked.Flags |= GMapObjectFlags::PathLock;
    GUnitCreature& outside = Make(1600, 1000);
    // Start-up's refresh rebuilds the ground but moves nobody.
    Cliffs(28, 28, 35, 35);
    map->UpdatePathMap(false);
    EXPECT_FALSE(FitsWhereItStands(inside));
    EXPECT_EQ(inside.x, 1000.0f);

    Cliffs(28, 28, 35, 35);
    RunStep();
    EXPECT_TRUE(FitsWhereItStands(inside)) << inside.x << "," << inside.y;
    EXPECT_LT(std::hypot(inside.x - 1000.0f, inside.y - 1000.0f), 512.0f);
    EXPECT_GE(std::max(std::fabs(inside.x - 1008.0f), std::fabs(inside.y - 1008.0f)), 120.0f)
        << "out of the square of cliffs: " << inside.x << "," << inside.y;
    // It moved where it stands and where its step ends, and it stood still, so it idles.
    EXPECT_EQ(inside.PositionEnd, (std::array<float, 2>{inside.x, inside.y}));
    EXPECT_EQ(inside.Action.Type(), GCreatureActionType::Idle);
    // A path-locked creature stays, as does one outside the rebuilt region.
    EXPECT_EQ(locked.x, 1040.0f);
    EXPECT_EQ(outside.x, 1600.0f);
    EXPECT_EQ(outside.y, 1000.0f);
}

} // namespace
