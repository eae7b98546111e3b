// The creature's step: walking and running along its path with the fatigue fallback, teleports,
// the slow-down behind a creature ahead, blocked path ends and stuck pauses, level-ups, and the push
// away from fighting neighbours.
#include "creature_test_support.h"
#include "creatures/g_unit_creature.h"
#include "map/g_creature_dest.h"
#include "path/gpathmap.h"
#include "units/sync_hash.h"
#include "units/unit_services.h"

namespace creature_test {
namespace {

namespace A = GCreatureActionType;

// Drives creatures one update at a time and reads where each step leaves them. Speeds and rates
// are per second and a step applies a quarter of them, so the round numbers in SetUp give exact
// results: 16 walks 4 units, 32 runs 8, and a collision force of 10 pushes 2.5. Tests go through
// Step for the whole update, or call Walk, Separate and ResumeAction directly to see one part
// alone. Script handlers count the walk, stuck and level-up events.
class CreatureStepTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        test::InstallService(unit_services, &unitServices);
        // Labelled areas, so that the destinations on the open ground are reachable.
        engine_settings->pathMapUpdatesPerStep = 1000;
        map->PathMap()->update_area(GPathMapChange(0, 0, map->WorldWidth(), map->WorldHeight()));
        map->UpdatePathMap(false);
        Declare({"walks", "stucks", "Walked", "Stucked", "levels", "Levelled"});
        ASSERT_TRUE(Run("walks = 0 stucks = 0 levels = 0 Walked = function(u) walks = walks + 1 end "
                        "Stucked = function(u) stucks = stucks + 1 end "
                        "Levelled = function(u) levels = levels + 1 end"));
        engine_settings->collisionForce = 10.0f;
        // Creatures made from this template walk straight to their goal, so path lengths in the
        // tests are known. MakeColliding turns collision on for single creatures instead.
        soldiers.HasCollision = false;
        soldiers.CollisionRadius = 2.0f;
        soldiers.WalkSpeed = 16.0f;
        soldiers.RunSpeed = 32.0f;
        soldiers.Handler(GCreatureEvent::OnWalk) = GlobalRef("Walked");
        soldiers.Handler(GCreatureEvent::OnStuck) = GlobalRef("Stucked");
        soldiers.Handler(GCreatureEvent::OnLevelUp) = GlobalRef("Levelled");
    }
    void TearDown() override {
        // The slot points at a member of this fixture, so it is emptied before the fixture is
        // destroyed.
        test::InstallService(unit_services, nullptr);
        CreatureTest::TearDown();
    }
    GUnitCreature& MakeCreature(float x, float y, int32_t owner = 1) {
        GMapObjectBase* object =
            map->NewObject(state, &soldiers, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner);
        return *object->As<GUnitCreature>();
    }
    // A creature that collides, on a map without a path map: its path is laid by hand.
    GUnitCreature& MakeColliding(float x, float y) {
        GUnitCreature& c = MakeCreature(x, y);
        // Sets the flag on the creature alone; the shared template stays without collision.
        c.Flags |= GMapObjectFlags::HasCollision;
        // The boxes the neighbour searches test, as the map's update leaves them.
        for (uint32_t i = 0; i < map->CellsAcross() * map->CellsDown(); ++i)
            map->CellByIndex(i).UpdateBounds();
        return c;
    }
    // Each step starts from a fresh hash, and both the hash and the result of Update are dropped.
    // A test that needs either one calls Update itself.
    void Step(GUnitCreature& c, int steps = 1, GObjectStepPhase phase = {}) {
        for (int i = 0; i < steps; ++i) {
            uint32_t hash = 0;
            c.Update(0, phase, hash);
        }
    }
    double Global(const char* name) {
        // The guard restores the stack on return, after the value pushed by GetGlobal has been
        // read.
        LuaStackGuard guard(state);
        state.GetGlobal(name);
        return state.ValueAt(-1).AsNumber();
    }

    GUnitServicesForUnits unitServices;
    GUnitCreatureTemplate soldiers{"Soldiers"};
};

// An update first moves the creature to the PositionEnd left by the step before, then sets the
// next one, so x trails by a step. From 900 the ends are 904, 908 and 910; the last is cut short
// at the goal, and only the fourth step, with x at 910, turns to Idle.
TEST_F(CreatureStepTest, WalksOneQuarterOfItsSpeedAStepAndIdlesOnArrival) {
    GUnitCreature& c = MakeCreature(900, 1000);
    ASSERT_TRUE(c.WalkTo(state, {910, 1000, 0}, false, 0));
    Step(c);
    EXPECT_EQ(c.x, 900.0f);
    EXPECT_EQ(c.PositionEnd[0], 904.0f);
    Step(c);
    EXPECT_EQ(c.x, 904.0f);
    EXPECT_EQ(c.PositionEnd[0], 908.0f);
    Step(c);
    EXPECT_EQ(c.PositionEnd[0], 910.0f);
    EXPECT_EQ(c.Action.Type(), A::Walk);
    Step(c);
    EXPECT_EQ(c.x, 910.0f);
    EXPECT_EQ(c.Action.Type(), A::Idle);
    EXPECT_TRUE(c.Path.empty());
}

