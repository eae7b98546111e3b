// The BIObject script class: a BI unit's members, the template members read through it, its
// methods, and the errors of wrong use and of values that outlive their unit.
#include "unit_test_support.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/id_table.h"
#include "units/static_model_script.h"
#include "units/strike_flags.h"
#include "units/unit_script_classes.h"

#include <sstream>

namespace unit_test {
namespace {

// Runs Lua statements against one BI unit, held in the global U, and compares what the script
// reads back with the C++ fields. The fixture registers the script classes, fills the template,
// and makes the unit last; the tests then use Run for statements that must work, Holds for a
// condition after statements, and ErrorOf for the text of a raised error. This double stands in
// for the unit world and writes down numbered-group changes in call order. Several tests delete a
// unit while Lua still holds values that lead to it, and those values must raise or turn to nil.
class GroupWorld : public WorldDouble {
public:
    // The group is stored exactly as the script method passed it, so rounding done before the call
    // shows up in the record.
    void ChangeNumberedGroup(GUnitBI& unit, int32_t group, bool add) override {
        changes.push_back({unit.ID, group, add});
    }
    struct Change {
        uint32_t id;
        int32_t group;
        bool add;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
};

class BIObjectScriptTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        // Installed after the base set-up, so groups is the unit world in place while the test
        // runs.
        test::InstallService(unit_world, &groups);
        test::InstallService(script_world, &scriptWorld);
        RegisterScriptValueClasses(state);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        LuaSetUp_Actioner(state);
        LuaSetUp_BI(state);
        Declare({"U", "Ok", "P", "Calls", "OneHP"});
        // The handler only counts, so a test can tell one raise from two.
        ASSERT_TRUE(Run("OneHP = function(u) Calls = Calls + 1 end"));
        tower.OnOneHP = GlobalRef("OneHP");
        tower.AddActioner("Train").AddSubActioner("Pike");
        // An unkillable template lets the hit point test show that a direct write of 0 kills
        // regardless.
        tower.Killable = false;
        // The unit comes after the actioners and handler are on the template, because a unit takes
        // its starting actioner masks from the template when it is made.
        unit = &MakeBI(tower, 500, 500);
        unit->HitPoints = 5;
        unit->HitPointCap = 10;
        SetGlobalObject("U", *unit);
    }
    void TearDown() override {
        // The objects go first, while the script world they were reached through is still
        // installed.
        map.reset();
        test::InstallService(script_world, nullptr);
        // These class records are globals that outlive the fixture, while the classes were
        // registered in this test's Lua state, so they are cleared for the next test.
        UnitScriptClasses = {};
        BIAccessorClasses = {};
        UnitTest::TearDown();
    }

