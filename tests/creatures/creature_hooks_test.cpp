// What units ask of creatures: their destinations, leaving a garrison, idling.
#include "creature_test_support.h"
#include "creatures/creature_hooks.h"
#include "creatures/g_unit_creature.h"
#include "map/g_creature_dest.h"

namespace creature_test {
namespace {

// Calls the creature hooks directly on creatures and on a plain unit, then checks the state they
// leave behind. The fixture puts its own hooks in place of the base fixture's and gives the
// template no collision. Tests first bring a creature into the state a hook expects, such as
// garrisoned or walking.
class CreatureHooksTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        test::InstallService(creature_hooks, &creatureHooks);
        soldiers.HasCollision = false;
    }
    void TearDown() override {
        // The base fixture's hooks go back in before this fixture's own are destroyed.
        test::InstallService(creature_hooks, &hooks);
        CreatureTest::TearDown();
    }
    GUnitCreature& MakeCreature(float x, float y) {
        GMapObjectBase* object = map->NewObject(state, &soldiers, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1);
        return *object->As<GUnitCreature>();
    }

    GCreatureHooksForUnits creatureHooks;
    GUnitCreatureTemplate soldiers{"Soldiers"};
};

TEST_F(CreatureHooksTest, OnlyCreaturesHaveDestinations) {
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& wall = Make(targets, 1000, 1000);
    EXPECT_EQ(creatureHooks.Destination(c), &c.Destination());
    EXPECT_EQ(creatureHooks.Destination(wall), nullptr);
    EXPECT_FALSE(creatureHooks.FindFreeSpot(wall, map->Searches()));
}

TEST_F(CreatureHooksTest, LeavingWaitsOutTheTeleporterTimeThenFindsRoom) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // The last value is the teleporter time. Two calls count it down from 2 to 0 and fail; the
    // third finds room at the creature's own place and overwrites the zeroed PositionEnd.
    c.Path = {{1200, 1000, 0, 0, 0, 2}};
    c.SetPositionEnd(0, 0);
    EXPECT_FALSE(creatureHooks.FindFreeSpot(c, map->Searches()));
    EXPECT_FALSE(creatureHooks.FindFreeSpot(c, map->Searches()));
    EXPECT_EQ(c.Path[0].teleporter_time, 0);
    EXPECT_TRUE(creatureHooks.FindFreeSpot(c, map->Searches()));
    EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{900, 1000}));
}

TEST_F(CreatureHooksTest, LeavingTheGarrisonHeadsForTheDestination) {
    GUnitCreature& c = MakeCreature(900, 1000);
    c.Destination().SetLocation(*map, {1100, 1000, 0}, c);
    // Builds the garrisoned state by hand: out of its cell, flagged, destination off the map. The
    // destination's coordinates survive Remove, so the new path can lead to 1100.
    c.UnlinkFromCell(*c.CurrentCell);
    c.Flags |= GMapObjectFlags::Garrisoned;
    c.Destination().Remove(*map, c);
    creatureHooks.Ungarrison(c);
    EXPECT_EQ(c.Flags & GMapObjectFlags::Garrisoned, 0u);
    EXPECT_EQ(c.CurrentCell, &map->CellAt(900, 1000));
    EXPECT_NE(c.Destination().cell, nullptr);
    ASSERT_EQ(c.Path.size(), 1u);
    EXPECT_EQ(c.Path[0].x, 1100.0f);
}

TEST_F(CreatureHooksTest, IdleGoesThroughTheMainState) {
    GUnitCreature& c = MakeCreature(900, 1000);
    c.SetActionType(GCreatureActionType::Walk);
    // One blank waypoint is enough to show that idling also clears the path.
    c.Path.resize(1);
    creatureHooks.Idle(c);
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::Idle);
    EXPECT_TRUE(c.Path.empty());
}

} // namespace
} // namespace creature_test
