// The Battalion and BattalionTemplate script classes: template members and formations, battalion
// properties read from the first member and written to every member, the methods, the errors of stale
// values and wrong selves, battalions without members, and the save lines read back.
#include "battalion_script_fixture.h"

#include "bindings/script_world.h"
#include "scenario/scenario_step.h"

#include <sstream>

namespace battalion_test {
namespace {

// Runs short script texts against the globals T, P and B that the fixture declares, then checks
// the outcome twice: by script conditions and by reading the C++ templates, battalions and
// creatures behind those values. A table row pairs statements with a condition, or with the error
// text they should raise, and rows share one script state, so a row starts from what the rows
// before it left. Setup order matters in several tests: the maximum cap is set before formations
// are added, the path map is built before tests that check walking or attacking, and the map is
// updated before a circle search.
TEST_F(BattalionScriptTest, TemplateMembersClampAndInherit) {
    // InitialMemberCap reaches 7 while MaxMemberCap is already down to 1, so the setter does not
    // hold the initial cap to the maximum. Fractions are cut, 7.9 to 7, and both caps have a lower
    // limit of 1.
    const HoldsCase cases[] = {
        {"", "T.MaxMemberCap == 6 and T.InitialMemberCap == 3 and T.DefaultFormation == 1"},
        {"", "T.IgnoreAttackTaskDistance == 1500 and T.OnBattalionIdle == nil and T.NoSuchMember == nil"},
        {"T.MaxMemberCap = 100", "T.MaxMemberCap == 64"},
        {"T.MaxMemberCap = 0", "T.MaxMemberCap == 1"},
        {"T.MaxMemberCap = 'many'", "T.MaxMemberCap == 1"},
        {"T.InitialMemberCap = -5", "T.InitialMemberCap == 1"},
        {"T.InitialMemberCap = 7.9", "T.InitialMemberCap == 7"},
        {"T.DefaultFormation = 4 T.IgnoreAttackTaskDistance = 2.5", "T.DefaultFormation == 4 and "
                                                                    "T.IgnoreAttackTaskDistance == 2.5"},
        // Creature template members come with the class.
        {"T.WalkSpeed = 31 T.Stance = CombatStance.Defensive", "T.WalkSpeed == 31 and T.Stance == 4"},
        {"Z = function(b) end T.OnBattalionHeartBeat = Z", "T.OnBattalionHeartBeat == Z"},
    };
    ExpectHolds(cases);
    // The cases run in turn: the last assignment was a string.
    EXPECT_EQ(Guards().MaxMemberCap, 1);
    // WalkSpeed and the handler are read from the C++ template to show that the script writes
    // reached the object itself and not just the script's view of it.
    EXPECT_EQ(Guards().WalkSpeed, 31.0f);
    EXPECT_FALSE(Guards().OnBattalionHeartBeat.IsEmpty());

    // The property can be set but not read by script, so its arrival is checked on the
    // CustomProperties field; the first error row below shows the refused read.
    ASSERT_TRUE(Run("T.BattalionCustomProperties = {Banner = 'red'}"));
    EXPECT_FALSE(Guards().CustomProperties.IsEmpty());
    // Reading an unknown member gives nil, as the second row of the table above has it, but
    // writing one raises. A method name such as AddFormation is known, so writing it gives the
    // read-only error instead.
    const ErrorCase errors[] = {
        {"X = T.BattalionCustomProperties",
         "BattalionTemplate member \"BattalionCustomProperties\" is write only"},
        {"T.NoSuchMember = 1", "BattalionTemplate has no member named \"NoSuchMember\""},
        {"T.AddFormation = 1", "BattalionTemplate member \"AddFormation\" is read only"},
    };
    ExpectErrors(errors);
}

TEST_F(BattalionScriptTest, AddFormationTakesExactlyTheMaximumCapOfPoints) {
    // The first argument is the formation's number and the rest are x, y pairs, here (0, 0), (10,
    // 'x') and (20, 5). The string counts as 0, which makes the second point (10, 0). The cap is
    // set first because it fixes how many pairs the call accepts.
    ASSERT_TRUE(Run("T.MaxMemberCap = 3 T:AddFormation(2, 0, 0, 10, 'x', 20, 5)"));
    const GFormationPoints* points = Guards().Formations.Find(2);
    ASSERT_NE(points, nullptr);
    // Stops the test before the indexing below could run past a shorter list.
    ASSERT_EQ(points->size(), 3u);
    EXPECT_EQ((*points)[1].x, 10.0f);
    EXPECT_EQ((*points)[1].y, 0.0f);
    EXPECT_EQ((*points)[2].y, 5.0f);
    // Adding it again replaces its points.
    ASSERT_TRUE(Run("T:AddFormation(2.7, 1, 1, 2, 2, 3, 3)"));
    // The number 2.7 is cut to 2, so the call lands on the existing formation: its first point is
    // now (1, 1) and the count of formations stays 1.
    EXPECT_EQ(Guards().Formations.Find(2)->front().x, 1.0f);
    EXPECT_EQ(Guards().Formations.size(), 1u);

    // Five coordinates are reported as 2.5 pairs and eight as 4, against a cap of 3. Unlike a
    // coordinate, the formation number must be a real number, so '3' is refused. The last row
    // takes the method off T and calls it with P as its self, and a plain creature template does
    // not pass as a battalion template.
    const ErrorCase errors[] = {
        {"T:AddFormation(3, 0, 0, 1, 1, 2)", "AddFormation has the wrong number of points for the set number "
                                             "of members wants 3 pairs got 2.5 pairs"},
        {"T:AddFormation(3, 0, 0, 1, 1, 2, 2, 3, 3)", "AddFormation has the wrong number of points for the "
                                                      "set number of members wants 3 pairs got 4 pairs"},
        {"T:AddFormation('3', 0, 0, 1, 1, 2, 2)", "Paramter 1 incorrect type wanted Number got String"},
        {"T:AddFormation(3, 0)", "Incorrect number of paramters wanted atleast 3 got 2"},
        {"X = T.AddFormation X(P, 3, 0, 0, 1, 1, 2, 2)",
         "Self Parameter incorrect type wanted BattalionTemplate"},
    };
    ExpectErrors(errors);
    // A refused call stores nothing: number 3 was never created, and formation 2 keeps the points
    // of its last good call.
    EXPECT_EQ(Guards().Formations.Find(3), nullptr);
    EXPECT_EQ(Guards().Formations.Find(2)->front().x, 1.0f);
}

TEST_F(BattalionScriptTest, AttachPointsAreSetOnBattalionTemplatesToo) {
    // The first argument selects the list, here index 3, and the five numbers after it make two
    // entries in it.
    ASSERT_TRUE(Run("T:SetAttackAttachPoint(3, 1, 2, 3, 4, 5)"));
    EXPECT_EQ(Guards().AttachPointsBySubType[3].size(), 2u);
    MakeGuards(200, 200);
    // B is a battalion and not a template, so it fails as self. The error asks for a
    // CreatureTemplate because the method belongs to that class, and T passes because battalion
    // templates count as creature templates too.
    EXPECT_NE(ErrorOf("X = T.SetAttackAttachPoint X(B, 3, 1, 2)")
                  .find("Self Parameter incorrect type wanted CreatureTemplate"),
              std::string::npos);
}

TEST_F(BattalionScriptTest, PropertiesReadTheFirstMemberAndWriteEveryMember) {
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    const std::vector<GUnitCreature*> m = Members(*b);
    ASSERT_EQ(m.size(), 3u);
    // Two different speeds tell the first member apart from the rest: reading 17 rules out the
    // second member's 5 and their average of 11.
    m[0]->WalkSpeed = 17.0f;
    m[1]->WalkSpeed = 5.0f;
    // With the first member at 0 hit points, B:Alive() must still be true, so it cannot rest on
    // that member's hit points alone.
    m[0]->HitPoints = 0;
    // The second row has to come before any write, since it reads the speeds set up above. Writes
    // convert as they go: 1.5 becomes stance 1, a cap of 0 is raised to 1 and the string 'fast'
    // becomes 0.
    const HoldsCase cases[] = {
        {"", "B.TemplateName == 'Guards' and B.MemberCount == 3 and B.MemberCap == 3 and B.Player == 1"},
        {"", "B.WalkSpeed == 17 and B.Alive ~= nil and B:Alive()"},
        // Template members read through the battalion.
        {"", "B.MaxMemberCap == 6 and B.NoSuchMember == nil"},
        {"B.Stance = 1.5", "B.Stance == 1"},
        {"B.HitPointCap = 0", "B.HitPointCap == 1"},
        {"B.CurWeapon = 2", "B.CurWeapon == 2"},
        {"B.Selectable = false B.HideFromEnemies = true", "not B.Selectable and B.HideFromEnemies"},
        {"B.Range = 44 B.Agility = 'fast'", "B.Range == 44 and B.Agility == 0"},
        {"B.Transparency = 0.5", "B.Transparency == 0.5"},
    };
    ExpectHolds(cases);
    for (GUnitCreature* member : m) {
        EXPECT_EQ(member->Stance, 1);
        EXPECT_EQ(member->HitPointCap, 1);
        // Script counts weapons from 1 and the creature from 0, so the 2 written above is stored
        // as 1.
        EXPECT_EQ(member->CurWeapon, 1);
        EXPECT_EQ(member->Flags & GUnitBIFlags::Selectable, 0u);
        EXPECT_NE(member->Flags & GUnitBIFlags::HiddenFromEnemies, 0u);
        EXPECT_EQ(member->Weapons.front().Range, 44.0f);
    }
    // A string counts as 0, and taking one off for the stored index gives -1.
    ASSERT_TRUE(Run("B.CurWeapon = 'none'"));
    EXPECT_EQ(m[2]->CurWeapon, -1);
    // Health: hit points clamped to 0..cap over the first cap times the member cap.
    for (GUnitCreature* member : m) {
        member->HitPointCap = 10;
        member->HitPoints = 10;
    }
    // The sum is 0 + 10 + 10 = 20 over 10 x 3 = 30, so the result is about 0.667, a fraction and
    // not a number up to 100. Without the clamp, the -4 would pull it down to 16 / 30.
    m[0]->HitPoints = -4;
    EXPECT_NEAR(Evaluate("B.HealthPercent").AsNumber(), 20.0f / 30.0f, 1e-6f);

    // The battalion keeps an owner of its own beside those of its members, so one write has to
    // change both or they would disagree.
    ASSERT_TRUE(Run("B.Player = 2"));
    EXPECT_EQ(b->Owner, 2);
    for (GUnitCreature* member : m)
        EXPECT_EQ(member->Owner, 2);

    const ErrorCase errors[] = {
        {"B.MemberCount = 4", "Battalion member \"MemberCount\" is read only"},
        {"B.HealthPercent = 1", "Battalion member \"HealthPercent\" is read only"},
        {"B.Idle = 1", "Battalion member \"Idle\" is read only"},
        {"B.NoSuchMember = 1", "Battalion has no member named \"NoSuchMember\""},
        // Template members cannot be written through a battalion.
        {"B.MaxMemberCap = 2", "Battalion has no member named \"MaxMemberCap\""},
    };
    ExpectErrors(errors);
    // The template is still at the fixture's 6, so the refused write did not slip through to it.
    EXPECT_EQ(Guards().MaxMemberCap, 6);
}

TEST_F(BattalionScriptTest, StanceHasNoRangeTestOnABattalionButHasOnACreature) {
    MakeGuards(200, 200);
    MakeCreature(Pikeman(), 300, 300, "C");
    // The same value 9 is stored by the battalion's setter and raises in the creature's, so code
    // that sets stances through a battalion gets no error for a bad one.
    EXPECT_TRUE(Holds("B.Stance = 9", "B.Stance == 9"));
    EXPECT_NE(ErrorOf("C.Stance = 9").find("Creature Stance set to bad value"), std::string::npos);
}

TEST_F(BattalionScriptTest, CreaturesNameTheirBattalion) {
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    // Takes a member other than the first, to show that the link back to the battalion is held by
    // the members themselves.
    SetGlobal("C", [&] { Members(*b)[1]->PushToScript(state); });
    MakeCreature(Pikeman(), 300, 300, "X");
    // C.Battalion and B are pushed to script at different times and still compare equal. A
    // creature outside battalions gives nil.
    EXPECT_TRUE(Holds("", "C.Battalion == B and X.Battalion == nil and C.Battalion.MemberCount == 3"));
    EXPECT_NE(ErrorOf("C.Battalion = B").find("is read only"), std::string::npos);
}

TEST_F(BattalionScriptTest, MemberAndCapChanges) {
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    // The battalion starts with 3 members, a cap of 3 and a maximum of 6. RaiseMemberCap both
    // lifts the cap and adds a member, giving 4 and 4, so SMC(3) then falls below the count. At
    // the maximum of 6 it gives nil and adds nobody, although only 5 members are present.
    // DropMembers(2) leaves the loop counting 5, because dropped members stay in the list for now.
    const HoldsCase cases[] = {
        // At the cap AddMember makes nobody.
        {"X = B:AddMember()", "X == nil and B.MemberCount == 3"},
        {"X = B:RaiseMemberCap()",
         "X ~= nil and X.Battalion == B and B.MemberCap == 4 and B.MemberCount == 4"},
        // SMC below the member count, below the initial cap or above the maximum changes nothing.
        {"B:SMC(3)", "B.MemberCap == 4"},
        {"B:SMC(7)", "B.MemberCap == 4"},
        {"B:SMC(6)", "B.MemberCap == 6"},
        {"X = B:AddMember()", "X ~= nil and B.MemberCount == 5"},
        {"X = B:RaiseMemberCap()", "X == nil and B.MemberCap == 6"},
        {"B:DropMembers(2) N = 0 for c in B:Members() do N = N + 1 end", "N == 5"},
    };
    ExpectHolds(cases);
    // Dropped members leave the world through the map.
    int flagged = 0;
    // Dropping only sets the Removed flag at this point, which is why the flags are counted here
    // and not the members.
    for (GUnitCreature* member : Members(*b))
        flagged += (member->Flags & GMapObjectFlags::Removed) ? 1 : 0;
    EXPECT_EQ(flagged, 2);
}

TEST_F(BattalionScriptTest, RemoveAndEraseFlagEveryMember) {
    // No step runs between the rounds, so the flagged members are still listed and can be
    // inspected.
    for (const char* method : {"Remove", "Erase"}) {
        std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
        ASSERT_TRUE(Run(std::string("B:") + method + "()"));
        for (GUnitCreature* member : Members(*b))
            EXPECT_NE(member->Flags & GMapObjectFlags::Removed, 0u) << method;
    }
}

TEST_F(BattalionScriptTest, FormationsAreChosenOnlyWhenTheTemplateHasThem) {
    // The cap goes down to 3 first because each AddFormation call here passes three pairs.
    ASSERT_TRUE(Run(
        "T.MaxMemberCap = 3 T:AddFormation(5, 0, 0, 10, 0, 20, 0) T:AddFormation(6, 0, 0, 0, 10, 0, 20)"));
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    // Starts from formation 5 so that choosing 6 is a real change. SetFormation answers true only
    // for the first call: the second asks for the formation already in use, and 9 is not in the
    // template.
    b->CurrentFormation = 5;
    const HoldsCase cases[] = {
        {"X = B:SetFormation(6)", "X == true"},
        {"X = B:SetFormation(6)", "X == false"},
        {"X = B:SetFormation(9)", "X == false"},
    };
    ExpectHolds(cases);
    EXPECT_EQ(b->CurrentFormation, 6);
}

TEST_F(BattalionScriptTest, QueriesAroundTheBattalion) {
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    MakeCreature(Pikeman(), 205, 200, "C");
    MakeCreature(Pikeman(), 900, 900, "X");
    // The members stand spread around the place they were made at, so the expected values come
    // from their real average and not from (200, 200).
    const GMapLocation average = b->GetAverageLocation();
    // std::to_string gives six decimals, which is enough to name one float near 200, where
    // neighbouring floats lie about 0.000015 apart.
    EXPECT_TRUE(Holds("Y, Z, N = B:GetAverageLoc()", "Y == " + std::to_string(average.x) + " and N == 0"));
    // The result is the number of members inside the circle around the given object, but false and
    // not 0 when there are none.
    EXPECT_TRUE(Holds("", "B:InsideCircle(C, 2000) == 3 and B:InsideCircle(X, 1) == false"));
    EXPECT_NEAR(Evaluate("B:DistanceTo(X)").AsNumber(), std::hypot(900 - average.x, 900 - average.y), 1e-3f);
    // The map files its objects into cells; members are found as their battalion.
    map->Update();
    // The three members count once, as their battalion, and C is the second result. X lies nearly
    // 1000 away, far outside the radius of 200.
    EXPECT_TRUE(Holds("N = 0 Y = false for o in B:SearchCircle(200, -1, ObjectClass.Creature) do N = N + 1 "
                      "if o == X then Y = true end end",
                      // The battalion and the nearby creature, not the far one.
                      "N == 2 and not Y"))
        << Evaluate("N").AsNumber();
    // The search returns an iterator function and its state table, whose _last holds the number of
    // results. The name filter leaves out the battalion, and of the two pikemen only C is in
    // range.
    EXPECT_TRUE(Holds("Y, Z = B:SearchCircle(200, 1, {'Pikeman'})", "Z._last == 1"));
    EXPECT_TRUE(Holds("", "B:IsIdle() and not B:IsMoving() and not B:IsRunning() and not B:IsInCombat() and "
                          "not B:IsInCombatWith(C)"));
    const ErrorCase errors[] = {
        {"B:SearchCircle(0, 1)",
         "SearchCircle got bad Radius (1st parameter) wants number greater then zero"},
        {"B:SearchCircle('far', 1)", "Paramter 1 incorrect type wanted Number"},
        {"B:GetAverageLoc(1)", "wanted 0"},
        {"X = B.IsIdle X(C)", "Self Parameter incorrect type wanted Battalion"},
        {"X = B.Idle X(5)", "Self Parameter incorrect type wanted Battalion"},
    };
    ExpectErrors(errors);
}

TEST_F(BattalionScriptTest, MovesTakeAFreshFormationIdExceptThoseThatAttackOnSight) {
    // The orders below need a path map: the test expects each member to have a path that is not
    // empty.
    BuildPathMap();
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    // A known starting value lets the test see which formation ID the order takes: 7 goes to the
    // members and the counter moves on to 8.
    scenario->IDCounters().nextFormation = 7;
    ASSERT_TRUE(Run("B:WalkTo(900, 700, 0)")) << LastError();
    EXPECT_EQ(scenario->IDCounters().nextFormation, 8u);
    for (GUnitCreature* member : Members(*b)) {
        // All members share the one ID, so a single order uses up one number however many
        // creatures it moves.
        EXPECT_EQ(member->FormationID, 7u);
        EXPECT_EQ(member->Action.Type(), GCreatureActionType::Walk);
        EXPECT_FALSE(member->Path.empty());
    }
    EXPECT_TRUE(Holds("", "B:IsMoving() and not B:IsRunning() and not B:IsIdle()"));
    ASSERT_TRUE(Run("B:RunToAttackOnSight(800, 600, 0)")) << LastError();
    // The counter stays at 8, and the members' old 7 is cleared to 0, so they no longer carry the
    // formation of the earlier walk.
    EXPECT_EQ(scenario->IDCounters().nextFormation, 8u);
    for (GUnitCreature* member : Members(*b))
        EXPECT_EQ(member->FormationID, 0u);
    EXPECT_TRUE(Holds("", "B:IsMoving() and B:IsRunning()"));
    EXPECT_NE(ErrorOf("B:WalkTo(900, 700)").find("Incorrect number of paramters wanted 3 got 2"),
              std::string::npos);
}

TEST_F(BattalionScriptTest, AttacksGroupsAndTeleportsActOnTheMembers) {
    BuildPathMap();
    // Creatures attack only with an attack handler.
    ASSERT_TRUE(Run("T.OnAttack = function(c, t) end"));
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    GUnitCreature& enemy = MakeCreature(Pikeman(), 600, 200, "C");
    // MakeCreature gives its creatures to player 1, who also owns the battalion, so the target has
    // to change sides before the charge.
    enemy.SetPlayer(2);
    ASSERT_TRUE(Run("B:ChargeUnit(C)")) << LastError();
    // Every member took the order and holds to its target.
    for (GUnitCreature* member : Members(*b)) {
        EXPECT_EQ(member->Action.targetId, enemy.ID);
        EXPECT_EQ(member->AutoTargetPause, 0xffffffu);
    }

    // The reference stays bound to player 1's group 2, so it shows both the adding and the
    // removal. The battalion goes in as a single entry, not one for each member.
    const auto& group = Player(1).numberedGroups[2].entries;
    ASSERT_TRUE(Run("B:AddToNumberedGroup(2)")) << LastError();
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].battalion, b.get());
    ASSERT_TRUE(Run("B:RemoveFromAllNumberedGroups()"));
    EXPECT_TRUE(group.empty());

