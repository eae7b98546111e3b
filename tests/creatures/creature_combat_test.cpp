// Creature combat: the initiative and counter rolls, attack orders, strikes on the attack
// animation's events, projectile launches, wounds and their end, and targets found by stance.
#include "creature_test_support.h"
#include "creatures/creature_hooks.h"
#include "creatures/creature_projectile_launch.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "path/gpathmap.h"
#include "raster/g_animation.h"
#include "units/unit_services.h"

namespace creature_test {
namespace {

namespace A = GCreatureActionType;

// Places soldiers of one shared template on the map, drives them by orders, hits or single
// updates, and compares the resulting action, target and counters with what the setup should lead
// to. The fixture installs its own unit and creature services, readies the path map and binds the
// Lua attack handlers before a test creates any creature. Where timing matters, tests set the
// animation fields by hand, so that a strike or an end falls in a chosen update. Tests of the
// target search set relation 0 from player 1 to player 2, and refresh the cell bounds between
// placing the units and the update that searches.
class CreatureCombatTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        test::InstallService(unit_services, &unitServices);
        test::InstallService(creature_hooks, &creatureHooks);
        // Raised before the single UpdatePathMap call below, which has the whole map marked as
        // changed to work through; the tests with far targets later expect a path.
        engine_settings->pathMapUpdatesPerStep = 1000;
        map->PathMap()->update_area(GPathMapChange(0, 0, map->WorldWidth(), map->WorldHeight()));
        map->UpdatePathMap(false);
        Declare({"attacks", "Attacked", "wounds", "Wounded", "defends", "Defended"});
        ASSERT_TRUE(Run("attacks = 0 wounds = 0 defends = 0 "
                        "Attacked = function(u, t) attacks = attacks + 1 end "
                        "Wounded = function(u, k) wounds = wounds + 1 end "
                        "Defended = function(u, k) defends = defends + 1 end"));
        // Attacked returns nothing, so these handlers name no animation. Tests that need one set
        // CurAnimation themselves or call PlaySwingOnAttack, and the defend and wound handlers are
        // bound only in the tests that use them.
        soldiers.Handler(GCreatureEvent::OnAttack) = GlobalRef("Attacked");
        soldiers.Handler(GCreatureEvent::OnAttackReady) = GlobalRef("Attacked");
        soldiers.Weapons.resize(1);
        // With this range and the collision radius of 4, the tests treat a target 6 away as in
        // reach and one 60 away as far.
        soldiers.Weapons[0].weapon.Range = 4.0f;
        soldiers.Weapons[0].weapon.HitRating = 100;
        soldiers.CollisionRadius = 4.0f;
        swing.length = 2.0f;
        // Each entry is an event and its time. Two share 0.5 so that one update meets both, while
        // the last stands alone at 1.0, well before the length of 2.0.
        swing.events = {{1, 0.5f}, {4, 0.5f}, {4, 1.0f}};
        swing.boneCount = 3;
    }
    void TearDown() override {
        // The installed service is a member of this fixture, so the global pointer is cleared
        // before the fixture is destroyed.
        test::InstallService(unit_services, nullptr);
        CreatureTest::TearDown();
    }
    GUnitCreature& MakeCreature(float x, float y, int32_t owner) {
        GMapObjectBase* object =
            map->NewObject(state, &soldiers, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner);
        return *object->As<GUnitCreature>();
    }
    // Brings the bounds of every cell up to date with the units now on the map. Call it after the
    // last unit is placed or changed and before an Update that looks for targets.
    void RefreshBounds() {
        for (uint32_t i = 0; i < map->CellsAcross() * map->CellsDown(); ++i)
            map->CellByIndex(i).UpdateBounds();
    }
    // Attacks play the swing, so that an attack in reach lasts beyond its first step.
    void PlaySwingOnAttack() {
        // Swing is a number, not a function: it is the key under which the template holds the
        // swing, so the value in the script and the index into Animations must stay equal.
        Declare({"Swing"});
        ASSERT_TRUE(Run("Swing = 9"));
        soldiers.Animations[9] = &swing;
        soldiers.Handler(GCreatureEvent::OnAttack) = GlobalRef("Swing");
        soldiers.Handler(GCreatureEvent::OnAttackReady) = GlobalRef("Swing");
    }
    double Global(const char* name) {
        // The guard restores the Lua stack on return, so the number has to be read while the value
        // still lies on top.
        LuaStackGuard guard(state);
        state.GetGlobal(name);
        return state.ValueAt(-1).AsNumber();
    }

