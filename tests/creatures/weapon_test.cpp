// Creature weapons: the to-hit roll, the strike with and without a script handler, projectile hits
// and the table form.
#include "creature_test_support.h"

#include "units/g_strike_flags.h"

#include <gmock/gmock.h>

#include <climits>

namespace creature_test {
namespace {

using WeaponTest = CreatureTest;

// Drives a weapon directly against recording units and checks the roll, the damage and what the
// target is told. A strike or projectile hit given an empty script reference uses the weapon's own
// roll, drawn from the attacker's or launcher's Random; given a handler, it leaves the outcome to
// the script, which answers through the global StrikeFlags. Hit reports gather in the target's
// hits, and the script global struck counts its reactions. Ratings of 1000 and -1000 make a hit or
// a miss certain whatever the roll. The last tests fill a weapon from a script table.
TEST_F(WeaponTest, NewWeaponHasTheDocumentedValues) {
    const GCreatureWeapon weapon;
    EXPECT_EQ(weapon.HitRating, 1);
    EXPECT_EQ(weapon.Type, GAttackType::Blade);
    EXPECT_EQ(weapon.Range, 0.0f);
    EXPECT_EQ(weapon.Damage, GDamage{});
    EXPECT_EQ(weapon.ProjectileTemplate, nullptr);
    EXPECT_EQ(weapon.LaunchBoneIndex, -1);
}

// The first hitting roll is defence plus 16 minus the hit rating: 5 against 0 needs 11, and -3
// against -10 needs 9. 17 against 1 hits even on 0, while 0 against 16 would need 32, beyond the
// highest roll.
TEST_F(WeaponTest, RollHitsWhenRatingAndRollReachDefencePlusSixteen) {
    struct Case {
        int32_t hitRating, defenceRating;
        uint32_t firstHittingRoll; // 32: none hits
    };
    const Case cases[] = {{1, 1, 16}, {17, 1, 0}, {0, 16, 32}, {5, 0, 11}, {-3, -10, 9}};
    RecordingUnit& target = Make(targets, 1000, 1000);
    GCreatureWeapon weapon;
    for (const Case& c : cases) {
        weapon.HitRating = c.hitRating;
        target.DefenceRating = c.defenceRating;
        for (uint32_t roll = 0; roll <= GCreatureWeapon::MaxRoll; ++roll)
            EXPECT_EQ(weapon.Hits(roll, target), roll >= c.firstHittingRoll)
                << c.hitRating << " " << c.defenceRating << " " << roll;
    }
}

// Types 0 to 3 pick the bonus at that position. Any other value, negative ones and the integer
// limits included, must give 0 instead of reading outside the four entries.
TEST_F(WeaponTest, TypePicksTheDefenceBonusAndUnknownTypesHaveNone) {
    RecordingUnit& target = Make(targets, 1000, 1000);
    target.DefenceBonus = {10, 20, 30, 40};
    GCreatureWeapon weapon;
    const std::pair<int32_t, int32_t> cases[] = {{0, 10}, {1, 20}, {2, 30},      {3, 40},     {4, 0},
                                                 {7, 0},  {-1, 0}, {INT_MAX, 0}, {INT_MIN, 0}};
    for (const auto& [type, bonus] : cases) {
        weapon.Type = type;
        EXPECT_EQ(weapon.DefenceBonusAgainst(target), bonus) << type;
    }
}

// The sums have to be made wider than 32 bits. With both ratings at INT_MAX and a bonus of 255, a
// hit would need a roll of 271, so even 31 misses; a sum that wrapped to a negative defence would
// turn that into a hit.
TEST_F(WeaponTest, ExtremeRatingsNeitherWrapNorOverflow) {
    RecordingUnit& target = Make(targets, 1000, 1000);
    GCreatureWeapon weapon;
    weapon.HitRating = INT_MAX;
    target.DefenceRating = INT_MAX;
    target.DefenceBonus.fill(255);
    EXPECT_FALSE(weapon.Hits(0, target));
    EXPECT_TRUE(weapon.Hits(31, target) == (int64_t{INT_MAX} + 31 >= int64_t{INT_MAX} + 255 + 16));
    target.DefenceRating = INT_MIN;
    EXPECT_TRUE(weapon.Hits(0, target));
    weapon.HitRating = INT_MIN;
    target.DefenceRating = INT_MAX;
    EXPECT_FALSE(weapon.Hits(31, target));
}

// A copy of the seed is advanced by the same draw the weapon should make. Equal ratings put the
// threshold at 16, and matching generator states afterwards show that the roll took one such draw
// from the attacker and nothing more.
TEST_F(WeaponTest, RollDrawsFromTheAttackersGenerator) {
    RecordingUnit& attacker = Make(fighters, 900, 1000);
    RecordingUnit& target = Make(targets, 1000, 1000);
    GCreatureWeapon weapon;
    weapon.HitRating = 1;
    target.DefenceRating = 1;
    for (uint32_t seed : {1u, 77u, 123456u, 0xdeadbeefu}) {
        attacker.Random = seed;
        uint32_t expected = seed;
        const uint32_t roll = RandomIntInRange(expected, 0, 31);
        EXPECT_EQ(weapon.RollToHit(attacker, target), roll >= 16) << seed;
        EXPECT_EQ(attacker.Random, expected);
    }
}

// The hit takes the target from 100 to 91 and raises struck. The miss changes neither, but is
// still recorded with false, so a target hears of both outcomes. The strike's last argument
// arrives unchanged in the record.
TEST_F(WeaponTest, BuiltInStrikeDamagesAndReportsToTheTarget) {
    CountStruck(targets);
    targets.HitPointCap = 100;
    RecordingUnit& attacker = Make(fighters, 900, 1000);
    RecordingUnit& target = Make(targets, 1000, 1000);
    GCreatureWeapon weapon;
    weapon.Damage[Crushing] = 10;
    CLuaObjectRef none;

    weapon.HitRating = 1000;
    weapon.OnAttemptStrike(none, attacker, target, 2);
    EXPECT_EQ(target.HitPoints, 91);
    EXPECT_EQ(GlobalNumber("struck"), 1.0f);
    weapon.HitRating = -1000;
    weapon.OnAttemptStrike(none, attacker, target, 1);
    EXPECT_EQ(target.HitPoints, 91);
    EXPECT_EQ(GlobalNumber("struck"), 1.0f);
    EXPECT_EQ(target.hits, (std::vector<HitRecord>{{attacker.ID, true, 2}, {attacker.ID, false, 1}}));
}

// Damage of 50 against 5 hit points kills, and then neither the script reaction nor the hit record
// may follow, although the roll succeeded.
TEST_F(WeaponTest, TargetKilledByTheStrikeDoesNotReact) {
    CountStruck(targets);
    targets.HitPointCap = 5;
    RecordingUnit& attacker = Make(fighters, 900, 1000);
    RecordingUnit& target = Make(targets, 1000, 1000);
    GCreatureWeapon weapon;
    weapon.HitRating = 1000;
    weapon.Damage[Slashing] = 50;
    CLuaObjectRef none;
    weapon.OnAttemptStrike(none, attacker, target, 1);
    EXPECT_LE(target.HitPoints, 0);
    EXPECT_EQ(GlobalNumber("struck"), 0.0f);
    EXPECT_TRUE(target.hits.empty());
}

// Any template marks the weapon as one that shoots. The rating would make a roll hit for certain,
// so the untouched seed, hit points and record show that the strike stopped before rolling.
TEST_F(WeaponTest, WeaponWithProjectileNeverRollsInTheStrike) {
    RecordingUnit& attacker = Make(fighters, 900, 1000);
    RecordingUnit& target = Make(targets, 1000, 1000);
    GCreatureWeapon weapon;
    weapon.ProjectileTemplate = &targets;
    weapon.HitRating = 1000;
    weapon.Damage[Slashing] = 1;
    attacker.Random = 42;
    CLuaObjectRef none;
    weapon.OnAttemptStrike(none, attacker, target, 1);
    EXPECT_EQ(attacker.Random, 42u);
    EXPECT_EQ(target.HitPoints, target.HitPointCap);
    EXPECT_TRUE(target.hits.empty());
}

// Called from handler scripts to set the flag that the weapon reads once the handler returns. The
// 0 returned tells Lua that there are no results.
int ReportStrikeHit(LuaState*) {
    StrikeFlags.strikeHit = 1;
    return 0;
}
int ReportProjectileFired(LuaState*) {
    StrikeFlags.projectileFired = 1;
    return 0;
}

// Adds the script side of a strike: the two reporting functions, the struck counter and the
// globals that handlers write.
class HandledStrike : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        state.RegisterGlobalFunction("ReportStrikeHit", &ReportStrikeHit);
        state.RegisterGlobalFunction("ReportProjectileFired", &ReportProjectileFired);
        CountStruck(targets);
        Declare({"calls", "Handler", "seenAttacker", "seenTarget"});
    }
    // Wraps the body in a function that first counts the call and stores its arguments, so these
    // are recorded even when the body then fails. Each call replaces the global Handler.
    // EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a value.
    CLuaObjectRef Handler(const std::string& body) {
        EXPECT_TRUE(Run("Handler = function(a, t, w) calls = calls + 1; seenAttacker = a; seenTarget = t; " +
                        body + " end"));
        return GlobalRef("Handler");
    }
};