    ASSERT_TRUE(Run("B:TeleportToPosition(400, 300)"));
    // Members are placed around the target point and not on it, hence the tolerance of 30.
    GMapLocation average = b->GetAverageLocation();
    EXPECT_NEAR(average.x, 400.0f, 30.0f);
    EXPECT_NEAR(average.y, 300.0f, 30.0f);
    // No step has run since the charge, so C still stands where it was made, at (600, 200).
    ASSERT_TRUE(Run("B:TeleportToMarker(C)"));
    average = b->GetAverageLocation();
    EXPECT_NEAR(average.x, 600.0f, 30.0f);
    EXPECT_NEAR(average.y, 200.0f, 30.0f);

    const ErrorCase errors[] = {
        {"B:AttackUnit()", "Incorrect number of paramters wanted 1 got 0"},
        {"B:AttackUnit(5)", "Paramter 1 incorrect type"},
        {"B:TeleportToPosition(1)", "Incorrect number of paramters wanted 2 or 3 got 1"},
        {"B:Perform(1, 1)", "Incorrect number of paramters wanted 3 got 2"},
    };
    ExpectErrors(errors);
}

TEST_F(BattalionScriptTest, APlayerOutOfRangeLeavesTheOwnerAsItIs) {
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    // The rows run in order: the first three are ignored and leave owner 1, 3.7 is cut to 3, and
    // the string counts as 0, which is an accepted owner.
    const struct {
        const char* statements;
        int32_t owner;
    } cases[] = {{"B.Player = 99", 1},
                 {"B.Player = -5", 1},
                 {"B.Player = 9", 1},
                 {"B.Player = 3.7", 3},
                 {"B.Player = 'gaia'", 0}};
    for (const auto& c : cases) {
        // An owner out of range raises no error, so a script cannot tell from the call that
        // nothing changed.
        ASSERT_TRUE(Run(c.statements)) << LastError();
        EXPECT_EQ(b->Owner, c.owner) << c.statements;
        for (GUnitCreature* member : Members(*b))
            EXPECT_EQ(member->Owner, c.owner) << c.statements;
    }
    // Takes one scenario step with the battalion and its members under owner 0.
    Step();
}