    GUnitServicesForUnits unitServices;
    GCreatureHooksForUnits creatureHooks;
    GUnitCreatureTemplate soldiers{"Soldiers"};
    GAnimation swing{9, "swing"};
};

TEST_F(CreatureCombatTest, InitiativeDecidesWhetherTheAttackStartsReady) {
    struct Case {
        const char* name;
        int32_t targetInitiative;
        bool creature;
        uint32_t kind;
    };
    // The attacker's initiative is 0, so the margins are 16 either way. The 16 in the last row is
    // never applied, because only a creature gets an initiative below; that row shows that such a
    // target does not make the attack wait.
    const Case cases[] = {
        {"quicker target", 16, true, A::AttackReady},
        {"slower target", -16, true, A::Attacking},
        {"building-like unit", 16, false, A::Attacking},
    };
    for (const Case& k : cases) {
        // Six seeds (1, 8, 15, 22, 29, 36) show that the outcome follows the margin and not a
        // lucky roll.
        for (uint32_t seed = 1; seed < 40; seed += 7) {
            GUnitCreature& attacker = MakeCreature(1000, 1000, 1);
            attacker.Initiative = 0;
            attacker.Random = seed;
            GUnitBI* target = nullptr;
            if (k.creature) {
                GUnitCreature& enemy = MakeCreature(1006, 1000, 2);
                enemy.Initiative = k.targetInitiative;
                target = &enemy;
            } else {
                target = &Make(targets, 1006, 1000, 2);
            }
            ASSERT_TRUE(attacker.StartAttack(state, *target, {-1, -1, -1}, false)) << k.name;
            EXPECT_EQ(attacker.Action.Type(), k.kind) << k.name << seed;
            EXPECT_EQ(attacker.Action.targetId, target->ID) << k.name;
            // The target is only 6 away, so the attack starts on the spot and no walk is planned.
            EXPECT_TRUE(attacker.Path.empty());
        }
    }
}

TEST_F(CreatureCombatTest, CounterAttacksNeedARollAboveTheStrikersCounterParry) {
    soldiers.Handler(GCreatureEvent::OnDefend) = GlobalRef("Defended");
    // The sum of roll and parry must exceed 31. With parry 0 the highest roll, 31, falls short, so
    // no seed counters; with parry 3 a roll of 29 is enough (29 + 3 = 32) and 28 is not (31).
    for (const int32_t parry : {0, 3}) {
        for (uint32_t seed = 1; seed < 200; seed += 3) {
            GUnitCreature& striker = MakeCreature(1000, 1000, 1);
            striker.CounterParry = 2;
            GUnitCreature& struck = MakeCreature(1006, 1000, 2);
            struck.Parry = parry;
            ASSERT_TRUE(struck.BeginAttack(state, striker, {-1, -1, -1}, false));
            // Set after BeginAttack, so that nothing drawn while the attack begins can shift the
            // roll made in OnHit.
            struck.Random = seed;
            // Rolling advances the state it is given, so the expected roll is drawn from a copy
            // and the creature's own state still stands at the seed when it is hit.
            uint32_t copy = seed;
            const bool counters = int64_t{RandomIntInRange(copy, 0, 31)} + parry > 31;
            struck.OnHit(&striker, false, 1);
            EXPECT_EQ(struck.Action.Type(), counters ? A::Attacking : A::Defend) << parry << " " << seed;
            if (parry == 0) {
                EXPECT_FALSE(counters);
            }
        }
    }
}

TEST_F(CreatureCombatTest, AnOrderOnTheCurrentTargetChangesNothing) {
    GUnitCreature& attacker = MakeCreature(1000, 1000, 1);
    GUnitCreature& enemy = MakeCreature(1006, 1000, 2);
    ASSERT_TRUE(attacker.AttackUnit(state, enemy, false, true));
    const uint32_t kind = attacker.Action.Type();
    EXPECT_EQ(attacker.AutoTargetPause, 0xffffffu);
    // A marker value: had the second order been carried out like the first, the pause would be
    // back at 0xffffff. The target's count of 1 likewise shows that the attacker was not counted
    // twice.
    attacker.AutoTargetPause = 3;
    EXPECT_TRUE(attacker.AttackUnit(state, enemy, false, true));
    EXPECT_EQ(attacker.Action.Type(), kind);
    EXPECT_EQ(attacker.AutoTargetPause, 3u);
    EXPECT_EQ(enemy.TargetedCount, 1);
}