// With no flag set the target hears of a miss; with strikeHit alone it hears of a hit and reacts.
// projectileFired overrides strikeHit, so the third case reports nothing at all.
TEST_F(HandledStrike, HandlerReplacesTheStrikeAndItsFlagsDecideTheReaction) {
    struct Case {
        const char* body;
        bool struck;
        std::vector<HitRecord> hits;
    };
    RecordingUnit& attacker = Make(fighters, 900, 1000);
    const Case cases[] = {
        {"", false, {{attacker.ID, false, 2}}},
        {"ReportStrikeHit()", true, {{attacker.ID, true, 2}}},
        {"ReportStrikeHit(); ReportProjectileFired()", false, {}},
    };
    for (const Case& c : cases) {
        // A new target for each case, because hits would otherwise carry over from the case
        // before.
        RecordingUnit& target = Make(targets, 1000, 1000);
        ASSERT_TRUE(Run("struck = 0; calls = 0"));
        // Flags left over from elsewhere are cleared before the handler runs.
        StrikeFlags.strikeHit = 1;
        StrikeFlags.projectileFired = 1;
        CLuaObjectRef handler = Handler(c.body);
        GCreatureWeapon weapon;
        weapon.HitRating = 1000;
        weapon.Damage[Slashing] = 5;
        attacker.Random = 9;
        weapon.OnAttemptStrike(handler, attacker, target, 2);
        EXPECT_EQ(GlobalNumber("calls"), 1.0f) << c.body;
        EXPECT_EQ(GlobalNumber("struck"), c.struck ? 1.0f : 0.0f) << c.body;
        EXPECT_EQ(target.hits, c.hits) << c.body;
        // The handler, not the weapon, decides: no roll, no damage.
        EXPECT_EQ(attacker.Random, 9u);
        EXPECT_EQ(target.HitPoints, target.HitPointCap);
        EXPECT_FALSE(handler.IsEmpty());
    }
}