TEST_F(BattalionScriptTest, AddMemberByIdRefusesCreaturesItCannotTake) {
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    std::shared_ptr<GBattalion> other = map->NewBattalion(state, &Guards(), {400, 400, 0}, 1, 1.0f, 0.0f);
    // Made from the battalion's own template but in no battalion, this is the creature that AM
    // accepts further down.
    GUnitCreature& loose = MakeCreature(Guards(), 250, 200, "C");
    GUnitCreature& pikeman = MakeCreature(Pikeman(), 260, 200, "X");
    // AM takes an ID as four separate bytes, lowest first: 0x00ffffff is passed as 255,255,255,0.
    const auto bytes = [](uint32_t id) {
        return std::to_string(id & 0xff) + "," + std::to_string((id >> 8) & 0xff) + "," +
               std::to_string((id >> 16) & 0xff) + "," + std::to_string(id >> 24);
    };
    // A creature in another battalion, one of another template, and an ID that names nobody.
    for (uint32_t id : {Members(*other)[0]->ID, pikeman.ID, 0x00ffffffu}) {
        engine_core->scriptErrors.clear();
        // A bad ID is reported without stopping the script, so Run still succeeds. That is why the
        // error list is emptied before each call and checked after it.
        ASSERT_TRUE(Run("B:AM(" + bytes(id) + ") N = 1")) << LastError();
        EXPECT_TRUE(LastErrorIs("Bad ID Passed to AddMember")) << id;
        EXPECT_EQ(b->MemberCount(), 3);
    }
    EXPECT_EQ(Members(*other)[0]->Battalion, other);
    EXPECT_EQ(pikeman.Battalion, nullptr);

    engine_core->scriptErrors.clear();
    ASSERT_TRUE(Run("B:AM(" + bytes(loose.ID) + ")"));
    EXPECT_TRUE(engine_core->scriptErrors.empty());
    // The count goes to 4 although the battalion was made with a cap of 3, so AM, unlike
    // AddMember, does not stop at the cap.
    EXPECT_EQ(b->MemberCount(), 4);
    EXPECT_EQ(loose.Battalion, b);
    // Joining twice is refused too.
    ASSERT_TRUE(Run("B:AM(" + bytes(loose.ID) + ")"));
    EXPECT_TRUE(LastErrorIs("Bad ID Passed to AddMember"));
    EXPECT_EQ(b->MemberCount(), 4);
}