    GroupWorld groups;
    GMapObjectScriptWorld scriptWorld{&index, nullptr};
    // Owned by the map. It dangles after the test that calls DeleteObject on it, which must not
    // use it again.
    GUnitBI* unit = nullptr;
};

// The cases share one unit and run in order, so a later row can rely on an earlier one: gathering
// is refused until ResourceType and GatheringType are set, and Pike is greyed before it is
// ungreyed.
TEST_F(BIObjectScriptTest, MembersReadAndWriteTheUnit) {
    // Writes are converted, not refused. HitPointCap -2 becomes 1, DefenceRating 3.9 is cut to 3,
    // resistance 120 stops at 100, and a bonus of 258 wraps to 258 - 256 = 2. Text given for a
    // number stores 0, and Targetable = 0 is true because 0 is true in Lua. Some names are second
    // names for one field: DeathPoseWaitCount writes HitPointCap, and ArmorBonus writes
    // DefenceBonus. A write to ResourceDecayCounter is accepted but leaves 0.
    const struct {
        const char* statements;
        const char* condition;
    } cases[] = {
        {"", "U.HitPoints == 5 and U.HitPointCap == 10 and U.HealthPercent == 0.5"},
        {"U.DeathPoseWaitCount = 7", "U.HitPointCap == 7 and U.HitPoints == 5"},
        {"U.HitPointCap = -2", "U.HitPointCap == 1"},
        {"U.View = 4 U.ViewHeightBonus = 'x'", "U.View == 4 and U.ViewHeightBonus == 0"},
        {"U.DefenceRating = 3.9", "U.DefenceRating == 3"},
        {"U.DamageResistance.Cold = 120", "U.DamageResistance.Cold == 100"},
        {"U.ArmorBonus.Projectile = 258", "U.DefenceBonus.Projectile == 2"},
        {"U.ResourceDecayCounter = 5", "U.ResourceDecayCounter == 0"},
        {"U.Selectable = false", "U.Selectable == false"},
        {"U.Targetable = 0", "U.Targetable == true"},
        {"U._TargetedCount = 4", "U.TargetedCount == 4"},
        {"U.cpmk = 3", "U.cpmk == nil and U.CurPlayerMask == nil"},
        {"", "U.Killable == false and U.Name == 'Tower' and U.IsStaticModel == false"},
        {"", "U.NoSuchThing == nil"},
        {"", "U:CanBeGatheredFrom() == false"},
        {"U.ResourceType = 1 U.GatheringType = 2", "U:CanBeGatheredFrom() == true"},
        {"U:GreyActioner('Pike')",
         "U:IsGreyedActioner('Pike') == true and U:IsGreyedActioner('Moat') == false"},
        {"U:UngreyActioner('Pike')", "U:IsGreyedActioner('Pike') == false"},
        {"U:RedActioner('Train')", "U:IsRededActioner('Train') == true"},
        {"U:UnredActioner('Train')", "U:IsRededActioner('Train') == false"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Holds(c.statements, c.condition)) << c.statements << " / " << c.condition;
    EXPECT_TRUE(tower.Killable == false);
    EXPECT_EQ(unit->Flags & GUnitBIFlags::Selectable, 0u);
    // Cold is entry 4 of the damage arrays, and the clamped value is what was stored, not just
    // what is shown to the script.
    EXPECT_EQ(unit->DamageResistance[4], 100);
    ASSERT_TRUE(Run("U:HideActioner('Train')"));
    // Train was the first actioner added, so it has number 0 and its mask bit is 1.
    EXPECT_EQ(unit->ActionerMasks.shown & 1u, 0u);
    ASSERT_TRUE(Run("U:ShowActioner('Train')"));
    EXPECT_EQ(unit->ActionerMasks.shown & 1u, 1u);
}

TEST_F(BIObjectScriptTest, HitPointsRaiseOneHPOnceAndKillEvenUnkillableUnits) {
    // The unit goes from 5 to 1 and raises OnOneHP; the second write finds it already at 1 and
    // raises nothing, so Calls stays at 1.
    ASSERT_TRUE(Run("U.HitPoints = 1 U.HitPoints = 1"));
    EXPECT_EQ(GlobalNumber("Calls"), 1.0f);
    ASSERT_TRUE(Run("U.HitPoints = 12"));
    // A script may set more hit points than the cap: 12 is kept although the cap is 10.
    EXPECT_EQ(unit->HitPoints, 12);
    ASSERT_TRUE(Run("U.HitPoints = 0"));
    EXPECT_EQ(unit->HitPoints, 0);
    ASSERT_TRUE(Run("U.HitPoints = 10"));
    // Once at 0 the unit is dead, and a later write of 10 does not bring it back.
    EXPECT_EQ(unit->HitPoints, 0);
}

TEST_F(BIObjectScriptTest, DamageGroupsAndMarksReachTheUnitAndItsOwner) {
    unit->HitPointCap = 100;
    unit->HitPoints = 100;
    // StrikeHitFlag is a global, so it is set back to 0 before each call whose effect on it is
    // checked.
    StrikeHitFlag = 0;
    ASSERT_TRUE(Run("U:DoDamage(10, 0, 0, 0, 0, 0, 0)"));
    EXPECT_LT(unit->HitPoints, 100);
    EXPECT_EQ(StrikeHitFlag, 1);
    StrikeHitFlag = 0;
    // MarkHit is called here as a bare function with no self, and must still set the flag.
    ASSERT_TRUE(Run("P = U.MarkHit P()"));
    EXPECT_EQ(StrikeHitFlag, 1);
    StrikeHitFlag = 0;
    ASSERT_TRUE(
        Run("U:AddToNumberedGroup(3.7) U:RemoveFromNumberedGroup(2) U:RemoveFromAllNumberedGroups()"));
    // One add, one removal and ten removals for leaving the groups altogether make 12, the last of
    // them for group 9. The 3.7 reaches the world as 3.
    ASSERT_EQ(groups.changes.size(), 12u);
    EXPECT_EQ(groups.changes[0], (GroupWorld::Change{unit->ID, 3, true}));
    EXPECT_EQ(groups.changes[1], (GroupWorld::Change{unit->ID, 2, false}));
    EXPECT_EQ(groups.changes[11], (GroupWorld::Change{unit->ID, 9, false}));
}

TEST_F(BIObjectScriptTest, WrongUseRaisesItsExactError) {
    // The texts are matched letter for letter, so their spelling is part of what is tested. With a
    // dot instead of a colon the first argument is taken as self: U.DoWeaponDamage(77) has no
    // argument left, yet the error names self, so self is checked before the count.
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"U:DoDamage(1, 2, 3)", "Incorrect number of paramters wanted 7 got 3"},
        {"U:DoDamage(1, 2, 3, 4, 5, 6, 'x')", "Paramter 7 incorrect type wanted Number got String"},
        {"U.DoDamage(1, 2, 3, 4, 5, 6, 7, 8)", "Self Parameter incorrect type wanted BIObject got Number"},
        {"U:GreyActioner(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"U:CanBeGatheredFrom(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"U:DoWeaponDamage()", "Incorrect number of paramters wanted 1 got 0"},
        {"U:DoWeaponDamage(5)", "Paramter 1 incorrect type wanted Weapon got Number"},
        {"U.DoWeaponDamage(77)", "Self Parameter incorrect type wanted BIObject got Number"},
        {"U.CurPlayerMask = 5", "Paramter incorrect for \"CurTexture\"type wanted Texture or Nil got Number"},
        {"U.HealthPercent = 1", "BIObject member \"HealthPercent\" is read only"},
        {"U.DamageAbsorbtion = 1", "BIObject member \"DamageAbsorbtion\" is read only"},
        {"P = U.DamageAbsorbtion.Ice", "DamageAbsorbtion has no member named \"Ice\""},
        {"P = U.AnimationEnd", "BIObject member \"AnimationEnd\" is write only"},
        // Template members are read through a unit, never written: without a declared custom
        // property of that name the assignment is refused.
        {"U.Killable = true", "BIObject has no member named \"Killable\""},
    };
    for (const auto& c : cases) {
        const std::string raised = ErrorOf(c.statements);
        // The expected text may sit anywhere in the message. A statement that raises nothing gives
        // text in which it cannot be found, and so fails too.
        EXPECT_NE(raised.find(c.error), std::string::npos) << c.statements << " raised " << raised;
    }
    // The refused write through the unit must not have reached the shared template.
    EXPECT_FALSE(tower.Killable);
}

// Scripts can keep a unit, one of its accessors or one of its methods in a variable for longer
// than the unit lives. Using any of these afterwards must end in a Lua error, never in a read or
// write of freed memory.
TEST_F(BIObjectScriptTest, ValuesKeptAfterTheUnitIsGoneRaiseInsteadOfReachingIt) {
    Declare({"A", "R", "B", "M"});
    // The accessors and the method are fetched while the unit lives, because fetching them later
    // would itself raise.
    ASSERT_TRUE(Run("A = U.DamageAbsorbtion R = U.DamageResistance B = U.DefenceBonus M = U.GreyActioner"));
    map->DeleteObject(unit);
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"P = U.HitPoints", "Attempt to access BI that no longer exists"},
        {"U.HitPoints = 1", "Attempt to access BI that no longer exists"},
        {"M(U, 'Train')", "Self Parameter incorrect type wanted BIObject"},
        {"A.Fire = 1", "Attempt to access DamageAbsorbtion that no longer exists"},
        {"P = R.Fire", "Attempt to access DamageResistance that no longer exists"},
        {"B.Blade = 1", "Attempt to access DefenceBonus that no longer exists"},
    };
    for (const auto& c : cases) {
        const std::string raised = ErrorOf(c.statements);
        EXPECT_NE(raised.find(c.error), std::string::npos) << c.statements << " raised " << raised;
    }
}