TEST_F(CreatureStepTest, RunningFallsBackToWalkingInTheStepFatigueRunsOut) {
    soldiers.FatigueUseRate = 4.0f;
    GUnitCreature& c = MakeCreature(900, 1000);
    // A use rate of 4 costs 1 a step, so this is spent entirely in the first step.
    c.Fatigue = 1.0f;
    ASSERT_TRUE(c.WalkOrRunTo(state, {1000, 1000, 0}, true, true));
    ASSERT_EQ(c.Action.Type(), A::Run);
    // The count is taken after the order, so the comparison below sees only the handler call made
    // within the step.
    const double walksBefore = Global("walks");
    Step(c);
    EXPECT_EQ(c.Action.Type(), A::Walk);
    EXPECT_EQ(c.Fatigue, 0.0f);
    EXPECT_EQ(Global("walks"), walksBefore + 1.0);
    // The switch is handled again as a walk in the same step.
    EXPECT_EQ(c.PositionEnd[0], 904.0f);
}

TEST_F(CreatureStepTest, RunningMovesAtRunSpeedAndRestRegainsFatigue) {
    soldiers.FatigueUseRate = 4.0f;
    soldiers.FatigueRechargeRate = 2.0f;
    GUnitCreature& c = MakeCreature(900, 1000);
    ASSERT_TRUE(c.WalkOrRunTo(state, {1000, 1000, 0}, true, true));
    Step(c);
    EXPECT_EQ(c.PositionEnd[0], 908.0f);
    EXPECT_EQ(c.Fatigue, 99.0f);
    c.Idle(state);
    // At a quarter of 2 a step, three steps of rest would bring 99 to 100.5; the value stops at
    // the cap of 100.
    Step(c, 3);
    EXPECT_EQ(c.Fatigue, 100.0f);
}

TEST_F(CreatureStepTest, LevelRisesOnlyPastTheCap) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // Experience equal to the cap is not enough. One point more raises the level, and the
    // experience then restarts at 0 instead of carrying the extra over.
    c.Experience = soldiers.ExperienceCapFactor;
    Step(c);
    EXPECT_EQ(c.Level, 1);
    c.Experience = soldiers.ExperienceCapFactor + 1;
    Step(c);
    EXPECT_EQ(c.Level, 2);
    EXPECT_EQ(c.Experience, 0);
    EXPECT_EQ(Global("levels"), 1.0);
}

TEST_F(CreatureStepTest, ATeleportOnThePathMovesTheCreatureToItsFarEnd) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // The path is laid by hand, so the destination has to be set as well: the path that follows
    // the teleport is built towards it.
    c.Destination().SetLocation(*map, {2010, 2000, 0}, c);
    c.WalkSpeed = 40.0f;
    c.Path = {{902, 1000, 0, path_step_walk}, {2000, 2000, 0, path_step_teleport}, {2010, 2000, 0}};
    c.SetAction(A::Walk, {2010, 2000, 0});
    // Walk is called without Update, so a change in x here comes from the teleport itself;
    // ordinary walking changes only PositionEnd.
    ASSERT_TRUE(c.Walk(40.0f));
    // Without collision the new path leads straight to the destination, and the rest of the step
    // (10 - 2 units) is walked from the far end.
    EXPECT_EQ(c.x, 2000.0f);
    EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{2008, 2000}));
}

// Unlike a plain teleport, this one ends the movement at the far end: the 8 units left of the step
// are not walked, and one path step remains, carrying the time 6 given with the teleport.
TEST_F(CreatureStepTest, AGarrisoningTeleportHandsTheCreatureOver) {
    GUnitCreature& c = MakeCreature(900, 1000);
    c.Path = {{902, 1000, 0}, {2000, 2000, 0, path_step_teleport, 77, 6}, {2010, 2000, 0}};
    ASSERT_TRUE(c.Walk(40.0f));
    EXPECT_EQ(c.x, 2000.0f);
    EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{2000, 2000}));
    ASSERT_EQ(c.Path.size(), 1u);
    EXPECT_EQ(c.Path[0].teleporter_time, 6);
}

