// The creature's idle and stuck orders, running fatigue, facing and level-ups.
#include "creature_test_support.h"
#include "creatures/g_unit_creature.h"
#include "map/g_creature_dest.h"

namespace creature_test {
namespace {

// Each case makes creatures from one shared template, puts them into a state by hand, calls a
// single order or step method, and checks the action records, the fields and the script calls that
// result. A Lua counter stored as the template's handler for one event shows whether that event
// was raised. Action and PrevAction can each hold a share in the TargetedCount of the unit they
// name, so a test that follows the count down to 0 has to release both.
class CreatureOrdersTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        Declare({"calls", "Count"});
        // The handler only counts, so it fits whichever event a test stores it under. A script
        // error ends SetUp here, and the test body is then not run.
        ASSERT_TRUE(Run("calls = 0 Count = function(u) calls = calls + 1 end"));
    }
    GUnitCreature& MakeCreature(float x, float y) {
        GMapObjectBase* object = map->NewObject(state, &soldiers, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1);
        return *object->As<GUnitCreature>();
    }
    // The handler sits on the template, not on a creature, so it has to be stored before
    // MakeCreature if the event raised by creation itself is to be counted.
    void Count(GCreatureEvent event) { soldiers.Handler(event) = GlobalRef("Count"); }
    int Calls() { return static_cast<int>(GlobalNumber("calls")); }

    GUnitCreatureTemplate soldiers{"Soldiers"};
};

TEST_F(CreatureOrdersTest, IdleDropsPathOrderAndTargetAndComesHome) {
    Count(GCreatureEvent::OnIdle);
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& a = Make(targets, 1000, 1000);
    // Creation idled the creature once already.
    ASSERT_TRUE(Run("calls = 0"));
    // From here to the marker, each thing that Idle resets gets a value it would not have after a
    // reset, so none of the checks below can pass by default.
    c.Path.resize(2);
    c.Flags |= GCreatureFlags::Ordered;
    c.AutoTargetPause = 9;
    c.SetAction(GCreatureActionType::Run, {5, 6, 0});
    // Naming the target takes a share in its TargetedCount; the 0 expected below shows that Idle
    // gives the share back.
    c.Action.SetTarget(*map, &a);
    c.SetPositionEnd(910, 1000);
    c.Destination().SetLocation(*map, {950, 1020, 0}, c);
    c.Idle(state);
    EXPECT_TRUE(c.Path.empty());
    EXPECT_EQ(c.Flags & GCreatureFlags::Ordered, 0u);
    EXPECT_EQ(c.AutoTargetPause, 0u);
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::Idle);
    EXPECT_EQ(a.TargetedCount, 0);
    // The step toward (910, 1000) is called off: the end position and the destination both return
    // to where the creature stands.
    EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{900, 1000}));
    EXPECT_EQ(c.Destination().x, 900.0f);
    EXPECT_EQ(Calls(), 1);
    // A garrisoned creature ignores it.
    c.Flags |= GMapObjectFlags::Garrisoned;
    // Walk serves as the marker here: had Idle run on the garrisoned creature, the type would read
    // Idle.
    c.SetActionType(GCreatureActionType::Walk);
    c.Idle(state);
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::Walk);
}

TEST_F(CreatureOrdersTest, StuckRemembersTheActionAndCountsItsTargetOnce) {
    Count(GCreatureEvent::OnStuck);
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& a = Make(targets, 1000, 1000);
    c.SetAction(GCreatureActionType::WalkToAttack, {5, 6, 0});
    c.Action.SetTarget(*map, &a);
    // A position in the middle of the animation, so the saved copy can be told from a fresh 0.
    c.AnimationPosition = 0.75f;
    c.Stuck(state);
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::Stuck);
    EXPECT_EQ(c.PrevAction.Type(), GCreatureActionType::WalkToAttack);
    EXPECT_EQ(c.PrevAction.targetId, a.ID);
    EXPECT_EQ(c.PrevAnimationPosition, 0.75f);
    // Both records have named the target by now, yet the count is 1 and not 2: the share goes over
    // to PrevAction instead of being taken a second time.
    EXPECT_EQ(a.TargetedCount, 1);
    EXPECT_EQ(Calls(), 1);
    // Stuck again while stuck, then back to idle: the count ends at 0, never below.
    c.Stuck(state);
    // Both records are released, so the target's count must reach 0 whichever of them still holds
    // the share after the second call.
    c.PrevAction.Reset(*map, GCreatureActionType::Idle);
    c.ResetAction(GCreatureActionType::Idle);
    EXPECT_EQ(a.TargetedCount, 0);
}