TEST_F(BattalionScriptTest, ABattalionWithoutMembersAnswersEmpty) {
    // Built directly and not through the map, so it gets no members, while its cap still comes
    // from the template's 3. The local pointer must stay in scope, because the script value does
    // not keep a battalion alive.
    auto empty = std::make_shared<GBattalion>(Guards(), 1, scenario->NextObjectID("Guards"));
    SetGlobal("B", [&] { empty->PushToScript(state); });
    GUnitCreature& loose = MakeCreature(Guards(), 250, 200, "C");
    // AddMember and RaiseMemberCap give nil here even though the cap leaves room. Property reads
    // fall back to 0 or false, and the writes and orders in the last row run without an error and
    // change nothing.
    const HoldsCase cases[] = {
        {"", "B.MemberCount == 0 and B.WalkSpeed == 0 and B.HealthPercent == 0 and B.FatiguePercent == 0"},
        {"", "B.Transparency == 0 and B.Selectable == false and B.CurWeapon == 0"},
        {"", "B:IsIdle() and not B:IsMoving() and not B:IsRunning() and not B:IsInCombat()"},
        {"X = B:AddMember() Y = B:RaiseMemberCap()", "X == nil and Y == nil and B.MemberCap == 3"},
        {"N = 0 for c in B:Members() do N = N + 1 end", "N == 0"},
        {"Y, Z = B:SearchCircle(100, -1)", "Z._last == 0 and Y(Z) == nil"},
        {"B.WalkSpeed = 3 B:Idle() B:WalkTo(10, 10, 0) B:TeleportToPosition(10, 10) B:AddToNumberedGroup(1)",
         "B.WalkSpeed == 0"},
    };
    ExpectHolds(cases);
    // This creature has the right template and is free to join, yet a battalion without members
    // refuses it with the same error as a bad ID.
    ASSERT_TRUE(Run("B:AM(" + std::to_string(loose.ID & 0xff) + "," + std::to_string((loose.ID >> 8) & 0xff) +
                    "," + std::to_string((loose.ID >> 16) & 0xff) + "," + std::to_string(loose.ID >> 24) +
                    ")"));
    EXPECT_TRUE(LastErrorIs("Bad ID Passed to AddMember"));
    EXPECT_EQ(loose.Battalion, nullptr);
}

