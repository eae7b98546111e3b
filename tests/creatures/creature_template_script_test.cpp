// The CreatureObjectTemplate script class: its members with their initial values and conversions,
// the weapon-template list, attack attach points, the constructors, CombatStance and the errors.
#include "creature_script_fixture.h"

namespace creature_test {
namespace {

using CreatureTemplateScriptTest = CreatureScriptTest;

// Reads every value through the script, so defaults appear in script form: DefaultWeapon counts
// from 1, and a new template already has one weapon. Unset handlers and unknown names both read as
// nil; only writing an unknown name raises.
TEST_F(CreatureTemplateScriptTest, MembersStartAtTheConstructorsValues) {
    const HoldsCase cases[] = {
        {"", "T.Range == 0 and T.RangeHeightBonus == 0 and T.WalkSpeed == 16 and T.RunSpeed == 32"},
        {"", "T.FatigueCap == 100 and T.FatigueUseRate == 1 and T.FatigueRechargeRate == 1"},
        {"", "T.HitRating == 1 and T.Stance == 5 and T.Strength == 16 and T.Intelligence == 16"},
        {"", "T.Agility == 16 and T.Fortitude == 16 and T.Will == 16 and T.Initiative == 0"},
        {"", "T.CounterParry == 0 and T.Parry == 0 and T.ExperienceCapFactor == 10"},
        {"", "T.ExperienceGainedPerStrike == 1 and T.HeavyWeight == false and T.Taskable == true"},
        {"", "T.FormationSpacing == 0 and T.DefaultWeapon == 1 and T.MassSelectionPriority == 1"},
        {"", "T.Hack_ShouldRecalcPathOnObstructionInCombat == false"},
        {"", "T.Hack_ShouldIgnoreObstructionsInCombat == false and T.PathingRadius == 8"},
        {"", "T.FollowingDistance == 14 and T.TurnSpeed == 180 and T.FriendlyCollision == true"},
        {"", "T.AmbientMultiplier.x == 1 and T.AmbientMultiplier.y == 1 and T.AmbientMultiplier.z == 1"},
        {"", "T.OnAttemptStrike == nil and T.OnProjectileHit == nil and T.OnLevelUp == nil"},
        {"", "T.OnIdle == nil and T.OnWalk == nil and T.OnDefend == nil and T.OnWound == nil"},
        {"", "T.OnAttack == nil and T.OnAttackEnd == nil and T.OnAttackReady == nil"},
        {"", "T.OnKnockDown == nil and T.OnCharge == nil and T.OnRun == nil and T.OnEmote == nil"},
        {"", "T.OnSwim == nil and T.OnClimb == nil and T.OnStuck == nil and T.Weapon.Count == 1"},
        // Inherited from the BI template class, and names nobody has.
        {"", "T.HitPointCap == 1 and T.Nothing == nil"},
    };
    ExpectHolds(cases);
}

// Numbers are cut towards zero for whole-number members (3.9 gives 3, -2.5 gives -2), and values
// that are not numbers give 0. Stance has no range check. A priority of -1 wraps to unsigned and
// reads back as 4294967296, the nearest single-precision value to 4294967295. Range, HitRating and
// the strike and projectile handlers are views of the first weapon, so a write on either side
// shows on the other.
TEST_F(CreatureTemplateScriptTest, MembersStoreTheirConversions) {
    // The rows run in order on one template and build on each other: the X made in one row is the
    // handler stored by the next.
    const HoldsCase cases[] = {
        {"T.WalkSpeed = 20.5 T.RunSpeed = 'x'", "T.WalkSpeed == 20.5 and T.RunSpeed == 0"},
        {"T.Agility = 3.9 T.Will = -2.5 T.Parry = {}", "T.Agility == 3 and T.Will == -2 and T.Parry == 0"},
        {"T.Stance = 9", "T.Stance == 9"},
        {"T.HeavyWeight = 1 T.Taskable = nil", "T.HeavyWeight == true and T.Taskable == false"},
        {"T.DefaultWeapon = 2.7", "T.DefaultWeapon == 2"},
        {"T.DefaultWeapon = nil", "T.DefaultWeapon == 0"},
        {"T.MassSelectionPriority = -1", "T.MassSelectionPriority == 4294967296"},
        {"T.AmbientMultiplier = {0.5, 2, 3}", "T.AmbientMultiplier.x == 0.5 and T.AmbientMultiplier.z == 3"},
        {"T.AmbientMultiplier.y = 7", "T.AmbientMultiplier.y == 7"},
        {"T.AmbientMultiplier = 'x'", "T.AmbientMultiplier.x == 0 and T.AmbientMultiplier.y == 0"},
        {"T.Range = 40 T.HitRating = 6.5", "T.Weapon[1].Range == 40 and T.Weapon[1].HitRating == 6"},
        {"T.Weapon[1] = {2, 9, 12}", "T.Range == 12 and T.HitRating == 9 and T.Weapon[1].Type == 2"},
        {"X = function() end T.OnAttemptStrike = X T.OnProjectileHit = 5",
         "T.Weapon[1].OnStrike == X and T.Weapon[1].OnProjectileHit == 5"},
        {"T.OnStuck = X T.OnLevelUp = 'f'", "T.OnStuck == X and T.OnLevelUp == 'f' and T.OnIdle == nil"},
    };
    ExpectHolds(cases);
    GUnitCreatureTemplate& t = Pikeman();
    EXPECT_EQ(t.Stance, 9);
    // The field is one less than the script's number, so the nil that reads back as 0 in script is
    // stored as -1.
    EXPECT_EQ(t.DefaultWeapon, -1);
    EXPECT_TRUE(t.HeavyWeight);
    // A handler slot takes any value without checking that it can be called, so compare with
    // IsEmpty to learn whether one was set.
    EXPECT_FALSE(t.Handler(GCreatureEvent::OnStuck).IsEmpty());
    EXPECT_TRUE(t.Handler(GCreatureEvent::OnIdle).IsEmpty());
}

// Using the index one past the end, for reading as well as writing, adds an entry: reading
// Weapon[2] with one weapon makes the count 2. Assigning a table replaces the whole entry, which
// is why OnStrike goes back to nil. W was taken before the list grew to three and still reaches
// the second entry afterwards.
TEST_F(CreatureTemplateScriptTest, WeaponTemplateListGrowsOnePastItsEnd) {
    const HoldsCase cases[] = {
        {"W = T.Weapon[2]", "T.Weapon.Count == 2 and W.HitRating == 1 and W.Type == 1"},
        {"T.Weapon[3] = {3, 4, 5, 'Targets', 1, 2, 3, 4, 5, 6, 7}",
         "T.Weapon.Count == 3 and T.Weapon[3].Projectile == 'Targets' and T.Weapon[3].Fire == 5"},
        {"", "T.Weapon[3].Cold == 4 and T.Weapon[3].MagicEnergy == 7 and T.Weapon[3].Slashing == 1"},
        {"T.Weapon[2].OnStrike = print T.Weapon[2] = {0, 5}",
         "T.Weapon[2].OnStrike == nil and W.HitRating == 5"},
        {"T.Weapon[2].Projectile = 12.5", "T.Weapon[2].Projectile == '12.5'"},
        {"T.Weapon[2].Projectile = {}", "T.Weapon[2].Projectile == nil"},
    };
    ExpectHolds(cases);
    const GUnitCreatureTemplate& t = Pikeman();
    // Checked before indexing: the script's Weapon[3] is element 2 here.
    ASSERT_EQ(t.Weapons.size(), 3u);
    // Assigning a projectile name keeps the text and also looks up the registered template, so
    // both have to agree.
    EXPECT_EQ(t.Weapons[2].weapon.ProjectileTemplate, targets.get());
    EXPECT_EQ(t.Weapons[2].ProjectileName, "Targets");
}

// The first argument is the key and the rest are read as x, y pairs. Number keys are cut to whole
// numbers, so 3.8 replaces the list stored under 3 rather than adding to it. Text keys go to a
// separate map, a coordinate that is not a number becomes 0, and a table as key adds nothing to
// the number map and raises no error.
TEST_F(CreatureTemplateScriptTest, AttachPointsReplaceTheListUnderTheirKey) {
    ASSERT_TRUE(Run("T:SetAttackAttachPoint(3, 1, 2, 3, 4, 5)"));
    ASSERT_TRUE(Run("T:SetAttackAttachPoint('Targets', 7, 'x', 9, 10)"));
    ASSERT_TRUE(Run("T:SetAttackAttachPoint(3.8, 6, 8) T:SetAttackAttachPoint({}, 1, 1)"));
    const GUnitCreatureTemplate& t = Pikeman();
    ASSERT_EQ(t.AttachPointsBySubType.size(), 1u);
    EXPECT_EQ(t.AttachPointsBySubType.at(3), (GAttachPoints{{6.0f, 8.0f}}));
    EXPECT_EQ(t.AttachPointsByName.at("Targets"), (GAttachPoints{{7.0f, 0.0f}, {9.0f, 10.0f}}));
}

TEST_F(CreatureTemplateScriptTest, ConstructorsAndTablesCheckTheirUse) {
    // Both constructor names register the new template, so it can be found by name straight away.
    ASSERT_TRUE(Run("X = NewUnitCreatureTemplate('Archer')"));
    EXPECT_NE(registry.FindTemplate("Archer"), nullptr);
    EXPECT_TRUE(
        Holds("", "X.WalkSpeed == 16 and CombatStance.Passive == 2 and CombatStance.StandGround == 3"));
    EXPECT_TRUE(Holds("", "CombatStance.Defensive == 4 and CombatStance.Aggressive == 5"));
    EXPECT_TRUE(Holds("", "AttackType.Generic == 0 and AttackType.Blade == 1 and AttackType.Blunt == 2"));
    EXPECT_TRUE(Holds("", "AttackType.Projectile == 3"));
    // The expected text only has to occur within the message, as the row with just the name
    // Pikeman shows, but it must match the engine's spelling letter for letter. With one weapon in
    // the list, index 2 would add an entry, so the out-of-bounds rows use 0, 3 and 5. An unknown
    // projectile name is reported even at index 5, so the table is read before the index is
    // checked.
    const ErrorCase cases[] = {
        {"X = NewCreatureTemplate()", "Incorrect number of paramters wanted 1 got 0"},
        {"X = NewCreatureTemplate(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"X = NewCreatureTemplate('Pikeman')", "Pikeman"},
        {"T.Nothing = 1", "CreatureTemplate has no member named \"Nothing\""},
        {"T.Weapon = 1", "CreatureTemplate member \"Weapon\" is read only"},
        {"T.SetAttackAttachPoint = 1", "CreatureTemplate member \"SetAttackAttachPoint\" is read only"},
        {"T:SetAttackAttachPoint(1, 2)", "Incorrect number of paramters wanted atleast 3 got 2"},
        {"C:SetAttackAttachPoint(1, 2, 3)",
         "Self Parameter incorrect type wanted CreatureTemplate got CreatureObject"},
        {"X = T.Weapon[3]", "Index out of bounds"},
        {"X = T.Weapon[0]", "Index out of bounds"},
        {"X = T.Weapon.Size", "Member Invalid Access"},
        {"T.Weapon[1] = 5", "Member Invalid Access"},
        {"T.Weapon.x = {}", "Member Invalid Access"},
        {"T.Weapon[5] = {}", "Index out of bounds"},
        {"T.Weapon[5] = {1, 1, 1, 'Nobody'}", "Map Object Template not found \"Nobody\""},
        {"T.Weapon[1].Nothing = 1", "WeaponTemplate has no member named \"Nothing\""},
        {"T.Weapon[1]:SetDAM(1)", "Incorrect number of paramters wanted 2 got 1"},
        {"T.Weapon[1]:SetDAM('a', 1)", "Paramter 1 incorrect type wanted Number got String"},
        {"X = T.Weapon[1] X.SetDAM(5, 1, 1)", "Self Parameter incorrect type wanted Weapon got Number"},
        {"X = CombatStance.Walk", "Attempt to access non-existant member in table with strick members"},
        {"CombatStance.Passive = 1", "Can not index read-only type Table"},
        {"AttackType.Blade = 4", "Can not index read-only type Table"},
        {"X = AttackType.Spear", "Attempt to access non-existant member in table with strick members"},
    };
    ExpectErrors(cases);
    // None of the failed assignments may leave a new entry behind.
    EXPECT_EQ(Pikeman().Weapons.size(), 1u);
}

TEST_F(CreatureTemplateScriptTest, BuiltInStanceActionersSetTheStanceOfALiveCreature) {
    const std::pair<const char*, int32_t> cases[] = {{"_SetAggresive", GCombatStance::Aggressive},
                                                     {"_SetDefensive", GCombatStance::Defensive},
                                                     {"_SetStandGround", GCombatStance::StandGround},
                                                     {"_SetPassive", GCombatStance::Passive}};
    for (const auto& [name, stance] : cases) {
        // Starts each round from a value that none of the handlers sets, so a handler that does
        // nothing cannot pass on the stance left by the round before.
        creature->Stance = 0;
        // The names are matched as text, so the spelling in the table above has to stay the same
        // as the registered one.
        CLuaObjectRef handler = Pikeman().FindActioner(name);
        ASSERT_FALSE(handler.IsEmpty()) << name;
        creature->CallActionerPressed(name, handler, state, 1, 0);
        EXPECT_EQ(creature->Stance, stance) << name;
    }
    // Puts the built-in handler into the global W, so that scripts can call it directly with
    // arguments the normal press would not pass.
    state.PushObject(Pikeman().FindActioner("_SetPassive"));
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("W")), state.ValueAt(-1));
    state.SetTopIndex(0);
    // Differs from the Passive that W would set, so the check after the misuse rows shows that a
    // refused call changes nothing.
    creature->Stance = GCombatStance::Aggressive;
    const ErrorCase misuse[] = {
        {"W(U)", "Paramter 1 incorrect type wanted CreatureObject got BIObject"},
        {"W(5)", "Paramter 1 incorrect type wanted CreatureObject got Number"},
    };
    ExpectErrors(misuse);
    EXPECT_EQ(creature->Stance, GCombatStance::Aggressive);
    // The global C still refers to the deleted creature, and the call must raise instead of
    // reaching it. The creature pointer must not be used after this line.
    map->DeleteObject(creature);
    EXPECT_NE(ErrorOf("W(C)").find("Map Object Invalid"), std::string::npos);
}

TEST_F(CreatureTemplateScriptTest, ValuesKeptAfterTheTemplateIsGoneRaiseInsteadOfReachingIt) {
    // Takes one value of each kind that leads back to the template: a weapon, the weapon list, a
    // vector member and a method. They have to be fetched while it still exists.
    ASSERT_TRUE(Run("W = T.Weapon[1] X = T.Weapon Y = T.AmbientMultiplier Z = T.SetAttackAttachPoint"));
    // Creatures go before their template, the template with its registry.
    map.reset();
    // The registry is taken out of its slot before it is destroyed, so nothing can look up a
    // template through it afterwards.
    template_registry.exchange(nullptr);
    owned.reset();
    // P is not among the declared globals and needs no declaration, since the right-hand side
    // raises before anything is assigned. The method row fails on its self check instead, because
    // a template that is gone no longer counts as a CreatureTemplate.
    const ErrorCase cases[] = {
        {"P = T.WalkSpeed", "Attempt to access CreatureTemplate that no longer exists"},
        {"T.WalkSpeed = 1", "Attempt to access CreatureTemplate that no longer exists"},
        {"P = W.Range", "Attempt to access WeaponTemplate that no longer exists"},
        {"W.OnStrike = 1", "Attempt to access WeaponTemplate that no longer exists"},
        {"P = X.Count", "Attempt to access WeaponTemplateList that no longer exists"},
        {"X[1] = {}", "Attempt to access WeaponTemplateList that no longer exists"},
        {"P = Y.x", "no longer exists"},
        {"Z(T, 1, 2, 3)", "Self Parameter incorrect type wanted CreatureTemplate got CreatureObjectTemplate"},
    };
    ExpectErrors(cases);
}

} // namespace
} // namespace creature_test