TEST_F(CreatureOrdersTest, RunningFallsBackToWalkingWhenTiredOrUnableToRun) {
    namespace A = GCreatureActionType;
    struct Case {
        float fatigue;
        float runSpeed;
        float walkSpeed;
        // The action before the step and the one expected after it; where they are equal, no
        // switch may be reported and OnWalk may not be raised.
        uint32_t type;
        uint32_t after;
        float fatigueAfter;
    };
    // FatigueUseRate 2: half a point a step.
    const Case cases[] = {
        {10.0f, 30.0f, 12.0f, A::Run, A::Run, 9.5f},                    // keeps running
        {0.5f, 30.0f, 12.0f, A::Run, A::Walk, 0.0f},                    // tired this step
        {0.25f, 30.0f, 12.0f, A::RunKeepPause, A::WalkKeepPause, 0.0f}, // never below 0
        {0.5f, 30.0f, 12.0f, A::Charge, A::WalkToAttack, 0.0f},
        {10.0f, 0.0f, 12.0f, A::Run, A::Walk, 9.5f},                  // cannot run
        {0.5f, 30.0f, 0.0f, A::Run, A::Run, 0.0f},                    // cannot walk either
        {0.5f, 30.0f, 12.0f, A::WalkToAttack, A::WalkToAttack, 0.0f}, // spends, never switches
    };
    // The step takes a quarter of the rate: 10 falls to 9.5, while 0.25 would fall to -0.25 and is
    // held at 0.
    soldiers.FatigueUseRate = 2.0f;
    Count(GCreatureEvent::OnWalk);
    GUnitCreature& c = MakeCreature(900, 1000);
    int expectedCalls = 0;
    for (const Case& k : cases) {
        c.Fatigue = k.fatigue;
        c.RunSpeed = k.runSpeed;
        c.WalkSpeed = k.walkSpeed;
        c.SetActionType(k.type);
        const bool switched = c.SpendRunFatigue(state);
        // The return value means that the action type changed, not that fatigue was spent: the
        // last row drops from 0.5 to 0 and still returns false.
        EXPECT_EQ(switched, k.after != k.type) << k.type << " " << k.fatigue;
        EXPECT_EQ(c.Action.Type(), k.after) << k.type;
        EXPECT_EQ(c.Fatigue, k.fatigueAfter) << k.type;
        // One creature goes through all the rows and the Lua counter is not cleared between them,
        // so the expected count adds up.
        if (switched) ++expectedCalls;
        EXPECT_EQ(Calls(), expectedCalls) << k.type;
    }
    // PathLock keeps the creature from running and from walking.
    c.Flags |= GMapObjectFlags::PathLock;
    c.Fatigue = 10.0f;
    c.RunSpeed = 30.0f;
    c.WalkSpeed = 12.0f;
    c.SetActionType(A::Run);
    // As in the row with WalkSpeed 0, a creature that can neither run nor walk keeps its action
    // and reports no switch, whatever its speeds say.
    EXPECT_FALSE(c.SpendRunFatigue(state));
    EXPECT_EQ(c.Action.Type(), A::Run);
}

TEST_F(CreatureOrdersTest, RestRegainsFatigueUpToTheCap) {
    soldiers.FatigueRechargeRate = 4.0f;
    GUnitCreature& c = MakeCreature(900, 1000);
    c.FatigueCap = 10.0f;
    c.Fatigue = 8.5f;
    // A rate of 4 gives back one point a step: 8.5 becomes 9.5, and the next step would reach 10.5
    // but is cut to the cap of 10.
    c.RegainFatigue();
    EXPECT_EQ(c.Fatigue, 9.5f);
    c.RegainFatigue();
    EXPECT_EQ(c.Fatigue, 10.0f);
}