// The handler reports a hit and then calls nil. The error outweighs the flag already set: the
// target is told nothing, and the caller's reference is emptied, so the broken script is not kept.
TEST_F(HandledStrike, FailingHandlerIsDroppedAndTheTargetDoesNotReact) {
    RecordingUnit& attacker = Make(fighters, 900, 1000);
    RecordingUnit& target = Make(targets, 1000, 1000);
    CLuaObjectRef handler = Handler("ReportStrikeHit(); local broken = nil; broken()");
    GCreatureWeapon weapon;
    weapon.OnAttemptStrike(handler, attacker, target, 1);
    EXPECT_TRUE(handler.IsEmpty());
    EXPECT_TRUE(target.hits.empty());
    EXPECT_EQ(GlobalNumber("struck"), 0.0f);
    EXPECT_THAT(opened.errors.Last(), testing::HasSubstr("Can not call"));
}

// Without a target there is no roll, so the launcher's seed stays at 5. With one, the launcher's
// generator is used, and both the hit and the miss are recorded with 0 where a direct strike puts
// the attacker's ID.
TEST_F(HandledStrike, ProjectileHitWithoutHandlerRollsWithTheLauncher) {
    targets.HitPointCap = 100;
    RecordingUnit& launcher = Make(fighters, 900, 1000);
    RecordingUnit& target = Make(targets, 1000, 1000);
    RecordingUnit& projectile = Make(targets, 950, 1000);
    GCreatureWeapon weapon;
    weapon.HitRating = 1000;
    weapon.Damage[Piercing] = 3;
    CLuaObjectRef none;
    launcher.Random = 5;
    weapon.HandleProjectileHit(none, projectile, launcher, nullptr);
    EXPECT_EQ(launcher.Random, 5u);

    weapon.HandleProjectileHit(none, projectile, launcher, &target);
    EXPECT_NE(launcher.Random, 5u);
    EXPECT_LT(target.HitPoints, 100);
    EXPECT_EQ(GlobalNumber("struck"), 1.0f);
    weapon.HitRating = -1000;
    weapon.HandleProjectileHit(none, projectile, launcher, &target);
    EXPECT_EQ(target.hits, (std::vector<HitRecord>{{0, true, 1}, {0, false, 1}}));
}