TEST_F(CreatureCombatTest, AnOrderOnAFarTargetChargesOrWalksThere) {
    GUnitCreature& attacker = MakeCreature(1000, 1000, 1);
    GUnitCreature& enemy = MakeCreature(1200, 1000, 2);
    ASSERT_TRUE(attacker.ClickOnUnit(state, &enemy, true));
    EXPECT_EQ(attacker.Action.Type(), A::Charge);
    EXPECT_FALSE(attacker.Path.empty());
    GUnitCreature& walker = MakeCreature(1000, 1100, 1);
    // This is what separates the two orders: with fatigue at zero the creature walks to the same
    // enemy instead of charging.
    walker.Fatigue = 0.0f;
    ASSERT_TRUE(walker.ClickOnUnit(state, &enemy, true));
    EXPECT_EQ(walker.Action.Type(), A::WalkToAttack);
    EXPECT_FALSE(walker.ClickOnUnit(state, nullptr, true));
}

TEST_F(CreatureCombatTest, WithoutAnAttackHandlerOrWeaponNothingAttacks) {
    GUnitCreature& attacker = MakeCreature(1000, 1000, 1);
    GUnitCreature& enemy = MakeCreature(1006, 1000, 2);
    // The template has one weapon, at index 0, so index 1 lies past the end. The range then reads
    // as 0 instead of coming from a weapon that is not there, and a refused attack leaves the
    // creature idle.
    attacker.CurWeapon = 1;
    EXPECT_FALSE(attacker.CanAttack());
    EXPECT_EQ(attacker.GetAttackRange(), 0.0f);
    EXPECT_FALSE(attacker.StartAttack(state, enemy, {-1, -1, -1}, false));
    EXPECT_EQ(attacker.Action.Type(), A::Idle);
}

TEST_F(CreatureCombatTest, StrikesFollowTheAnimationEventsAndOnlyOneAStep) {
    GUnitCreature& attacker = MakeCreature(1000, 1000, 1);
    RecordingUnit& target = Make(targets, 1006, 1000, 2);
    // Enough hit points for the target to outlast both strikes.
    target.HitPoints = target.HitPointCap = 1000;
    ASSERT_TRUE(attacker.BeginAttack(state, target, {-1, -1, -1}, false));
    attacker.CurAnimation = &swing;
    attacker.AnimationLoop = 1;
    // Far beyond the positions used here, so that the swing's own length of 2.0 ends the cycle and
    // not this limit.
    attacker.AnimationEnd = 100.0f;
    attacker.AnimationPosition = 0.5f;
    uint32_t hash = 0;
    attacker.Update(0, {}, hash);
    // Events 1 and 4 in one window: only the first strikes.
    ASSERT_EQ(target.hits.size(), 1u);
    EXPECT_EQ(target.hits[0].hitKind, 1);
    // One strike's worth of experience, which also shows that the second event at 0.5 earned
    // nothing.
    EXPECT_EQ(attacker.Experience, soldiers.ExperienceGainedPerStrike);
    attacker.AnimationPosition = 1.0f;
    attacker.Update(0, {}, hash);
    ASSERT_EQ(target.hits.size(), 2u);
    // Event 4 gives hit kind 2. It was passed over at 0.5, where event 1 came first, and strikes
    // here because it is alone in its window.
    EXPECT_EQ(target.hits[1].hitKind, 2);
    // The cycle ends at the animation's length and the attack turns to the ready pose.
    attacker.AnimationPosition = 2.0f;
    attacker.Update(0, {}, hash);
    EXPECT_EQ(attacker.Action.Type(), A::AttackReady);
    EXPECT_EQ(attacker.AnimationPosition, 0.0f);
}

TEST_F(CreatureCombatTest, ProjectileWeaponsLaunchWithABoneInsideTheAnimation) {
    GUnitCreature& attacker = MakeCreature(1000, 1000, 1);
    attacker.Weapons[0].ProjectileTemplate = &targets;
    RecordingUnit& target = Make(targets, 1006, 1000, 2);
    attacker.CurAnimation = &swing;
    // The swing has three bones, so 0 to 2 are kept. 3 is the first index past the end, and it and
    // the negative one both become -1, meaning no bone.
    for (const auto& [bone, kept] : {std::pair{2, 2}, {3, -1}, {-4, -1}, {0, 0}}) {
        attacker.Weapons[0].LaunchBoneIndex = bone;
        const GProjectileLaunch launch = CreatureProjectileLaunch(attacker, attacker.Weapons[0], target);
        EXPECT_EQ(launch.boneIndex, kept) << bone;
        EXPECT_EQ(launch.launcherId, attacker.ID);
        EXPECT_EQ(launch.targetId, target.ID);
        EXPECT_EQ(launch.projectile, &targets);
        EXPECT_EQ(launch.weaponIndex, 0);
        EXPECT_EQ(launch.player, 1);
    }
    // The projectile's hit decides; the target is not struck by the launch.
    attacker.AttemptWeaponStrike(target, 1);
    EXPECT_TRUE(target.hits.empty());

    attacker.CurAnimation = nullptr;
    // Bone 1 would be valid in the swing; without a current animation there is no bone count to
    // check it against, so it is dropped too.
    attacker.Weapons[0].LaunchBoneIndex = 1;
    EXPECT_EQ(CreatureProjectileLaunch(attacker, attacker.Weapons[0], target).boneIndex, -1);
}

