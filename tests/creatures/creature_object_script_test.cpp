// The CreatureObject script class: its properties, WeaponList, Weapon values and their lifetime,
// and the exact errors of wrong use.
#include "creature_script_fixture.h"

#include "units/strike_flags.h"

namespace creature_test {
namespace {

using CreatureObjectScriptTest = CreatureScriptTest;

// Checks the script's view of a creature, its weapon list and its weapons, mostly with tables of
// short snippets. Each entry pairs a snippet with a condition or an error text, and the C++ fields
// are then read to show that writes arrived and refused ones did not. A creature's weapons are its
// own copies, apart from the template's, and both kinds are reached from script. The later tests
// keep such values while the creature is deleted or the template's list grows, and finally use
// live weapons for damage.
TEST_F(CreatureObjectScriptTest, PropertiesReadAndWriteTheCreature) {
    // The cases share one creature and run in order: W set in one is used by the next, and Cold ==
    // 4 outlives two cases. Whole-number members drop the fraction, so 7.9 becomes 7, and values
    // that are not numbers write 0. A fatigue cap of 0 gives 0 percent instead of a division by
    // zero. A weapon table holds type, hit rating, range, projectile and seven damages, with the
    // fourth going to Cold, whereas SetDAM counts from 0 and its index 3 is Fire. Index 7 is past
    // the end and changes nothing.
    const HoldsCase cases[] = {
        {"", "C.WalkSpeed == 16 and C.RunSpeed == 32 and C.Fatigue == 100 and C.FatigueCap == 100"},
        {"", "C.FatiguePercent == 1 and C.Stance == 5 and C.CurWeapon == 1 and C.Level == 1"},
        {"", "C.Range == 0 and C.HitRating == 1 and C.Weapon.Count == 1 and C.HideFromEnemies == false"},
        {"", "C.PathLock == false and C.Experience == 0 and C.RangeHeightBonus == 0 and C.Agility == 16"},
        // Template members the creature class lacks are read from the template.
        {"T.FatigueUseRate = 3", "C.FatigueUseRate == 3 and C.Strength == 16 and C.HitPointCap == 1"},
        {"C.Experience = 7.9 C.WalkSpeed = 'x' C.RunSpeed = 12.5",
         "C.Experience == 7 and C.WalkSpeed == 0 and C.RunSpeed == 12.5 and T.WalkSpeed == 16"},
        {"C.Fatigue = 25 C.FatigueCap = 50", "C.FatiguePercent == 0.5"},
        {"C.FatigueCap = 0", "C.FatiguePercent == 0"},
        {"C.Agility = 1 C.Fortitude = 2 C.Will = 3 C.Initiative = 4 C.CounterParry = 5 C.Parry = 6",
         "C.Agility + C.Fortitude + C.Will + C.Initiative + C.CounterParry + C.Parry == 21"},
        {"C.Level = 3 C.Skill = 2.5 C.RangeHeightBonus = 4",
         "C.Level == 3 and C.Skill == 2 and C.RangeHeightBonus == 4"},
        {"C.Stance = 2.9", "C.Stance == 2"},
        {"C.CurWeapon = nil", "C.CurWeapon == 0"},
        {"C.CurWeapon = 3.5", "C.CurWeapon == 3"},
        {"C.HideFromEnemies = 1", "C.HideFromEnemies == true"},
        {"C.Range = 30 C.HitRating = 4.2",
         "C.Weapon[1].Range == 30 and C.Weapon[1].HitRating == 4 and T.Range == 0"},
        {"C.Weapon[1] = {2, 7, 9, nil, 1, 2, 3, 4, 5, 6, 7}",
         "C.Range == 9 and C.HitRating == 7 and C.Weapon[1].Type == 2 and C.Weapon[1].Cold == 4"},
        {"C.Weapon[1]:SetDAM(3, 11) C.Weapon[1]:SetDAM(7, 99)",
         "C.Weapon[1].Fire == 11 and C.Weapon[1].Cold == 4"},
        {"C.Weapon[1].LaunchBoneIndex = 2.5 C.Weapon[1].Projectile = 'Targets'",
         "C.Weapon[1].LaunchBoneIndex == 2 and C.Weapon[1].Projectile == 'Targets'"},
        {"C.Weapon[1].Projectile = 5", "C.Weapon[1].Projectile == nil and C.Weapon[1].Nothing == nil"},
        {"W = C.Weapon[1] W.Piercing = 2.5 W.Electrical = 'x' W.Slashing = 8 W.MagicEnergy = -1",
         "W.Piercing == 2 and W.Electrical == 0 and W.Slashing == 8 and W.MagicEnergy == -1"},
        {"W.Type = {} W.HitRating = 3.5 W.Range = nil W.Crushing = 6",
         "W.Type == 0 and W.HitRating == 3 and W.Range == 0 and W.Crushing == 6"},
        {"C.PathLock = true", "C.PathLock == true"},
        {"C.PathLock = false", "C.PathLock == false"},
    };
    ExpectHolds(cases);
    // The script counts weapons from 1 and the creature from 0, so the last value written, 3.5, is
    // cut to 3 and kept as 2.
    EXPECT_EQ(creature->CurWeapon, 2);
    EXPECT_NE(creature->Flags & GUnitBIFlags::HiddenFromEnemies, 0u);
    // Set by HideFromEnemies = 1 in the table; the property is a bit of Flags and takes a number
    // as true.
    EXPECT_EQ(creature->Weapons[0].Damage[Fire], 11);
    // The creature's weapon was given new ranges and types above. The template's must still have
    // its first values, or every later creature made from it would change.
    const GCreatureWeapon& first = Pikeman().Weapons[0].weapon;
    EXPECT_EQ(first.Range, 0.0f);
    EXPECT_EQ(first.Type, GAttackType::Blade);
}

TEST_F(CreatureObjectScriptTest, StanceOutsideItsRangeIsRefused) {
    // The limit applies to the whole number: 2.9 is accepted as 2 in the test above, but 1.9
    // becomes 1 and is refused, as is 6. NaN and 5.5e9 do not fit a 32-bit integer, and converting
    // them is undefined in C++, so they have to be refused as numbers.
    const char* values[] = {"6", "1", "'x'", "nil", "0/0", "1.9", "5.5e9"};
    for (const char* value : values) {
        // Set anew each time so that a value let through by one case cannot hide in the next.
        creature->Stance = GCombatStance::Defensive;
        EXPECT_NE(ErrorOf(std::string("C.Stance = ") + value).find("Creature Stance set to bad value"),
                  std::string::npos)
            << value;
        // The error must come before the write, leaving the old stance in place.
        EXPECT_EQ(creature->Stance, GCombatStance::Defensive) << value;
    }
}

TEST_F(CreatureObjectScriptTest, WrongUseRaisesItsExactError) {
    // A second creature of the same kind, whose weapon has the right type but the wrong owner for
    // FireWeaponProjectile.
    GUnitCreature& other = MakeCreature(700, 700);
    SetGlobalObject("X", other);
    // Reading FatigueUseRate falls back to the template, but writing it through a creature is an
    // error. In a weapon assignment the projectile name is looked up before the index is tested,
    // so 'Nobody' is reported for Weapon[2] while an empty table there is out of bounds.
    // Parameters are numbered without self, which has its own message when a method is called with
    // a dot on the wrong value. The count is tested before the types, so a call with both wrong
    // reports the count.
    const ErrorCase cases[] = {
        {"C.FatiguePercent = 1", "CreatureObject member \"FatiguePercent\" is read only"},
        {"C.Weapon = 1", "CreatureObject member \"Weapon\" is read only"},
        {"C.Idle = 1", "CreatureObject member \"Idle\" is read only"},
        {"C.FatigueUseRate = 2", "CreatureObject has no member named \"FatigueUseRate\""},
        {"Y = C.Weapon[2]", "Index out of bounds"},
        {"Y = C.Weapon[0]", "Index out of bounds"},
        {"Y = C.Weapon.Size", "Member Invalid Access"},
        {"C.Weapon[1] = 5", "Member Invalid Access"},
        {"C.Weapon.Count = {}", "Member Invalid Access"},
        {"C.Weapon[2] = {}", "Index out of bounds"},
        {"C.Weapon[2] = {1, 1, 1, 'Nobody'}", "Map Object Template not found \"Nobody\""},
        {"C.Weapon[1].Nothing = 1", "Weapon has no member named \"Nothing\""},
        {"C:Idle(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"C.Idle(5)", "Self Parameter incorrect type wanted CreatureObject got Number"},
        {"C.IsIdle(U)", "Self Parameter incorrect type wanted CreatureObject got BIObject"},
        {"C:AttackUnit()", "Incorrect number of paramters wanted atleast 1 got 0"},
        {"C:AttackUnit(5)", "Paramter 1 incorrect type wanted BIObject got Number"},
        {"C:AttackUnit(U, 5)", "Paramter 2 incorrect type wanted Boolean or Nil got Number"},
        {"C:ChargeUnit(U, 'x')", "Paramter 2 incorrect type wanted Boolean or Nil got String"},
        {"C:WalkTo(1)", "Incorrect number of paramters wanted atleast 2 got 1"},
        {"C:RunTo(1, 'y')", "Paramter 2 incorrect type wanted Number got String"},
        {"C:WalkTo(1, 2, 'x')", "Paramter 3 incorrect type wanted Number or Nil got String"},
        {"C:WalkTo(1, 2, 0, 5)", "Paramter 4 incorrect type wanted Handle or Nil got Number"},
        {"C:WalkToAttackOnSight(1)", "Incorrect number of paramters wanted 2 or 3 got 1"},
        {"C:RunToAttackOnSight(1, 2, 3, 4)", "Incorrect number of paramters wanted 2 or 3 got 4"},
        {"C:WalkToObject(5)", "Paramter 1 incorrect type wanted MapObjectBase got Number"},
        {"C:Patrol(C, 5)", "Paramter 2 incorrect type wanted MapObjectBase got Number"},
        {"C:IsMoving(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"C:AttemptBladeStrike(U, 1)", "Incorrect number of paramters wanted 8 got 2"},
        {"C:AttemptBluntStrike(U, 1, 2, 3, 4, 5, 6, 'x')",
         "Paramter 8 incorrect type wanted Number got String"},
        {"C:AttemptProjectileStrike(5, 1, 2, 3, 4, 5, 6, 7)",
         "Paramter 1 incorrect type wanted BIObject got Number"},
        {"C:AttemptWeaponStrike(U, 5)", "Paramter 2 incorrect type wanted Weapon got Number"},
        {"C:FireWeaponProjectile(U)", "Incorrect number of paramters wanted 2 got 1"},
        {"C:FireWeaponProjectile(U, 5)", "Paramter 2 incorrect type wanted Weapon got Number"},
        // A weapon of another creature is no weapon of this one.
        {"C:FireWeaponProjectile(U, X.Weapon[1])", "Paramter 2 incorrect type wanted Weapon got Weapon"},
        {"C:FireWeaponProjectile(U, T.Weapon[1])",
         "Paramter 2 incorrect type wanted Weapon got WeaponTemplate"},
        {"C:Perform(1, 'x', 1)", "Paramter 2 incorrect type wanted Number got String"},
        {"C:FindNearestDropOff()", "Incorrect number of paramters wanted 1 got 0"},
        {"C:TurnLootable(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"C:BeginAttackAgain()", "Incorrect number of paramters wanted 1 got 0"},
        {"C:BeginAttackReady('x')", "Paramter 1 incorrect type wanted BIObject got String"},
        {"C:SetPE(1)", "Incorrect number of paramters wanted 2 got 1"},
        {"C:SetDest(1, 2, 'x')", "Paramter 3 incorrect type wanted Number got String"},
        {"C:SetPath(1)", "Incorrect number of paramters wanted 2 or 3 got 1"},
        {"C:SetPath(1, 5)", "Paramter 2 incorrect type wanted Table got Number"},
        {"C:SetPath(1, 0, 5)", "Paramter 3 incorrect type wanted Table got Number"},
        {"C:SetPath('x', {})", "Paramter 1 incorrect type wanted Number got String"},
        {"C:SetPath(1, -1, {})", "SetPath skip count is negative"},
        {"C:SetTurnInfo(1, 2, 3, 4, 5, 6, 7, 8, 'x')", "Paramter 9 incorrect type wanted Number got String"},
        {"C:SetForID(1, 2, 3)", "Incorrect number of paramters wanted 4 got 3"},
        {"C:SetAction(1)", "Incorrect number of paramters wanted 8 got 1"},
        {"C:SetPrevAction(1, 2, 3, 4, 5, 6, 7, {})", "Paramter 8 incorrect type wanted Number got Table"},
    };
    ExpectErrors(cases);
    // The refused assignments to Weapon[2] must not have lengthened the list.
    EXPECT_EQ(creature->Weapons.size(), 1u);
    // Shows that the refused write to FatigueUseRate did not reach the template either.
    EXPECT_EQ(Pikeman().FatigueUseRate, 1.0f);
}

TEST_F(CreatureObjectScriptTest, ValuesKeptAfterTheCreatureIsGoneRaiseInsteadOfReachingIt) {
    // Keeps one value of each sort: a weapon, the weapon list, a creature method and a weapon
    // method.
    ASSERT_TRUE(Run("W = C.Weapon[1] X = C.Weapon Y = C.Idle Z = W.SetDAM"));
    map->DeleteObject(creature);
    // Using a member of a dead value says that it no longer exists. Passing a dead value as self
    // or as an argument fails the type test instead, which is why wanted and got can show the same
    // name. Z still holds SetDAM when it is called near the end, because the failing reads before
    // it raise before they assign.
    const ErrorCase cases[] = {
        {"Z = C.WalkSpeed", "Attempt to access Creature that no longer exists"},
        {"C.WalkSpeed = 1", "Attempt to access Creature that no longer exists"},
        {"C:Idle()", "Attempt to access Creature that no longer exists"},
        {"Y(C)", "Self Parameter incorrect type wanted CreatureObject got CreatureObject"},
        {"Z = W.Range", "Attempt to access Weapon that no longer exists"},
        {"W.Range = 1", "Attempt to access Weapon that no longer exists"},
        {"W:SetDAM(1, 1)", "Attempt to access Weapon that no longer exists"},
        {"Z(W, 1, 1)", "Self Parameter incorrect type wanted Weapon got Weapon"},
        {"U:DoWeaponDamage(W)", "Paramter 1 incorrect type wanted Weapon got Weapon"},
        {"Z = X.Count", "Attempt to access Creature that no longer exists"},
        {"X[1] = {}", "Attempt to access Creature that no longer exists"},
    };
    ExpectErrors(cases);
    // The dead weapon's damage call was refused before it touched the target.
    EXPECT_EQ(target->HitPoints, 100);
}

// Template entries are named by template and place, so growing the list, which moves every entry,
// leaves a kept value naming the same entry.
TEST_F(CreatureObjectScriptTest, WeaponTemplateValuesSurviveTheListGrowing) {
    // Reading past the end of a template's list adds entries, unlike a creature's list, which
    // raises. The loop takes the list to 40 entries while W is held from before, and W is written
    // only afterwards.
    ASSERT_TRUE(Run("W = T.Weapon[1] for i = 2, 40 do X = T.Weapon[i] end W.Range = 9 W.OnStrike = print"));
    EXPECT_TRUE(
        Holds("W.Slashing = 4", "T.Range == 9 and T.Weapon.Count == 40 and T.Weapon[1].Slashing == 4"));
    // X is entry 40, the last one read, and its range of 0 shows that W's write did not land
    // there. The template's OnAttemptStrike and the first weapon's OnStrike are the same handler.
    EXPECT_TRUE(Holds("", "X.Range == 0 and T.OnAttemptStrike == print"));
    EXPECT_EQ(Pikeman().Weapons[0].weapon.Range, 9.0f);
}

TEST_F(CreatureObjectScriptTest, DoWeaponDamageTakesALiveWeaponsDamage) {
    // The creature's weapon is a separate copy, so it carries the 30 crushing and the template's
    // weapon the 20 piercing, and the two calls below deal different damage.
    ASSERT_TRUE(Run("C.Weapon[1].Crushing = 30 T.Weapon[1].Piercing = 20"));
    // Has the target's template and starts from the same hit points, so equal damage must leave
    // both equal.
    GUnitBI& twin = MakeBI(*targets, 600, 600, 2);
    twin.HitPoints = 100;
    twin.HitPointCap = 100;
    StrikeHitFlag = 0;
    ASSERT_TRUE(Run("U:DoWeaponDamage(C.Weapon[1])")) << test::CapturedErrors::Last();
    twin.ApplyDamage(creature->Weapons[0].Damage);
    // Rules out that both sides agree merely because no damage was done.
    EXPECT_LT(target->HitPoints, 100);
    EXPECT_EQ(target->HitPoints, twin.HitPoints);
    EXPECT_EQ(StrikeHitFlag, 1);
    // A template's weapon is taken here as well, though FireWeaponProjectile refuses one.
    ASSERT_TRUE(Run("U:DoWeaponDamage(T.Weapon[1])")) << test::CapturedErrors::Last();
    twin.ApplyDamage(Pikeman().Weapons[0].weapon.Damage);
    // If the first call's 30 counted in full, 70 would be left, so a lower value shows that the
    // second call's damage was added.
    EXPECT_LT(target->HitPoints, 70);
    // The twin is not reset between the calls, so this compares the sum of both.
    EXPECT_EQ(target->HitPoints, twin.HitPoints);
}

} // namespace
} // namespace creature_test
