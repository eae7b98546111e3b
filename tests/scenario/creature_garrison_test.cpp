// The garrison hand-over in a running scenario: a creature whose path passes a unit's garrisoning
// teleport is taken into the unit's garrison at the map's update, waits there the teleport's time in
// steps, comes out and walks on; a full unit, or one removed meanwhile, leaves the creature idle at
// the teleport's far end.
#include "creature_scenario_fixture.h"

#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"

namespace {

namespace A = GCreatureActionType;

class CreatureGarrisonTest : public test::CreatureScenarioFixture {
protected:
    // A creature walking through the holder's teleport at (2000, 2000) on to (2010, 2000), waiting
    // `wait` steps inside.
    GUnitCreature& Walker(const GUnitBI& holder, int32_t wait) {
        GUnitCreature& c = Make(900, 1000);
        c.WalkSpeed = 40.0f;
        c.Destination().SetLocation(*map, {2010, 2000, 0}, c);
        c.Path = {{902, 1000, 0}, {2000, 2000, 0, path_step_teleport, holder.ID, wait}, {2010, 2000, 0}};
        c.SetAction(A::Walk, {2010, 2000, 0});
        return c;
    }
    static bool InItsCell(const GMapObjectBase& c) {
        for (const GMapCellPlayerLists& lists : c.CurrentCell->players)
            for (const GMapObjectBase* o = lists.creatures.head; o; o = o->NextInCell)
                if (o == &c) return true;
        return false;
    }

    GUnitBITemplate towers{"Tower"};
};

TEST_F(CreatureGarrisonTest, ACreatureEntersTheGarrisonWaitsAndWalksOn) {
    GUnitBI& holder = *Place(towers, 2000, 2060).As<GUnitBI>();
    GUnitCreature& c = Walker(holder, 3);
    RunStep();
    ASSERT_NE(c.Flags & GMapObjectFlags::Garrisoned, 0u);
    EXPECT_EQ(holder.GarrisonList, (std::deque<uint32_t>{c.ID}));
    EXPECT_FALSE(InItsCell(c));
    // The teleport's time, one step at a time, then it is put back on the map.
    for (int step = 0; step < 3; ++step) {
        RunStep();
        EXPECT_NE(c.Flags & GMapObjectFlags::Garrisoned, 0u) << step;
    }
    RunStep();
    EXPECT_EQ(c.Flags & GMapObjectFlags::Garrisoned, 0u);
    EXPECT_TRUE(holder.GarrisonList.empty());
    EXPECT_TRUE(InItsCell(c));
    for (int step = 0; step < 4 && c.Action.Type() != A::Idle; ++step)
        RunStep();
    EXPECT_EQ(c.Action.Type(), A::Idle);
    EXPECT_EQ(c.x, 2010.0f);
    EXPECT_EQ(c.y, 2000.0f);
}

TEST_F(CreatureGarrisonTest, AFullOrRemovedHolderLeavesTheCreatureIdleAtTheFarEnd) {
    const struct {
        const char* name;
        int32_t cap;
        bool removed;
    } cases[] = {{"full", 0, false}, {"removed", 5, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        towers.GarrisonCap = k.cap;
        towers.GarrisonManualCap = k.cap;
        GUnitBI& holder = *Place(towers, 2000, 2060).As<GUnitBI>();
        GUnitCreature& c = Walker(holder, 3);
        // Flagged to leave the world: the object pass deletes it before the map hands over.
        if (k.removed) holder.Flags |= GMapObjectFlags::Removed;
        RunStep();
        EXPECT_EQ(c.Flags & GMapObjectFlags::Garrisoned, 0u);
        EXPECT_EQ(c.Action.Type(), A::Idle);
        EXPECT_EQ(c.x, 2000.0f);
        EXPECT_EQ(c.y, 2000.0f);
        EXPECT_TRUE(c.Path.empty());
        if (!k.removed) {
            EXPECT_TRUE(holder.GarrisonList.empty());
        }
        c.Flags |= GMapObjectFlags::Removed;
        if (!k.removed) holder.Flags |= GMapObjectFlags::Removed;
        RunStep();
    }
}

} // namespace
