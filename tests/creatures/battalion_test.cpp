// Battalions: their bookkeeping with the scenario and the owner, members and their removal, the
// averages and percents (a battalion without members included), member-wide orders and save lines.
#include "battalion_fixture.h"

#include "map/g_unit_services.h"
#include "support/log_lines.h"
#include "units/g_actioner_tally.h"
#include "units/g_actioner_template.h"

#include <algorithm>
#include <cmath>

#include <sstream>

namespace battalion_test {
namespace {

using BattalionTest = BattalionFixture;

TEST_F(BattalionTest, MakingAndEndingABattalionKeepsTheScenarioAndTheOwnerInStep) {
    std::shared_ptr<GBattalion> b = Make(200, 200, 2);
    ASSERT_TRUE(b);
    // The ID is copied because the checks at the end of the test look it up after the battalion
    // itself has been released.
    const uint32_t id = b->ID;
    EXPECT_EQ(b->MemberCount(), 9);
    ASSERT_TRUE(scenario->BattalionIndex().find(id));
    EXPECT_EQ(*scenario->BattalionIndex().find(id), b.get());
    EXPECT_TRUE(Player(2).battalions.contains(id));
    // Counted once for the battalion; the members themselves are left out of the player's units.
    EXPECT_EQ(Player(2).population, 3);
    EXPECT_EQ(Player(2).populationCap, 1);
    EXPECT_TRUE(Player(2).creatures.empty());
    EXPECT_EQ(soldiers.PlayerInstanceCount[2], 1);
    // Battalion IDs come from the object counter: the members were numbered after it.
    EXPECT_LT(id, b->FirstMember()->ID);

    // Setting bit 0x40 asks for a member's removal, which a later scenario step carries out. The
    // members are flagged while b can still list them, then the test gives up its own reference,
    // and the index, the owner's set and the counts are checked after the steps.
    for (GUnitCreature* member : Members(*b))
        member->Flags |= 0x40;
    b.reset();
    for (int i = 0; i < 2; ++i)
        Step();
    EXPECT_FALSE(scenario->BattalionIndex().find(id));
    EXPECT_FALSE(Player(2).battalions.contains(id));
    EXPECT_EQ(Player(2).population, 0);
    EXPECT_EQ(Player(2).populationCap, 0);
    EXPECT_EQ(soldiers.PlayerInstanceCount[2], 0);
}

TEST_F(BattalionTest, AMemberThatGoesLeavesTheMemberMap) {
    std::shared_ptr<GBattalion> b = Make(200, 200);
    GUnitCreature* first = b->FirstMember();
    // The pointer is not used again after the step that removes the member, so its ID is taken
    // now.
    const uint32_t firstId = first->ID;
    first->Flags |= 0x40;
    Step();
    EXPECT_EQ(b->MemberCount(), 8);
    EXPECT_FALSE(b->Members().contains(firstId));
    EXPECT_NE(b->FirstMember()->ID, firstId);
}

TEST_F(BattalionTest, SetPlayerMovesTheBookkeepingEvenWithoutMembers) {
    // The second round builds the battalion directly, with ID 77 and no members, so a SetPlayer
    // that reached the owner's records through its members would fail there. Each round gets a new
    // scenario, which keeps the first round's population out of the second.
    for (bool withMembers : {true, false}) {
        SCOPED_TRACE(withMembers);
        NewScenario();
        map = scenario->Maps().Add("First", 64, 64);
        std::shared_ptr<GBattalion> b =
            withMembers ? Make(200, 200, 1) : std::make_shared<GBattalion>(soldiers, 1, 77u);
        b->SetPlayer(3);
        EXPECT_FALSE(Player(1).battalions.contains(b->ID));
        EXPECT_TRUE(Player(3).battalions.contains(b->ID));
        EXPECT_EQ(Player(1).population, 0);
        // The same 3 is expected with nine members and with none, so the population moved is a
        // figure for the battalion as a whole and not a sum over members.
        EXPECT_EQ(Player(3).population, 3);
        EXPECT_EQ(b->Owner, 3);
        for (GUnitCreature* member : Members(*b))
            EXPECT_EQ(member->Owner, 3);
        DropScenario();
    }
}

// Averages and percents have nothing to divide by here, and several calls would normally start
// from the first member. Each has to return a neutral value instead: zero, null, false or no
// output. IsIdle is the exception that answers true, as no member is doing anything else.
TEST_F(BattalionTest, ABattalionWithoutMembersAnswersWithoutAFirstMember) {
    GBattalion b(soldiers, 1, 99);
    const GMapLocation average = b.GetAverageLocation();
    EXPECT_EQ(average.x, 0.0f);
    EXPECT_EQ(average.y, 0.0f);
    EXPECT_EQ(average.walkLevel, 0);
    EXPECT_EQ(b.GetAveragePosition(), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(b.GetAverageTargetLocation().walkLevel, 0);
    EXPECT_EQ(b.AddNewMember(state), nullptr);
    EXPECT_EQ(b.GetHealthPercent(), 0.0f);
    EXPECT_EQ(b.GetFatiguePercent(), 0.0f);
    EXPECT_EQ(b.GetTransparency(), 0.0f);
    EXPECT_EQ(b.GetFormationRadius(), 0.0f);
    EXPECT_EQ(b.FirstMember(), nullptr);
    EXPECT_TRUE(b.IsIdle());
    EXPECT_FALSE(b.IsMoving() || b.IsRunning() || b.IsInCombat() || b.IsClosingIn() || b.HasLivingMember());
    EXPECT_EQ(b.CountMembersInCircle({0, 0, 0}, 1000), 0);
    std::ostringstream out;
    b.SaveScript(out);
    EXPECT_EQ(out.str(), "");
    // With nobody to place, the call just has to return; the owner is read afterwards to show that
    // the battalion is unchanged.
    b.PlaceInFormation(state, 300, 300, 0);
    EXPECT_EQ(b.Owner, 1);
}

TEST_F(BattalionTest, SaveLinesNameTheFirstMemberOutsideAGarrisonAndKeepEveryMember) {
    soldiers.InitialMemberCap = 3;
    // The quotes in the name make the expected lines show that the script text is escaped.
    soldiers.Name = "Pike \"Men\"";
    std::shared_ptr<GBattalion> b = Make(200, 200);
    const std::vector<GUnitCreature*> m = Members(*b);
    // Writes an ID as its four bytes in decimal, lowest first, the form expected in the save
    // lines. For example, 66051 (0x00010203) becomes "3,2,1,0".
    const auto bytes = [](uint32_t id) {
        return std::to_string(id & 0xff) + "," + std::to_string((id >> 8) & 0xff) + "," +
               std::to_string((id >> 16) & 0xff) + "," + std::to_string(id >> 24);
    };
    // Three members under a cap of 5 make sure that the SMC line saves the cap and not the number
    // of members.
    b->MemberCap = 5;
    std::ostringstream all;
    b->SaveScript(all);
    EXPECT_EQ(all.str(), "B=NEB(MapList[1],\"Pike \\\"Men\\\"\"," + bytes(b->ID) + "," + bytes(m[0]->ID) +
                             ")\nB:AM(" + bytes(m[1]->ID) + ")\nB:AM(" + bytes(m[2]->ID) + ")\nB:SMC(5)\n");

    // A garrisoned first member is not the one the battalion is made around, but it stays a member.
    m[0]->Flags |= 0x20;
    std::ostringstream later;
    b->SaveScript(later);
    EXPECT_EQ(later.str(), "B=NEB(MapList[1],\"Pike \\\"Men\\\"\"," + bytes(b->ID) + "," + bytes(m[1]->ID) +
                               ")\nB:AM(" + bytes(m[0]->ID) + ")\nB:AM(" + bytes(m[2]->ID) + ")\nB:SMC(5)\n");
    // When every member is garrisoned there is no better choice left, so the battalion is made
    // around its first member again and the lines match the first save.
    for (GUnitCreature* member : m)
        member->Flags |= 0x20;
    std::ostringstream garrisoned;
    b->SaveScript(garrisoned);
    EXPECT_EQ(garrisoned.str(), "B=NEB(MapList[1],\"Pike \\\"Men\\\"\"," + bytes(b->ID) + "," +
                                    bytes(m[0]->ID) + ")\nB:AM(" + bytes(m[1]->ID) + ")\nB:AM(" +
                                    bytes(m[2]->ID) + ")\nB:SMC(5)\n");
    for (GUnitCreature* member : m)
        member->Flags &= ~0x20u;
}

TEST_F(BattalionTest, AveragesPercentsAndTheWeakestMembers) {
    soldiers.InitialMemberCap = 4;
    soldiers.HitPointCap = 10;
    std::shared_ptr<GBattalion> b = Make(200, 200);
    const std::vector<GUnitCreature*> m = Members(*b);
    ASSERT_EQ(m.size(), 4u);
    const float xs[] = {100, 200, 300, 400};
    for (size_t i = 0; i < 4; ++i) {
        m[i]->x = xs[i];
        m[i]->y = 50;
        // Two members stand on each level, which sets up the tie; moving the fourth member to
        // level 1 later makes it three against one.
        m[i]->MapLevel = i < 2 ? 1 : 0;
        m[i]->HitPointCap = 10;
        m[i]->HitPoints = 10;
    }
    // A tie between the levels goes to the lower one.
    const GMapLocation average = b->GetAverageLocation();
    EXPECT_FLOAT_EQ(average.x, 250);
    EXPECT_FLOAT_EQ(average.y, 50);
    EXPECT_EQ(average.walkLevel, 0);
    m[3]->MapLevel = 1;
    EXPECT_EQ(b->GetAverageLocation().walkLevel, 1);

    b->MemberCap = 5;
    // The percent is measured against a full battalion, so the empty fifth place counts as missing
    // health: 4 * 10 of 5 * 10 gives 0.8.
    EXPECT_FLOAT_EQ(b->GetHealthPercent(), 0.8f);
    // Hit points above the cap and below zero are clamped.
    m[0]->HitPoints = 25;
    // After clamping, the members count 10, 0, 10 and 10, which is 30 of 50, or 0.6. Without the
    // clamp the sum would be 40 and the result 0.8 again.
    m[1]->HitPoints = -5;
    EXPECT_FLOAT_EQ(b->GetHealthPercent(), 0.6f);

    m[1]->HitPoints = 5;
    m[2]->HitPoints = 5;
    // Members 1 and 2 are tied at 5 hit points, and the earlier one has to go. The call only sets
    // the removal flag, and no step runs in this test, so the pointers in m can still be read
    // below.
    b->RemoveWeakestMembers(1);
    EXPECT_NE(m[1]->Flags & 0x40, 0u);
    EXPECT_EQ(m[2]->Flags & 0x40, 0u);
    b->RemoveWeakestMembers(0);
    b->RemoveWeakestMembers(-3);
    EXPECT_EQ(m[2]->Flags & 0x40, 0u);
    // A count above the number of members takes them all, while zero and negative counts before it
    // took none.
    b->RemoveWeakestMembers(100);
    for (GUnitCreature* member : m)
        EXPECT_NE(member->Flags & 0x40, 0u);
}

TEST_F(BattalionTest, NewMembersComeUpToTheCapWithTheFirstMembersCaps) {
    soldiers.InitialMemberCap = 2;
    std::shared_ptr<GBattalion> b = Make(200, 200);
    GUnitCreature* first = b->FirstMember();
    // These caps are set on the first member alone, so finding them on the new one shows that they
    // were copied from it and not from the template.
    first->HitPointCap = 40;
    first->FatigueCap = 70;
    // The battalion is already at its cap of 2, so it refuses with null; raising MemberCap to 3
    // opens exactly one place, and the last call is refused again.
    EXPECT_EQ(b->AddNewMember(state), nullptr);
    b->MemberCap = 3;
    GUnitCreature* added = b->AddNewMember(state);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->Battalion, first->Battalion);
    // A new member arrives with full hit points, equal to the cap it took over.
    EXPECT_EQ(added->HitPoints, 40);
    EXPECT_EQ(added->HitPointCap, 40);
    EXPECT_EQ(added->FatigueCap, 70.0f);
    EXPECT_EQ(b->MemberCount(), 3);
    EXPECT_EQ(b->AddNewMember(state), nullptr);
}

TEST_F(BattalionTest, PlacingToTheOwnAverageFacesAlongPlusX) {
    std::shared_ptr<GBattalion> b = Make(200, 200, 1);
    const GMapLocation average = b->GetAverageLocation();
    // The target equals the current average, so there is no direction to face along. The members
    // must fall back to +x, which leaves the formation unturned: each stands at its own point plus
    // the average, in member order.
    b->PlaceInFormation(state, average.x, average.y, 0);
    const GFormationPoints& points = soldiers.Formations.First().second;
    size_t i = 0;
    for (GUnitCreature* member : Members(*b)) {
        EXPECT_FLOAT_EQ(member->x, points[i].x + average.x);
        EXPECT_FLOAT_EQ(member->y, points[i].y + average.y);
        EXPECT_EQ(member->Forward2d, (std::array<float, 2>{1, 0}));
        ++i;
    }
    // Towards +y the formation's x axis turns onto +y.
    b->PlaceInFormation(state, average.x, average.y + 100, 0);
    GUnitCreature* first = b->FirstMember();
    // A quarter turn takes a point (x, y) to (-y, x), so (-18, 18) would land at (-18, -18) from
    // the target. This relies on the first placement having left the average where it was, so that
    // the new target lies straight along +y.
    EXPECT_NEAR(first->x, -points[0].y + average.x, 1e-3f);
    EXPECT_NEAR(first->y, points[0].x + average.y + 100, 1e-3f);
}

TEST_F(BattalionTest, TheHeartbeatCallsTheTemplatesHandlerAndDropsAFailingOne) {
    ASSERT_TRUE(Run("Saved.beats = 0 Saved.Beat = function(b) Saved.beats = Saved.beats + 1 end "
                    "Saved.Fail = function(b) Saved.beats = Saved.beats + 10 error('no') end"))
        << LastError();
    std::shared_ptr<GBattalion> b = Make(200, 200);
    // Turns a Lua expression into a reference a template can hold. MakeRef reads the value on top
    // of the stack and SetTopIndex(-2) then drops it, so the stack depth is unchanged, as the
    // check against top at the end requires.
    const auto handler = [&](const char* name) {
        state.Push(Evaluate(name));
        CLuaObjectRef ref = state.MakeRef(-1);
        state.SetTopIndex(-2);
        return ref;
    };
    // No handler is set yet, so this beat must pass without calling anything.
    b->HeartBeat(state);
    EXPECT_EQ(Evaluate("Saved.beats").AsNumber(), 0.0f);
    soldiers.OnBattalionHeartBeat = handler("Saved.Beat");
    const int top = state.FrameCount();
    // The step calls it every fourth step, from the first on.
    for (int i = 0; i < 5; ++i)
        Step();
    // Of the five steps, the first and the fifth call the handler, which makes 2 beats.
    EXPECT_EQ(Evaluate("Saved.beats").AsNumber(), 2.0f);
    soldiers.OnBattalionHeartBeat = handler("Saved.Fail");
    // The first beat adds 10 before its error and the handler is then dropped, so the second beat
    // adds nothing: 2 + 10 = 12. A handler that stayed would bring it to 22.
    b->HeartBeat(state);
    b->HeartBeat(state);
    EXPECT_EQ(Evaluate("Saved.beats").AsNumber(), 12.0f);
    EXPECT_TRUE(soldiers.OnBattalionHeartBeat.IsEmpty());
    EXPECT_EQ(state.FrameCount(), top);
}

TEST_F(BattalionTest, QueriesReadEveryMembersAction) {
    std::shared_ptr<GBattalion> b = Make(200, 200);
    EXPECT_TRUE(b->IsIdle());
    EXPECT_TRUE(b->HasLivingMember());
    // Only this member changes its action; the rest stay idle. One member is therefore enough to
    // make the battalion moving, running, fighting or closing in, and enough to stop it being
    // idle.
    GUnitCreature* last = Members(*b).back();
    struct Case {
        uint32_t action;
        bool moving, running, combat, closing;
    };
    const Case cases[] = {
        {GCreatureActionType::Walk, true, false, false, false},
        {GCreatureActionType::Run, true, true, false, false},
        {GCreatureActionType::Charge, true, true, false, true},
        {GCreatureActionType::WalkToAttack, true, false, false, true},
        {GCreatureActionType::Attacking, false, false, true, false},
        {GCreatureActionType::AttackReady, false, false, true, false},
        {GCreatureActionType::Perform, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        last->SetActionType(c.action);
        EXPECT_FALSE(b->IsIdle());
        EXPECT_EQ(b->IsMoving(), c.moving);
        EXPECT_EQ(b->IsRunning(), c.running);
        EXPECT_EQ(b->IsInCombat(), c.combat);
        EXPECT_EQ(b->IsClosingIn(), c.closing);
    }
    last->SetActionType(GCreatureActionType::Idle);
    // SetEachMember takes a pointer to a data member and a value. The two calls cover a field
    // named through GUnitCreature and one named through GUnitBI.
    b->SetEachMember(&GUnitCreature::WalkSpeed, 3.5f);
    b->SetEachMember(&GUnitBI::HitPointCap, 17);
    for (GUnitCreature* member : Members(*b)) {
        EXPECT_EQ(member->WalkSpeed, 3.5f);
        EXPECT_EQ(member->HitPointCap, 17);
    }
}

} // namespace
} // namespace battalion_test

namespace battalion_test {
namespace {

// Adds a path map to the common fixture, which the orders in these tests need to give members
// their paths.
class BattalionMoveTest : public BattalionFixture {
protected:
    void SetUp() override {
        BattalionFixture::SetUp();
        BuildPathMap();
    }
};

TEST_F(BattalionMoveTest, EveryMemberWalksItsOwnPathToItsSlot) {
    std::shared_ptr<GBattalion> b = Make(200, 200);
    // Mode 0 makes the members walk, 42 is the formation ID each of them must carry afterwards,
    // and {0, 1} is the facing on arrival.
    b->MoveInFormation(state, {900, 700, 0}, false, 0, 42, {0, 1});
    std::vector<std::pair<float, float>> ends;
    for (GUnitCreature* member : Members(*b)) {
        ASSERT_FALSE(member->Path.empty());
        EXPECT_EQ(member->Action.Type(), GCreatureActionType::Walk);
        EXPECT_EQ(member->FormationID, 42u);
        ends.emplace_back(member->Path.back().x, member->Path.back().y);
    }
    // Facing +y, the formation's points turn onto the destination: every slot is taken once.
    std::vector<std::pair<float, float>> slots;
    for (const path_point2& p : soldiers.Formations.First().second)
        slots.emplace_back(900 - p.y, 700 - p.x);
    // Which member takes which slot is left open, so both lists are sorted before they are
    // compared. Equal sizes and a match at every index mean that no slot is left out or shared.
    std::sort(ends.begin(), ends.end());
    std::sort(slots.begin(), slots.end());
    ASSERT_EQ(ends.size(), slots.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        EXPECT_NEAR(ends[i].first, slots[i].first, 1e-3f);
        EXPECT_NEAR(ends[i].second, slots[i].second, 1e-3f);
    }
}

TEST_F(BattalionMoveTest, TheMovingModesOrderTheMembersAndModeThreeOnlyGivesPaths) {
    struct Case {
        int32_t mode;
        uint32_t action;
    };
    for (const Case c : {Case{1, GCreatureActionType::Run}, Case{2, GCreatureActionType::Run},
                         Case{3, GCreatureActionType::Idle}}) {
        SCOPED_TRACE(c.mode);
        std::shared_ptr<GBattalion> b = Make(200, 200);
        b->MoveInFormation(state, {900, 700, 0}, true, c.mode, 5, {0, 0});
        // All three modes hand out paths; they differ in the action. Modes 1 and 2 set the members
        // running, while mode 3 leaves them idle with a path to follow.
        for (GUnitCreature* member : Members(*b)) {
            EXPECT_FALSE(member->Path.empty());
            EXPECT_EQ(member->Action.Type(), c.action);
        }
        // Each round makes its battalion at the same spot, so the old members are flagged and
        // stepped away first.
        for (GUnitCreature* member : Members(*b))
            member->Flags |= 0x40;
        b.reset();
        Step();
    }
}

// New members stand apart from each other and from the first member, close beside it, whether the
// first member stands still or walks off (its destination, what the area test counts, then lies
// elsewhere and its own place is not taken by a destination).
TEST_F(BattalionMoveTest, NewMembersStandApartBesideTheFirstMember) {
    // The battalion starts with its first member alone, and the five calls to AddNewMember then
    // fill it to six.
    soldiers.InitialMemberCap = 1;
    soldiers.MaxMemberCap = 6;
    const float cr = soldiers.CollisionRadius;
    for (const bool walking : {false, true}) {
        SCOPED_TRACE(walking ? "first member walking off" : "first member standing");
        std::shared_ptr<GBattalion> b = Make(200, 200);
        GUnitCreature& first = *b->FirstMember();
        if (walking) {
            b->MoveInFormation(state, {900, 700, 0}, false, 0, 1, {0, 0});
            // Without a path the walking round would just repeat the standing one. No step runs
            // before the new members are added, so the first member is still at its old place
            // while its destination is far off.
            ASSERT_FALSE(first.Path.empty());
        }
        b->MemberCap = 6;
        for (int k = 0; k < 5; ++k)
            ASSERT_TRUE(b->AddNewMember(state));
        const std::vector<GUnitCreature*> m = Members(*b);
        ASSERT_EQ(m.size(), 6u);
        for (size_t i = 0; i < m.size(); ++i) {
            // Within the first three rings around the first member.
            EXPECT_LT(std::hypot(m[i]->x - first.x, m[i]->y - first.y), 2 * cr + 3 * (2 * cr + 0.1f)) << i;
            for (size_t j = 0; j < i; ++j)
                EXPECT_GE(std::hypot(m[i]->x - m[j]->x, m[i]->y - m[j]->y), 2 * cr) << i << " and " << j;
        }
        for (GUnitCreature* member : m)
            member->Flags |= 0x40;
        b.reset();
        Step();
    }
}

TEST_F(BattalionMoveTest, AFormationWithTooFewPointsOrAnUnknownNumberRefusesTheMove) {
    std::shared_ptr<GBattalion> b = Make(200, 200);
    struct Case {
        const char* name;
        int32_t formation;
        const char* log;
    };
    soldiers.Formations.FindOrAdd(4) = {{0, 0}, {10, 0}};
    for (const Case c :
         {Case{"too few points", 4, " cannot move in formation 4: it has 2 points for 9 members"},
          Case{"unknown number", 12, " cannot move in formation 12: it has 0 points for 9 members"}}) {
        SCOPED_TRACE(c.name);
        b->CurrentFormation = c.formation;
        b->MoveInFormation(state, {900, 700, 0}, false, 0, 1, {0, 0});
        // The refusal covers the whole battalion: even the members for which formation 4 has a
        // point get neither a path nor an action.
        for (GUnitCreature* member : Members(*b)) {
            EXPECT_TRUE(member->Path.empty());
            EXPECT_EQ(member->Action.Type(), GCreatureActionType::Idle);
        }
        EXPECT_TRUE(test::LogHas("Battalion " + std::to_string(b->ID) + c.log));
    }
    // Looking up an unknown number must not create an entry for it, as FindOrAdd would.
    // CurrentFormation is still 12 at this point, so the radius below also has to come out
    // positive without a formation of that number.
    EXPECT_FALSE(soldiers.Formations.Find(12));
    EXPECT_GT(b->GetFormationRadius(), 0.0f);
}

} // namespace
} // namespace battalion_test

namespace battalion_test {
namespace {

using BattalionActionerTest = BattalionFixture;

TEST_F(BattalionActionerTest, MembersAreTalliedAndPressedOneByOne) {
    ASSERT_TRUE(Run("Saved.pressed = 0 Saved.Press = function(u, n) Saved.pressed = Saved.pressed + n end"))
        << LastError();
    GActionerTemplate& charge = soldiers.AddActioner("Charge");
    state.Push(Evaluate("Saved.Press"));
    charge.Func = state.MakeRef(-1);
    state.SetTopIndex(-2);
    std::shared_ptr<GBattalion> b = Make(200, 200);
    Members(*b).back()->HideActioner("Charge");
    // One map is passed to every member, so the counts add up over the battalion: nine members
    // less the one that hides the actioner gives 8.
    GActionerTallyMap shown;
    for (GUnitCreature* member : Members(*b))
        member->CollectShownActioners(state, shown);
    ASSERT_TRUE(shown.contains("Charge"));
    // Every member that shows the actioner counts once; the one that hides it does not.
    EXPECT_EQ(shown.at("Charge").onCount + shown.at("Charge").offCount, 8u);

    // A garrisoned member takes no press; the others each get the arguments.
    Members(*b).front()->Flags |= 0x20;
    state.PushNumber(2);
    // The same index is passed as the first and the last argument, so the handler gets just the
    // one number pushed above. The test drops that number itself after the call.
    const int at = state.FrameCount();
    b->ActionerPressed("Charge", at, at);
    state.SetTopIndex(-2);
    // Eight members add 2 each. The garrisoned first member is the one left out; the last member,
    // which hides the actioner, still takes the press, so hiding affects the tally and not the
    // order.
    EXPECT_EQ(Evaluate("Saved.pressed").AsNumber(), 16.0f);
    Members(*b).front()->Flags &= ~0x20u;
}

} // namespace
} // namespace battalion_test