TEST_F(BIObjectScriptTest, WeaponDamageAppliesTheWeaponsDamageValues) {
    unit->HitPoints = 50;
    unit->HitPointCap = 50;
    hooks.weaponDamage = {0, 4, 0, 0, 0, 0, 3};
    StrikeHitFlag = 0;
    // The test's hooks take 77 as a weapon and supply weaponDamage as its values; the number 5 is
    // refused as a weapon in the error test.
    ASSERT_TRUE(Run("U:DoWeaponDamage(77)")) << test::CapturedErrors::Last();
    GUnitBI& twin = MakeBI(tower, 600, 600);
    twin.HitPoints = 50;
    twin.HitPointCap = 50;
    // The twin has the same template and hit points and takes the same array directly, so the test
    // needs no copy of the damage formula. The check for fewer than 50 rules out both being left
    // unharmed.
    twin.ApplyDamage(hooks.weaponDamage);
    EXPECT_LT(unit->HitPoints, 50);
    EXPECT_EQ(unit->HitPoints, twin.HitPoints);
    EXPECT_EQ(StrikeHitFlag, 1);
}

// A stat table is turned into plain C++ values and later pushed back into Lua. A unit is kept by
// its ID and looked up again on the push, so a deleted one comes back as nil instead of a dangling
// object.
TEST_F(BIObjectScriptTest, ActionerStatsKeepUnitsByIdAndGiveNilOnceTheyAreGone) {
    Declare({"S", "G", "R"});
    GUnitBI& other = MakeBI(tower, 600, 600);
    SetGlobalObject("G", other);
    ASSERT_TRUE(Run("S = {Unit = U, Other = G, Mask = U.TargetExcludeSubTypes, Cost = 3, List = {}}"));
    state.GetGlobal("S");
    const std::map<std::string, GActionerStat> stats = LuaTableToStats(state, -1, "Stats");
    state.SetTopIndex(0);
    EXPECT_EQ(stats.at("Unit"), (GActionerStat{GActionerStat::Kind::Object, {}, unit->ID}));
    EXPECT_EQ(stats.at("Mask").kind, GActionerStat::Kind::Handle);
    // A nested table has no stat form and is kept as nil data.
    EXPECT_EQ(stats.at("List"), GActionerStat::FromData(GDataValue{}));
    // The deletion falls between reading the table and pushing it back, the gap in which a stored
    // pointer would have gone stale.
    map->DeleteObject(&other);
    state.PushNewTable();
    for (const auto& [name, value] : stats) {
        value.Push(state);
        // The pushed value is on top, so the table being filled is at -2. Setting Other to nil
        // leaves that field absent.
        state.SetField(-2, name.c_str());
    }
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("R")), state.ValueAt(-1));
    state.SetTopIndex(0);
    EXPECT_TRUE(
        Holds("", "R.Unit == U and R.Other == nil and R.Cost == 3 and R.Mask == U.TargetExcludeSubTypes"));
}