TEST_F(CreatureOrdersTest, FacingTurnsTowardsAPointButNotItsOwnPosition) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // The creature's own position gives no direction, as the offset has length 0, so the facing it
    // was made with has to stay.
    c.FaceTowards(900, 1000);
    EXPECT_EQ(c.Forward2d, (std::array<float, 2>{1, 0}));
    c.FaceTowards(900, 1010);
    EXPECT_EQ(c.Forward2d, (std::array<float, 2>{0, 1}));
    // The flat and the three-part facing have to change together; the latter keeps 0 for its
    // height.
    EXPECT_EQ(c.Forward, (GVector3{0, 1, 0}));
    // The offset is (-3, -4) with length 5, hence (-0.6, -0.8) after scaling to unit length.
    c.FaceTowards(897, 996);
    EXPECT_FLOAT_EQ(c.Forward2d[0], -0.6f);
    EXPECT_FLOAT_EQ(c.Forward2d[1], -0.8f);
}

TEST_F(CreatureOrdersTest, LevelRisesOnlyPastTheCap) {
    soldiers.ExperienceCapFactor = 10;
    Count(GCreatureEvent::OnLevelUp);
    GUnitCreature& c = MakeCreature(900, 1000);
    // Exactly at the cap of 10 nothing happens; 11 is the first whole value past it.
    c.Experience = 10;
    c.CheckLevelUp(state);
    EXPECT_EQ(c.Level, 1);
    c.Experience = 11;
    c.CheckLevelUp(state);
    EXPECT_EQ(c.Level, 2);
    // The surplus is not carried over: experience starts again from 0 on the new level.
    EXPECT_EQ(c.Experience, 0);
    EXPECT_EQ(Calls(), 1);
    // The cap grows with the level: 20 would have been past the cap of level 1, but is not past
    // that of level 2.
    c.Experience = 20;
    c.CheckLevelUp(state);
    EXPECT_EQ(c.Level, 2);
}

TEST_F(CreatureOrdersTest, StuckReturnsToThePreviousActionAfterFourSteps) {
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& a = Make(targets, 1000, 1000);
    c.SetAction(GCreatureActionType::WalkToAttack, {5, 6, 0});
    c.Action.SetTarget(*map, &a);
    c.AnimationPosition = 2.5f;
    c.Stuck(state);
    // Cleared so that the 2.5 expected at the end can only come from the position saved by Stuck.
    c.AnimationPosition = 0.0f;
    // Three steps must leave the creature stuck; the fourth, after the loop, brings back the
    // action, its target and its animation position.
    for (int step = 1; step <= 3; ++step) {
        c.StepStuck();
        EXPECT_EQ(c.Action.Type(), GCreatureActionType::Stuck) << step;
    }
    c.StepStuck();
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::WalkToAttack);
    EXPECT_EQ(c.Action.targetId, a.ID);
    EXPECT_EQ(c.AnimationPosition, 2.5f);
    // Both records name the target and both count; releasing them brings the count back to 0.
    EXPECT_EQ(a.TargetedCount, 2);
    c.ResetAction(GCreatureActionType::Idle);
    c.PrevAction.Reset(*map, GCreatureActionType::Idle);
    EXPECT_EQ(a.TargetedCount, 0);
}

TEST_F(CreatureOrdersTest, PerformanceEndsInIdleOnceItPlayedOut) {
    GUnitCreature& c = MakeCreature(900, 1000);
    c.ResetAction(GCreatureActionType::Perform);
    // Two steps still belong to an animation of this length; the third finds it played out and
    // goes idle.
    c.AnimationEnd = 0.5f;
    c.StepPerform(state);
    c.StepPerform(state);
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::Perform);
    c.StepPerform(state);
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::Idle);
}

TEST_F(CreatureOrdersTest, FreshCreaturesStartIdleOnlyWithUnitAIAndHitPoints) {
    Count(GCreatureEvent::OnIdle);
    MakeCreature(900, 1000);
    // No order was given, so this one call comes from creation itself.
    EXPECT_EQ(Calls(), 1);
    engine_settings->unitAIEnabled = false;
    MakeCreature(950, 1000);
    EXPECT_EQ(Calls(), 1);
    // Switched on again so that the missing hit points are the only thing that can keep the next
    // creature from idling.
    engine_settings->unitAIEnabled = true;
    soldiers.HitPointCap = 0;
    MakeCreature(1000, 1000);
    EXPECT_EQ(Calls(), 1);
}

} // namespace
} // namespace creature_test