TEST_F(CreatureCombatTest, AWoundPlaysOutThenTheCreatureResumes) {
    soldiers.Handler(GCreatureEvent::OnWound) = GlobalRef("Wounded");
    GUnitCreature& c = MakeCreature(1000, 1000, 2);
    GUnitCreature& striker = MakeCreature(1006, 1000, 1);
    // Passive, so that the creature does not take on its striker once the wound is over; the
    // striker's TargetedCount of 0 checks this at the end.
    c.Stance = GCombatStance::Passive;
    c.OnHit(&striker, true, 2);
    EXPECT_EQ(c.Action.Type(), A::Wound);
    EXPECT_EQ(c.PrevAction.Type(), A::Idle);
    EXPECT_EQ(Global("wounds"), 1.0);
    c.CurAnimation = &swing;
    c.AnimationLoop = 1;
    c.AnimationEnd = 100.0f;
    c.AnimationPosition = 0.0f;
    uint32_t hash = 0;
    // The wound lasts as long as the swing, 2.0 from position 0. It still holds after seven
    // updates and ends in the eighth, which fits steps of a quarter (8 x 0.25 = 2.0).
    for (int i = 0; i < 7; ++i)
        c.Update(0, {}, hash);
    EXPECT_EQ(c.Action.Type(), A::Wound);
    c.Update(0, {}, hash);
    EXPECT_EQ(c.Action.Type(), A::Idle);
    EXPECT_EQ(striker.TargetedCount, 0);
    // A creature that is walking is not shaken by a hit.
    c.SetAction(A::Walk, {1100, 1000, 0});
    c.OnHit(&striker, true, 1);
    EXPECT_EQ(c.Action.Type(), A::Walk);
}

TEST_F(CreatureCombatTest, StanceDecidesWhatAnIdleCreatureTakesOn) {
    struct Case {
        const char* name;
        int32_t stance;
        float enemyX;
        uint32_t kind;
    };
    const Case cases[] = {
        {"aggressive walks to a far enemy", GCombatStance::Aggressive, 1060, A::Charge},
        {"stand ground stays", GCombatStance::StandGround, 1060, A::Idle},
        {"stand ground strikes in reach", GCombatStance::StandGround, 1006, A::AttackReady},
        {"passive ignores", GCombatStance::Passive, 1006, A::Idle},
        {"defensive ignores an enemy attacking nobody", GCombatStance::Defensive, 1060, A::Idle},
    };
    // Relation 0 makes player 2 an enemy in the eyes of player 1, whose creature does the
    // searching.
    world.relations[{1, 2}] = 0;
    PlaySwingOnAttack();
    for (const Case& k : cases) {
        GUnitCreature& c = MakeCreature(1000, 1000, 1);
        c.View = 200.0f;
        c.Stance = k.stance;
        GUnitCreature& enemy = MakeCreature(k.enemyX, 1000, 2);
        // A far higher initiative than the searcher's, which is why an attack in reach is expected
        // to start in the ready pose.
        enemy.Initiative = 100;
        RefreshBounds();
        uint32_t hash = 0;
        c.Update(0, {true, true, false}, hash);
        EXPECT_EQ(c.Action.Type(), k.kind) << k.name;
        // Units of one case must not be left for the next case's search to find.
        enemy.Flags |= GMapObjectFlags::Removed;
        map->DeleteObject(&enemy);
        map->DeleteObject(&c);
    }

    // A defensive creature takes on an enemy that attacks its side.
    GUnitCreature& c = MakeCreature(1000, 1000, 1);
    c.View = 200.0f;
    c.Stance = GCombatStance::Defensive;
    GUnitCreature& ally = MakeCreature(1100, 1000, 1);
    GUnitCreature& enemy = MakeCreature(1106, 1000, 2);
    // The attack has to stand before the update: a defensive creature judges the enemy by whom it
    // is attacking, and at 106 away this enemy is within the view of 200.
    ASSERT_TRUE(enemy.BeginAttack(state, ally, {-1, -1, -1}, false));
    RefreshBounds();
    uint32_t hash = 0;
    c.Update(0, {true, true, false}, hash);
    EXPECT_EQ(c.Action.Type(), A::Charge);
    EXPECT_EQ(c.Action.targetId, enemy.ID);
}