// The saved lines are Lua assignments to the global O. They are run on a second unit, which must
// then save exactly the same text, so a member that is written but not read back properly shows as
// a difference.
TEST_F(BIObjectScriptTest, SaveLinesRunBackIntoTheSameLines) {
    unit->HitPoints = 3;
    unit->HitPointCap = 20;
    unit->View = 2.5f;
    unit->DefenceRating = 4;
    unit->DamageAbsorbtion[3] = 7;
    unit->DamageResistance[4] = 90;
    unit->DefenceBonus[2] = 5;
    unit->GatheringType = 1;
    unit->ResourceType = 2;
    // The fractions used here, such as 12.5, 2.5 and 0.25, are exact in binary, so rounding cannot
    // make the two texts differ.
    unit->ResourceAmount = 12.5f;
    unit->TargetedCount = 3;
    unit->Transparency = 0.25f;
    unit->Scale = {2.0f, 1.0f, 0.5f};
    std::ostringstream first;
    unit->SaveBIScript(first, true);
    const std::string kindLines = first.str();

    GUnitBI& copy = MakeBI(tower, 600, 600);
    Declare({"O"});
    SetGlobalObject("O", copy);
    ASSERT_TRUE(Run(kindLines)) << kindLines << test::CapturedErrors::Last();
    std::ostringstream second;
    copy.SaveBIScript(second, true);
    EXPECT_EQ(second.str(), kindLines);
    // Two empty texts would also be equal, so one known line is looked for.
    EXPECT_NE(kindLines.find("O.DamageResistance.Cold=90"), std::string::npos) << kindLines;
}

} // namespace
} // namespace unit_test
