// The creature template: its defaults, attack attach points, projectile resolution and the built-in
// stance actioners.
#include "creature_test_support.h"

namespace creature_test {
namespace {

using CreatureTemplateTest = CreatureTest;

TEST_F(CreatureTemplateTest, NewTemplateIsACreatureWithOneMeleeWeaponAndOpenTargeting) {
    const GUnitCreatureTemplate t("Pikes");
    EXPECT_TRUE(t.Is(GObjectKind::Creature));
    EXPECT_TRUE(t.Is(GObjectKind::BI));
    EXPECT_TRUE(t.Is(GObjectKind::UnitObject));
    EXPECT_FALSE(t.Is(GObjectKind::Battalion));
    // As gives the same object under the asked type when the kind fits and null when it does not,
    // so a caller can test the pointer instead of asking Is first.
    EXPECT_EQ(t.As<GUnitCreatureTemplate>(), &t);
    EXPECT_EQ(t.As<GBattalionTemplate>(), nullptr);
    EXPECT_EQ(t.GetTypeBits(), 0x20000u);
    EXPECT_EQ(t.TargetExcludeSubTypes, 0u);
    EXPECT_EQ(t.AutoTargetExcludeSubTypes, 0u);
    EXPECT_EQ(t.Stance, GCombatStance::Aggressive);
    ASSERT_EQ(t.Weapons.size(), 1u);
    EXPECT_EQ(t.Weapons[0].weapon.Range, 0.0f);
    EXPECT_EQ(t.Weapons[0].weapon.Type, GAttackType::Blade);
    EXPECT_EQ(t.Weapons[0].weapon.HitRating, 1);
    EXPECT_TRUE(t.Weapons[0].ProjectileName.empty());
    // The name table is indexed by the enum's value, so an event inserted in one and not in the
    // other shifts the names after it.
    EXPECT_STREQ(CreatureEventNames[static_cast<size_t>(GCreatureEvent::OnLevelUp)], "OnLevelUp");
    EXPECT_STREQ(CreatureEventNames[static_cast<size_t>(GCreatureEvent::OnStuck)], "OnStuck");
}

TEST_F(CreatureTemplateTest, AttachPointsUnderTheNameComeBeforeThoseUnderTheSubType) {
    GUnitCreatureTemplate t("Pikes");
    RecordingTemplate<GUnitBITemplate> gate("Gate");
    gate.SubType = 4;
    // The list starts with a marker point, so that a lookup that finds nothing can be seen to
    // leave the caller's list untouched.
    GAttachPoints out{{9, 9}};
    EXPECT_FALSE(t.GetAttackAttachPoints(gate, out));
    EXPECT_EQ(out, (GAttachPoints{{9, 9}}));
    // The key 4 is the gate's SubType. The points found replace the marker; they are not appended
    // to it.
    t.AttachPointsBySubType[4] = {{1, 2}, {3, 4}};
    ASSERT_TRUE(t.GetAttackAttachPoints(gate, out));
    EXPECT_EQ(out, (GAttachPoints{{1, 2}, {3, 4}}));
    // The entry for sub type 4 is still in place, so this result shows the name winning over it.
    t.AttachPointsByName["Gate"] = {{5, 6}};
    ASSERT_TRUE(t.GetAttackAttachPoints(gate, out));
    EXPECT_EQ(out, (GAttachPoints{{5, 6}}));
    // Names compare exactly.
    t.AttachPointsByName.clear();
    // This key differs from the gate's name only in case, so the lookup falls through to sub type
    // 4 and gives its two points again.
    t.AttachPointsByName["gate"] = {{7, 8}};
    ASSERT_TRUE(t.GetAttackAttachPoints(gate, out));
    EXPECT_EQ(out, (GAttachPoints{{1, 2}, {3, 4}}));
    // Neither map has an entry now: the name differs in case and nothing is stored under 5.
    gate.SubType = 5;
    EXPECT_FALSE(t.GetAttackAttachPoints(gate, out));
}

TEST_F(CreatureTemplateTest, ProjectilesResolveOnlyForTheFirstCreature) {
    auto arrow = std::make_shared<RecordingTemplate<GUnitBITemplate>>("Arrow");
    ASSERT_TRUE(registry.AddTemplate(arrow));
    // Three cases side by side: a name the registry knows, a name it does not, and no name but a
    // pointer already set.
    fighters.Weapons.resize(3);
    fighters.Weapons[0].ProjectileName = "Arrow";
    fighters.Weapons[1].ProjectileName = "Missing";
    fighters.Weapons[2].weapon.ProjectileTemplate = &targets;
    // With a count of 0 the call changes nothing, not even the pointer that was set by hand.
    fighters.InstanceCount = 0;
    fighters.ResolveWeaponProjectiles();
    EXPECT_EQ(fighters.Weapons[0].weapon.ProjectileTemplate, nullptr);
    EXPECT_EQ(fighters.Weapons[2].weapon.ProjectileTemplate, &targets);
    // The creature being made is the first.
    fighters.InstanceCount = 1;
    // At a count of 1 each pointer is rewritten from its weapon's name: found for the first, null
    // for the unknown name, and null for the weapon without a name, which loses the pointer it
    // had.
    fighters.ResolveWeaponProjectiles();
    EXPECT_EQ(fighters.Weapons[0].weapon.ProjectileTemplate, arrow.get());
    EXPECT_EQ(fighters.Weapons[1].weapon.ProjectileTemplate, nullptr);
    EXPECT_EQ(fighters.Weapons[2].weapon.ProjectileTemplate, nullptr);

    fighters.Weapons[0].ProjectileName = "Missing";
    // From the second creature on the names are not looked up again, so the changed name has no
    // effect and the arrow stays.
    fighters.InstanceCount = 2;
    fighters.ResolveWeaponProjectiles();
    EXPECT_EQ(fighters.Weapons[0].weapon.ProjectileTemplate, arrow.get());
}

TEST_F(CreatureTemplateTest, BuiltInStanceActionersAnswerTheirNamesOnly) {
    // The lookup goes by exact spelling: the first name has a single s, and the form with two is
    // among the names below that find nothing.
    for (const char* name : {"_SetAggresive", "_SetDefensive", "_SetStandGround", "_SetPassive"})
        EXPECT_FALSE(fighters.FindActioner(name).IsEmpty()) << name;
    for (const char* other : {"_SetAggressive", "_setpassive", "", "Attack"})
        EXPECT_TRUE(fighters.FindActioner(other).IsEmpty()) << other;
}

TEST_F(CreatureTemplateTest, ActionerOfTheSameNameTakesPrecedence) {
    Declare({"pressed", "Pressed"});
    ASSERT_TRUE(Run("Pressed = function(u) pressed = 1 end"));
    // The handler hangs below another actioner, so the search by name has to go into sub actioners
    // too.
    fighters.AddActioner("Orders").AddSubActioner("_SetPassive").Func = GlobalRef("Pressed");
    fighters.AddActioner("_SetDefensive");
    RecordingUnit& creature = Make(fighters, 900, 1000);
    CLuaObjectRef handler = fighters.FindActioner("_SetPassive");
    creature.CallActionerPressed("_SetPassive", handler, state, 1, 0);
    EXPECT_EQ(GlobalNumber("pressed"), 1.0f);
    // RecordingUnit starts with stance 0 and stores what SetStance is given, so 0 here means the
    // script handler ran in place of the built-in one.
    EXPECT_EQ(creature.stance, 0);
    // An actioner without a handler still hides the built-in one.
    EXPECT_TRUE(fighters.FindActioner("_SetDefensive").IsEmpty());
}

} // namespace
} // namespace creature_test