TEST_F(CreatureCombatTest, AnIdleCreatureTakesOnOtherUnitsWhenNoCreatureIsWanted) {
    // Creatures come first; the other units are sought only when no creature is taken, and only
    // then when the search found any.
    struct Case {
        const char* name;
        float biX;       // where the enemy BI stands (0: none)
        float creatureX; // where the enemy creature stands (0: none)
        bool hidden;     // the creature hides from enemies
        uint32_t kind;
        bool onBI;
    };
    // Distances from the searcher are 6 or 60. In the third row the creature at 60 wins over the
    // BI at 6, so kind comes before nearness; in the fourth the nearer creature is hidden and the
    // BI at 60 is taken.
    const Case cases[] = {
        {"a BI in reach", 1006, 0, false, A::Attacking, true},
        {"a far BI", 1060, 0, false, A::Charge, true},
        {"a far creature before a near BI", 1006, 1060, false, A::Charge, false},
        {"a BI when the creature hides", 1060, 1006, true, A::Charge, true},
        {"nothing when the creature hides", 0, 1006, true, A::Idle, false},
    };
    world.relations[{1, 2}] = 0;
    PlaySwingOnAttack();
    for (const Case& k : cases) {
        GUnitCreature& c = MakeCreature(1000, 1000, 1);
        c.View = 200.0f;
        c.Stance = GCombatStance::Aggressive;
        std::vector<GUnitBI*> made;
        GUnitBI* bi = k.biX != 0 ? &Make(targets, k.biX, 1000, 2) : nullptr;
        if (bi) made.push_back(bi);
        if (k.creatureX != 0) {
            GUnitCreature& enemy = MakeCreature(k.creatureX, 1000, 2);
            if (k.hidden) enemy.Flags |= GUnitBIFlags::HiddenFromEnemies;
            made.push_back(&enemy);
        }
        RefreshBounds();
        uint32_t hash = 0;
        c.Update(0, {true, true, false}, hash);
        EXPECT_EQ(c.Action.Type(), k.kind) << k.name;
        if (k.kind != A::Idle) {
            // Compares both ways: the target must be the BI where onBI is set and must not be
            // where it is clear. The idle case has no target and is skipped.
            EXPECT_EQ(c.Action.targetId == (bi ? bi->ID : 0u), k.onBI) << k.name;
        }
        for (GUnitBI* unit : made) {
            unit->Flags |= GMapObjectFlags::Removed;
            map->DeleteObject(unit);
        }
        map->DeleteObject(&c);
    }
}

TEST_F(CreatureCombatTest, AMemberOfAFightingBattalionLooksWhereItsBattalionFights) {
    world.relations[{1, 2}] = 0;
    GBattalionTemplate squad("Squad");
    for (const bool fighting : {false, true}) {
        SCOPED_TRACE(fighting);
        GUnitCreature& c = MakeCreature(1000, 1000, 1);
        c.View = 200.0f;
        GUnitCreature& mate = MakeCreature(1000, 1040, 1);
        // The enemy is 500 away, well outside the view of 200, so only the battalion can lead the
        // creature to it.
        GUnitCreature& enemy = MakeCreature(1500, 1000, 2);
        auto battalion = std::make_shared<GBattalion>(squad, 1, 900u);
        for (GUnitCreature* member : {&c, &mate}) {
            // Membership is linked from both sides: the battalion lists the member, and the member
            // holds a shared pointer back to it.
            battalion->AddMember(*member);
            member->Battalion = battalion;
        }
        if (fighting) {
            // The mate's fight is set directly, since at this distance it could not have started
            // as a strike in reach.
            mate.SetAction(A::Attacking, mate.Location());
            mate.Action.SetTarget(*map, &enemy);
        }
        RefreshBounds();
        uint32_t hash = 0;
        c.Update(0, {true, true, false}, hash);
        // Beyond its own sight the enemy is found only around the battalion's fight.
        EXPECT_EQ(c.Action.Type(), fighting ? A::Charge : A::Idle);
        if (fighting) {
            EXPECT_EQ(c.Action.targetId, enemy.ID);
        }
        // The mate lets go of its target while the enemy still exists, before the loop deletes all
        // three.
        mate.Action.SetTarget(*map, nullptr);
        for (GUnitCreature* member : {&c, &mate, &enemy}) {
            member->Flags |= GMapObjectFlags::Removed;
            map->DeleteObject(member);
        }
        battalion.reset();
    }
}

} // namespace
} // namespace creature_test