// A failing handler is dropped here as in a strike, but the hit it reported before the error still
// reaches the target, as a record and as a reaction.
TEST_F(HandledStrike, ProjectileHitHandlerSeesNilForNoTargetAndFailuresStillReport) {
    RecordingUnit& launcher = Make(fighters, 900, 1000);
    RecordingUnit& target = Make(targets, 1000, 1000);
    RecordingUnit& projectile = Make(targets, 950, 1000);
    GCreatureWeapon weapon;
    // seenTarget starts as 1, so the nil found later can only have come from the handler's call.
    ASSERT_TRUE(Run("calls = 0; seenTarget = 1"));
    CLuaObjectRef handler = Handler("");
    weapon.HandleProjectileHit(handler, projectile, launcher, nullptr);
    EXPECT_EQ(GlobalNumber("calls"), 1.0f);
    state.GetGlobal("seenTarget");
    EXPECT_TRUE(state.IsNil(-1));
    // Empties the script stack of the value pushed for the nil check.
    state.SetTopIndex(0);

    handler = Handler("ReportStrikeHit(); ReportProjectileFired(); local broken = nil; broken()");
    weapon.HandleProjectileHit(handler, projectile, launcher, &target);
    EXPECT_TRUE(handler.IsEmpty());
    // The projectile-fired flag plays no part in a projectile's hit.
    EXPECT_EQ(target.hits, (std::vector<HitRecord>{{0, true, 1}}));
    EXPECT_EQ(GlobalNumber("struck"), 1.0f);
}

// A function registered with the script state is a plain pointer and cannot capture a local, so
// the weapon to fill is passed through here. Each test must point it at its own weapon before a
// script calls SetWeapon.
GCreatureWeapon* tableWeapon = nullptr;
int SetWeaponFromTable(LuaState* state) {
    tableWeapon->SetFromTable(*state, 1);
    return 0;
}

// The table holds type, hit rating, range, projectile and then seven damages. The fourth and fifth
// damages change places on the way in: 1, 2, 3, 4, 5, 6, 7 is stored as 1, 2, 3, 5, 4, 6, 7.
TEST_F(WeaponTest, TableFillsTheWeaponWithColdBeforeFire) {
    GCreatureWeapon weapon;
    tableWeapon = &weapon;
    state.RegisterGlobalFunction("SetWeapon", &SetWeaponFromTable);
    ASSERT_TRUE(Run("SetWeapon({0, 5, 2.5, nil, 1, 2, 3, 4, 5, 6, 7})"));
    EXPECT_EQ(weapon.Type, 0);
    EXPECT_EQ(weapon.HitRating, 5);
    EXPECT_EQ(weapon.Range, 2.5f);
    EXPECT_EQ(weapon.ProjectileTemplate, nullptr);
    EXPECT_EQ(weapon.Damage, (GDamage{1, 2, 3, 5, 4, 6, 7}));

    weapon.LaunchBoneIndex = 4;
    // Text where a number belongs reads as 0, and -2.9 is cut towards zero to -2. Damages missing
    // from the table become 0 instead of keeping the earlier values, while the launch bone, which
    // the table does not carry, stays at 4.
    ASSERT_TRUE(Run("SetWeapon({'x', -2.9, 'y', nil, 9})"));
    EXPECT_EQ(weapon.Type, 0);
    EXPECT_EQ(weapon.HitRating, -2);
    EXPECT_EQ(weapon.Range, 0.0f);
    EXPECT_EQ(weapon.Damage, (GDamage{9, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(weapon.LaunchBoneIndex, 4);
}

TEST_F(WeaponTest, ProjectileNamesResolveThroughTheRegistryAndUnknownOnesRaise) {
    auto arrow = std::make_shared<RecordingTemplate<GUnitBITemplate>>("Arrow");
    ASSERT_TRUE(registry.AddTemplate(arrow));
    GCreatureWeapon weapon;
    tableWeapon = &weapon;
    state.RegisterGlobalFunction("SetWeapon", &SetWeaponFromTable);
    ASSERT_TRUE(Run("SetWeapon({1, 1, 0, 'Arrow'})"));
    EXPECT_EQ(weapon.ProjectileTemplate, arrow.get());

    // The error comes before anything is stored from the name onwards: the weapon keeps the arrow,
    // and the 8 that follows never reaches its damage.
    EXPECT_FALSE(Run("SetWeapon({1, 1, 0, 'Nothing Here', 8})"));
    EXPECT_THAT(opened.errors.Last(), testing::HasSubstr("Map Object Template not found \"Nothing Here\""));
    EXPECT_EQ(weapon.ProjectileTemplate, arrow.get());
    EXPECT_EQ(weapon.Damage[Slashing], 0);

    // A number in the name's place is not looked up and raises nothing; it clears the projectile,
    // unlike an unknown name.
    ASSERT_TRUE(Run("SetWeapon({1, 1, 0, 3})"));
    EXPECT_EQ(weapon.ProjectileTemplate, nullptr);
}

} // namespace
} // namespace creature_test