TEST_F(BattalionScriptTest, ValuesOfAGoneBattalionRaise) {
    std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
    MakeCreature(Pikeman(), 300, 300, "C");
    // ValidBattalion takes a value of another kind, even nil, and answers false instead of
    // raising.
    EXPECT_TRUE(Holds("", "ValidBattalion(B) and not ValidBattalion(C) and not ValidBattalion(5) and "
                          "not ValidBattalion(nil)"));
    // Each member holds a shared pointer to its battalion, so these must be released along with
    // the local one before the battalion is destroyed.
    for (GUnitCreature* member : Members(*b))
        member->Battalion.reset();
    b.reset();
    EXPECT_TRUE(Holds("", "not ValidBattalion(B)"));
    // A read, a write and a method call each check that the battalion still exists, so scripts
    // should ask ValidBattalion before using a stored value.
    const ErrorCase errors[] = {
        {"X = B.MemberCount", "Attempt to access Battalion that no longer exists"},
        {"B.WalkSpeed = 1", "Attempt to access Battalion that no longer exists"},
        {"B:Alive()", "Attempt to access Battalion that no longer exists"},
    };
    ExpectErrors(errors);
}

// The saved lines run on the same creatures give back the same battalion, and the next step the
// same checksum and the same lines.
TEST_F(BattalionScriptTest, SaveLinesRebuildTheSameBattalionAndStep) {
    // Index 0 holds the results of the plain run and index 1 those of the restored run.
    std::string lines[2];
    uint32_t checksums[2] = {};
    float beats[2] = {};
    // Both runs start from a new scenario made with the same arguments, so that restoring is the
    // one difference between them. A failed ASSERT in here leaves just the lambda, and the
    // comparisons at the end still run.
    const auto play = [&](bool restore) {
        NewScenario(1, 13);
        map = scenario->Maps().Add("First", 64, 64);
        scenario->Maps().PublishMapList();
        // The handler writes its running total to Level, so a heartbeat that ran a different
        // number of times could show up in the saved lines too.
        ASSERT_TRUE(Run("Y = 0 T.OnBattalionHeartBeat = function(b) Y = Y + b.MemberCount b.Level = Y end"));
        std::shared_ptr<GBattalion> b = MakeGuards(200, 200);
        // Differs from the template's initial cap of 3, so the restored value of 5 must have come
        // from the saved lines.
        b->MemberCap = 5;
        std::ostringstream saved;
        b->SaveScript(saved);
        const uint32_t id = b->ID;
        if (restore) {
            // Only the battalion is destroyed. Its creatures stay in the map for the saved lines
            // to take up again.
            for (GUnitCreature* member : Members(*b))
                member->Battalion.reset();
            b.reset();
            ASSERT_EQ(EngineScriptWorld().FindBattalion(id), nullptr);
            // The declarations come first because the saved lines rely on these short names, NEB
            // being the map's NewEmptyBattalion function.
            ASSERT_TRUE(Run("var B;\nvar NEB=MapList[1].NewEmptyBattalion;\n" + saved.str())) << LastError();
            ASSERT_NE(EngineScriptWorld().FindBattalion(id), nullptr);
            std::ostringstream again;
            EngineScriptWorld().FindBattalion(id)->SaveScript(again);
            EXPECT_EQ(again.str(), saved.str());
            EXPECT_EQ(EngineScriptWorld().FindBattalion(id)->MemberCap, 5);
        }
        Step();
        std::ostringstream stepped;
        EngineScriptWorld().FindBattalion(id)->SaveScript(stepped);
        lines[restore] = stepped.str();
        checksums[restore] = scenario->Step().Checksum();
        beats[restore] = Evaluate("Y").AsNumber();
    };
    play(false);
    play(true);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(checksums[0], checksums[1]);
    // One heartbeat with three members gives 0 + 3 = 3, so the handler ran once in the step, and
    // in the second run it saw all three members again.
    EXPECT_EQ(beats[0], 3.0f);
    EXPECT_EQ(beats[1], 3.0f);
}

} // namespace
} // namespace battalion_test