TEST_F(CreatureStepTest, ACreatureCloseBehindASlowerOneSlowsDown) {
    GUnitCreature& ahead = MakeColliding(1010, 1000);
    ahead.SetAction(A::Walk, {1200, 1000, 0});
    ahead.WalkSpeed = 8.0f;
    GUnitCreature& behind = MakeColliding(1000, 1000);
    behind.Path = {{1200, 1000, 0}};
    // The full quarter step would be 4 units; the slow-down leaves about 0.36.
    ASSERT_TRUE(behind.Walk(16.0f));
    // Same direction (d = 1), 10 units apart within a following spacing of 28: at most
    // (0 + 10 / 28) x 0.5 x 8 x 0.25 units.
    EXPECT_FLOAT_EQ(behind.PositionEnd[0], 1000.0f + (10.0f / 28.0f) * 0.5f * 8.0f * 0.25f);

    // One moving the other way, or one behind, does not slow it.
    ahead.Forward2d = {-1, 0};
    // The first call left x at 1000, so this walk starts from the same spot and covers the full 4
    // units.
    ASSERT_TRUE(behind.Walk(16.0f));
    EXPECT_FLOAT_EQ(behind.PositionEnd[0], behind.x + 4.0f);
}

TEST_F(CreatureStepTest, APathEndTakenByAFighterMakesTheCreatureStuckThenItResumes) {
    GUnitCreature& fighter = MakeColliding(1003, 1000);
    fighter.SetAction(A::Attacking, {0, 0, -1});
    GUnitCreature& c = MakeColliding(1000, 1000);
    c.Path = {{1003, 1000, 0}};
    c.SetAction(A::Walk, {1003, 1000, 0});
    // Without an animation, the length of the pause tested below cannot come from one.
    c.CurAnimation = nullptr;
    Step(c);
    EXPECT_EQ(c.Action.Type(), A::Stuck);
    EXPECT_EQ(c.PrevAction.Type(), A::Walk);
    EXPECT_EQ(Global("stucks"), 1.0);
    // Restarts the pause from zero, so the steps can be counted: three leave the creature Stuck
    // and the fourth takes up the walk kept in PrevAction.
    c.AnimationPosition = 0.0f;
    Step(c, 3);
    EXPECT_EQ(c.Action.Type(), A::Stuck);
    Step(c);
    EXPECT_EQ(c.Action.Type(), A::Walk);
}

TEST_F(CreatureStepTest, SeparateStepsAwayFromAFightingNeighbour) {
    GUnitCreature& fighter = MakeColliding(1000, 1000);
    fighter.SetAction(A::Attacking, {0, 0, -1});
    GUnitCreature& c = MakeColliding(1005, 1000);
    c.Separate();
    EXPECT_FLOAT_EQ(c.PositionEnd[0], 1005.0f + 10.0f * 0.25f);
    EXPECT_FLOAT_EQ(c.PositionEnd[1], 1000.0f);

    // Nobody fighting: nothing moves.
    fighter.SetAction(A::Walk, {0, 0, 0});
    // Clears the push of the first call, which would otherwise still stand in PositionEnd and hide
    // whether the second call moved anything.
    c.SetPositionEnd(c.x, c.y);
    c.Separate();
    EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{1005, 1000}));
}

TEST_F(CreatureStepTest, ResumeReissuesMovesAndIdlesOtherwise) {
    GUnitCreature& c = MakeCreature(900, 1000);
    c.SetAction(A::Run, {1000, 1000, 0});
    // A move is ordered again with its own destination, which lays a new path of one straight
    // step. Perform falls back to Idle, while Stuck is left as it is.
    c.ResumeAction(state);
    EXPECT_EQ(c.Action.Type(), A::Run);
    EXPECT_EQ(c.Path.size(), 1u);
    c.SetAction(A::Perform, {0, 0, -1});
    c.ResumeAction(state);
    EXPECT_EQ(c.Action.Type(), A::Idle);
    c.SetAction(A::Stuck, {0, 0, -1});
    c.ResumeAction(state);
    EXPECT_EQ(c.Action.Type(), A::Stuck);
}

TEST_F(CreatureStepTest, TheHashTakesTheCreatureAndLeavingTheMapRemovesIt) {
    GUnitCreature& c = MakeCreature(900, 1000);
    uint32_t hash = 7;
    EXPECT_FALSE(c.Update(0, {}, hash));
    EXPECT_EQ(hash, SyncHashMix(7, c.ID));
    // The end lies outside the map, so the next update moves the creature there and returns true,
    // which tells the caller to remove it.
    c.SetPositionEnd(-5, 1000);
    EXPECT_TRUE(c.Update(0, {}, hash));
}

} // namespace
} // namespace creature_test
