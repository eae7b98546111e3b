// The CreatureObject methods: orders, action tests, scripted strikes and the weapon's projectile.
#include "creature_script_fixture.h"

#include "creatures/creature_projectile_launch.h"
#include "objects/g_projectile_object.h"
#include "objects/projectile_script.h"
#include "support/log_lines.h"
#include "units/g_strike_flags.h"

namespace creature_test {
namespace {

// Runs orders, strikes and launches from script text and then checks the C++ objects: action kind,
// path, formation, hit points, strike flags and projectile. Run executes a snippet, and Holds
// executes one and then tests a condition, so script globals such as X carry a call's answer into
// the check. The twin made in SetUp has the target's template and takes expected damage through
// the same ApplyDamage, so the strike tests need no damage formula of their own. The two
// projectile tests load the templates before launching, and drop the map and clear the script
// class tags at their end.
class CreatureMethodsTest : public CreatureScriptTest {
protected:
    void SetUp() override {
        CreatureScriptTest::SetUp();
        // The template in targets comes from the base SetUp, so that has to run first.
        twin = &MakeBI(*targets, 600, 600, 2);
    }
    // The target's hit points after the damage, from a twin of the same template.
    int32_t AfterDamage(const GDamage& damage) {
        // Copied on each call, because an earlier call has already lowered the twin's own hit
        // points.
        twin->HitPoints = target->HitPoints;
        twin->HitPointCap = target->HitPointCap;
        // Applied directly, without a hit roll, so the result is what a certain hit leaves.
        twin->ApplyDamage(damage);
        return twin->HitPoints;
    }
    GUnitBI* twin = nullptr;
};

TEST_F(CreatureMethodsTest, ScriptedStrikesRollTheirRecordAgainstTheTarget) {
    const struct {
        const char* setup;
        const char* call;
        int32_t defenceRating;
        // One place for each attack type. 200 at index 1 turns the blade call into a miss but
        // leaves the blunt call a hit, and 200 at index 3 makes the projectile call miss.
        std::array<uint8_t, 4> bonus;
        // The outcome is fixed although a roll is drawn, so the ratings of a case must lie far
        // apart: a hit rating of 1 against a defence of -100 or 1000, or 2000 against 1000. Closer
        // numbers would make the test depend on the random state.
        bool hit;
        GDamage damage;
    } cases[] = {
        {"",
         "C:AttemptBladeStrike(U, 1, 10, 0, 0, 0, 0, 0)",
         -100,
         {0, 0, 0, 0},
         true,
         {1, 10, 0, 0, 0, 0, 0}},
        // The arguments name Fire before Cold, as the damage array keeps them.
        {"", "C:AttemptBluntStrike(U, 0, 0, 0, 5, 6, 0, 7)", -100, {0, 0, 0, 0}, true, {0, 0, 0, 5, 6, 0, 7}},
        // The typed forms take the first weapon's hit rating (1) and the bonus of their own type.
        {"", "C:AttemptBladeStrike(U, 9, 9, 9, 9, 9, 9, 9)", -100, {0, 200, 0, 0}, false, {}},
        {"",
         "C:AttemptBluntStrike(U, 0, 9, 0, 0, 0, 0, 0)",
         -100,
         {0, 200, 0, 0},
         true,
         {0, 9, 0, 0, 0, 0, 0}},
        {"", "C:AttemptProjectileStrike(U, 0, 0, 9, 0, 0, 0, 0)", -100, {0, 0, 0, 200}, false, {}},
        {"", "C:AttemptProjectileStrike(U, 0, 0, 9, 0, 0, 0, 0)", 1000, {0, 0, 0, 0}, false, {}},
        {"C.Weapon[1].Crushing = 12",
         "C:AttemptWeaponStrike(U, C.Weapon[1])",
         -100,
         {0, 0, 0, 0},
         true,
         {0, 12, 0, 0, 0, 0, 0}},
        {"T.Weapon[1].Cold = 3",
         "C:AttemptWeaponStrike(U, T.Weapon[1])",
         -100,
         {0, 0, 0, 0},
         true,
         {0, 0, 0, 0, 3, 0, 0}},
        {"C.HitRating = 2000", "C:AttemptWeaponStrike(U, C.Weapon[1])", 1000, {0, 0, 0, 0}, true, {}},
    };
    for (const auto& c : cases) {
        // Setups such as Crushing = 12 write to the creature's own weapon, so each case starts
        // from a fresh one with hit rating 1. Cold = 3 on the template's weapon is not undone, but
        // the one case after it strikes with the creature's weapon.
        creature->Weapons[0] = GCreatureWeapon{};
        target->HitPoints = 100;
        target->DefenceRating = c.defenceRating;
        target->DefenceBonus = c.bonus;
        ASSERT_TRUE(Run(c.setup)) << c.setup;
        // Worked out before the strike, since AfterDamage starts from the target's current hit
        // points; afterwards the damage would be counted twice.
        const int32_t expected = c.hit ? AfterDamage(c.damage) : 100;
        // The random state belongs to the creature. A shortcut that skipped the roll for a sure
        // hit or miss would leave it unchanged and fail the check below.
        const uint32_t randomBefore = creature->Random;
        // A hit left over from the case before would otherwise be taken for one of this case.
        StrikeFlags.Clear();
        // The comparison is with true or false itself, so an answer of nil or 1 fails.
        EXPECT_TRUE(Holds(std::string("X = ") + c.call, c.hit ? "X == true" : "X == false")) << c.call;
        EXPECT_EQ(target->HitPoints, expected) << c.call;
        EXPECT_EQ(StrikeFlags.strikeHit, c.hit ? 1 : 0) << c.call;
        EXPECT_NE(creature->Random, randomBefore) << c.call << ": the roll is drawn on every call";
    }
    EXPECT_EQ(creature->Weapons[0].Type, GAttackType::Blade) << "the typed forms strike with a copy";
}

TEST_F(CreatureMethodsTest, OrdersAndActionTests) {
    EXPECT_TRUE(Holds("", "C:IsIdle() and not C:IsMoving() and not C:IsRunning() and not C:IsInCombat()"));
    ASSERT_TRUE(Run("C:WalkTo(600, 500)"));
    EXPECT_EQ(creature->Action.Type(), GCreatureActionType::Walk);
    EXPECT_NE(creature->Flags & GCreatureFlags::Ordered, 0u);
    // A plain order sets the pause to 0xffffff, where the attack-on-sight order below sets it to
    // 0.
    EXPECT_EQ(creature->AutoTargetPause, 0xffffffu);
    EXPECT_TRUE(Holds("", "C:IsMoving() and not C:IsRunning() and not C:IsIdle()"));
    // Idle comes first so that the action seen next stems from the new order. The nil stands for
    // the walk level, which may be left out.
    ASSERT_TRUE(Run("C:Idle() C:RunToAttackOnSight(600, 520, nil)"));
    EXPECT_EQ(creature->Action.Type(), GCreatureActionType::Run);
    EXPECT_EQ(creature->AutoTargetPause, 0u);
    EXPECT_EQ(creature->FormationID, 0u);
    // Running counts as moving too, so the two tests do not exclude each other.
    EXPECT_TRUE(Holds("", "C:IsMoving() and C:IsRunning()"));
    // SetForID first gives the creature other ID bytes, so the 7 must come from the order's
    // handle, whose last byte is the lowest.
    ASSERT_TRUE(Run("C:Idle() C:SetForID(1, 0, 0, 0) C:RunTo(650, 500, 0, pointer_make(0, 0, 0, 7))"));
    EXPECT_EQ(creature->Action.Type(), GCreatureActionType::Run);
    EXPECT_EQ(creature->FormationID, 7u);
    ASSERT_TRUE(Run("C:Idle() C:WalkToObject(U)"));
    // Asserted because back() on an empty path is undefined.
    ASSERT_FALSE(creature->Path.empty());
    EXPECT_EQ(creature->Path.back().x, target->x);
    EXPECT_EQ(creature->FormationID, 0u);
    // Patrol between these two leaves the creature idle, and outside a strike both calls answer
    // nil rather than false.
    ASSERT_TRUE(Run("C:Idle() C:Patrol(C, U) X = C:BeginAttackReady(U) Y = C:BeginAttackAgain(U)"));
    EXPECT_TRUE(Holds("", "X == nil and Y == nil and C:IsIdle()"));
    // While striking the next strike is begun again and its answer given.
    EXPECT_TRUE(Holds("C:SetAction(128, 500, 500, 0, 0, 0, 0, 0) X = C:BeginAttackAgain(U)"
                      " Y = C:BeginAttackReady(U)",
                      "(X == true or X == false) and (Y == true or Y == false)"));
    ASSERT_TRUE(Run("C:Idle()"));
    ASSERT_TRUE(Run("C:TurnLootable()"));
    // The value is -1 and not 0, and with it the walk order below is refused.
    EXPECT_EQ(creature->HitPoints, -1);
    EXPECT_NE(creature->Flags & GUnitBIFlags::FlaggedTarget, 0u);
    // A creature without hit points takes no walk order.
    ASSERT_TRUE(Run("C:WalkTo(700, 500)"));
    // The path may be empty or left from an earlier order; what must not appear is the refused
    // destination. The empty test comes first to guard back().
    EXPECT_TRUE(creature->Path.empty() || creature->Path.back().x != 700.0f);
}

TEST_F(CreatureMethodsTest, MovesClampTheirWalkLevel) {
    const struct {
        const char* call;
        uint32_t action;
        // The level after clamping to 0 or 1: 5 becomes 1, -3 and -2.5 become 0, and a level left
        // out is 0.
        int32_t level;
    } cases[] = {
        {"C:WalkTo(600, 500, 5)", GCreatureActionType::Walk, 1},
        {"C:RunTo(600, 500, -3)", GCreatureActionType::Run, 0},
        // These look for a usable place first, which level 1 has none of without walk meshes.
        {"C:WalkToAttackOnSight(600, 500, -2.5)", GCreatureActionType::Walk, 0},
        {"C:RunToAttackOnSight(600, 500)", GCreatureActionType::Run, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(std::string("C:Idle() ") + c.call)) << c.call << test::CapturedErrors::Last();
        EXPECT_EQ(creature->Action.Type(), c.action) << c.call;
        // Read from the action's location, which is where the order keeps its clamped level.
        EXPECT_EQ(creature->Action.location.walkLevel, c.level) << c.call;
    }
    // Checked and otherwise without effect.
    ASSERT_TRUE(Run("C:Idle() C:SetTurnInfo(1, 2, 3, 4, 5, 6, 7, 8, 9) C:Perform(99, 1, 1)"));
    EXPECT_TRUE(Holds("", "C:IsIdle()"));
}

TEST_F(CreatureMethodsTest, ChargeThatCannotStartIsLoggedAndAnswersFalse) {
    // Both speeds are cleared so that the creature can neither run nor fall back to walking.
    creature->RunSpeed = 0.0f;
    creature->WalkSpeed = 0.0f;
    target->x = 900.0f;
    EXPECT_TRUE(Holds("X = C:ChargeUnit(U, true)", "X == false"));
    // The log names the creature by its template.
    EXPECT_TRUE(test::LogHas("Script Forced Charge failed for Pikeman"));
    EXPECT_TRUE(creature->Action.Type() == GCreatureActionType::Idle);
}

TEST_F(CreatureMethodsTest, DropOffsAreSearchedForResourceTypesOneToSixteen) {
    // The array counts from 0 and the script from 1, so index 15 is resource type 16.
    targets->ResourceDropOff[15] = true;
    GUnitBI& store = MakeBI(*targets, 700, 500, 1);
    SetGlobalObject("W", store);
    // Types outside 1 to 16 answer nil and raise no error.
    EXPECT_TRUE(Holds("", "C:FindNearestDropOff(0) == nil and C:FindNearestDropOff(17) == nil"));
    // 15 is a valid type that the store does not take. Without the shift by one, 15 would find W
    // and 16 would not.
    EXPECT_TRUE(Holds("", "C:FindNearestDropOff(15) == nil and C:FindNearestDropOff(16) == W"));
}

TEST_F(CreatureMethodsTest, FiringAWeaponProjectileLaunchesItFromThisCreature) {
    LuaSetUp_Projectile(state);
    registry.LoadTemplates();
    StrikeFlags.Clear();
    // A template of another kind launches nothing, yet the strike counts as fired.
    ASSERT_TRUE(Run("C.Weapon[1].Projectile = 'Targets'"));
    EXPECT_TRUE(Holds("X = C:FireWeaponProjectile(U, C.Weapon[1])", "X == nil"));
    EXPECT_EQ(StrikeFlags.projectileFired, 1);
    ASSERT_TRUE(Run("C.Weapon[1].Projectile = 'Projectile-Generic'"));
    EXPECT_TRUE(Holds("X = C:FireWeaponProjectile(U, C.Weapon[1])", "X ~= nil"));
    // The script holds the answer, so the C++ object is looked up by the last ID given out, nextId
    // - 1. This works only while nothing else is created after the launch.
    auto* projectile =
        index.Find(world.nextId - 1) ? index.Find(world.nextId - 1)->As<GProjectileObject>() : nullptr;
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->LauncherID, creature->ID);
    // The script's Weapon[1] is weapon 0 here.
    EXPECT_EQ(projectile->LauncherWeapon, 0);
    EXPECT_EQ(projectile->Template, registry.ProjectileTemplate().get());
    // The map goes first, taking the projectile with it, and then the tags are zeroed, as they are
    // shared state outside this fixture.
    map.reset();
    ScriptClassTags.projectileObject = 0;
    ScriptClassTags.projectileObjectTemplate = 0;
}

TEST_F(CreatureMethodsTest, FireProjectileLaunchesTheGenericProjectileAtTheTargetsMiddle) {
    LuaSetUp_Projectile(state);
    registry.LoadTemplates();
    // Half of this height, 10, is what the expected launch position adds to the creature's
    // elevation.
    Pikeman().CollisionHeight = 20.0f;
    targets->CollisionHeight = 10.0f;
    // Trailing nils count as parameters and self does not: the first call passes eight, the others
    // nine. Mesh, texture and animation may be nil, but the target may not.
    const ErrorCase cases[] = {
        {"C:FireProjectile(0, 0, 0, 0, 0, U, nil, nil)", "Incorrect number of paramters wanted 9 got 8"},
        {"C:FireProjectile(0, 0, 0, 0, 0, 5, nil, nil, nil)",
         "Paramter 6 incorrect type wanted BIObject got Number"},
        {"C:FireProjectile(0, 0, 0, 0, 0, U, 5, nil, nil)",
         "Paramter 7 incorrect type wanted Mesh or Nil got Number"},
        {"C:FireProjectile(0, 0, 0, 0, 0, U, nil, {}, nil)",
         "Paramter 8 incorrect type wanted Texture or Nil got Table"},
        {"C:FireProjectile(0, 0, 0, 0, 0, U, nil, nil, 'a')",
         "Paramter 9 incorrect type wanted Animation or Nil got String"},
    };
    ExpectErrors(cases);
    StrikeFlags.Clear();
    // Without an animation the bone is not used: the launch is half-way up the creature.
    EXPECT_TRUE(Holds("X = C:FireProjectile(3, 0, 55, 0, 0, U, nil, nil, nil)", "X ~= nil"));
    EXPECT_EQ(StrikeFlags.projectileFired, 1);
    auto* projectile =
        index.Find(world.nextId - 1) ? index.Find(world.nextId - 1)->As<GProjectileObject>() : nullptr;
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->LauncherID, creature->ID);
    // Gravity is the third number of the call.
    EXPECT_EQ(projectile->Gravity, 55.0f);
    EXPECT_EQ(projectile->InitialPosition, (GVector3{creature->x, creature->y, creature->Elevation + 10.0f}));
    EXPECT_EQ(projectile->Template, registry.ProjectileTemplate().get());
    map.reset();
    ScriptClassTags.projectileObject = 0;
    ScriptClassTags.projectileObjectTemplate = 0;
}

// A handler's damage call reports its hit to the weapon code, which then has the target react.
TEST_F(CreatureMethodsTest, DamageCallsInsideAStrikeHandlerCountAsHits) {
    Declare({"Struck", "F"});
    ASSERT_TRUE(Run("Struck = 0 F = function(u, a) Struck = Struck + 1 end"
                    " T.OnAttemptStrike = function(c, u, w) u:DoDamage(0, 5, 0, 0, 0, 0, 0) end"));
    // The reference is taken from the global's present value, so F must have been defined by the
    // Run above.
    targets->OnStruck = GlobalRef("F");
    // Taken before the strike, while the target still has its full hit points.
    const int32_t expected = AfterDamage({0, 5, 0, 0, 0, 0, 0});
    creature->Weapons[0].OnAttemptStrike(Pikeman().Weapons[0].OnStrike, *creature, *target, 1);
    // Without this, damage of zero would let the equality below pass with nothing done.
    EXPECT_LT(target->HitPoints, 100);
    EXPECT_EQ(target->HitPoints, expected);
    // Exactly one reaction: the damage call and the weapon code must not both have the target
    // react.
    EXPECT_TRUE(Holds("", "Struck == 1"));
}

} // namespace
} // namespace creature_test
