// The BIObjectTemplate script class and its accessors: the constructors, every template member, the
// damage arrays, the actioner list and the drop-off flags, and what they refuse.
#include "template_script_fixture.h"

#include "bindings/script_value_classes.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "support/log_lines.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

namespace unit_test {
namespace {

// Checks the script side of a BI template: a constructor makes Tower in the registry, Lua reads
// and writes it through the global T, and the tests compare the result with the C++ template. The
// base fixture supplies the Lua state, registry and script world, on which SetUp registers the
// actioner and BI classes before it runs the constructor. Damage arrays, drop-off flags and the
// actioner list are reached through accessors that lead back to the template. Those accessors can
// outlive it, so the last test takes the registry away and expects errors.
class BITemplateScriptTest : public TemplateScriptTest {
protected:
    void SetUp() override {
        TemplateScriptTest::SetUp();
        LuaSetUp_Actioner(state);
        LuaSetUp_BI(state);
        ASSERT_TRUE(Run("T = NewBIObjectTemplate('Tower')"));
    }
    void TearDown() override {
        // Accessor classes are global records tied to this test's Lua state, so they are emptied
        // before the base class tears down.
        BIAccessorClasses = {};
        TemplateScriptTest::TearDown();
    }
    // The lookup result is cast and dereferenced unchecked. It holds while the Tower made in SetUp
    // is registered, and must not be called once the registry is gone.
    GUnitBITemplate& Tower() { return *static_cast<GUnitBITemplate*>(registry.FindTemplate("Tower")); }
};

// The rows share one template and run in order: the list count of 1 depends on the row that adds
// Train, and the last row depends on that count.
TEST_F(BITemplateScriptTest, MembersStoreWhatTheyAreGiven) {
    // Limits differ by member: HitPointCap is at least 1, and GarrisonCap stays within 0 to 100.
    // Resistance 250 and -1 both end at 100, while absorption 300 is kept as 300 - 256 = 44.
    // Drop-off indices 0 and 17 are ignored without an error and read as false. Reading Button one
    // place past the end, [2] when the count is 1, adds an unnamed actioner and returns it.
    const struct {
        const char* statements;
        const char* condition;
    } cases[] = {
        {"", "T.Name == 'Tower' and T.AtLeastBareInteractive == true and T.DefaultMesh == -1"},
        {"", "T.Icon == nil and T.HitPointCap == 1 and T.GarrisonCap == 5 and T.GarrisonManualCap == 60"},
        {"P = NewUnitBITemplate('Wall') L = NewUnitBareInteractiveTemplate('Gate')", "P.Name == 'Wall'"},
        {"T.HitPointCap = 0", "T.HitPointCap == 1"},
        {"T.HitPointCap = 250.9", "T.HitPointCap == 250"},
        {"T.GarrisonCap = 500", "T.GarrisonCap == 100"},
        {"T.GarrisonCap = -3", "T.GarrisonCap == 0"},
        {"T.GarrisonManualCap = 'x'", "T.GarrisonManualCap == 0"},
        {"T.DefenceRating = 7", "T.ArmorRating == 7"},
        {"T.ShortName = 12", "T.ShortName == '12'"},
        {"T.ShortName = {}", "T.ShortName == ''"},
        {"T.View = 3.5 T.ViewHeightBonus = 1 T.FogofWarView = 2", "T.View == 3.5 and T.FogofWarView == 2"},
        {"T.ResourceAmount = 'x'", "T.ResourceAmount == 0"},
        {"T.PopValue = 2 T.PopCapValue = 10", "T.PopValue == 2 and T.PopCapValue == 10"},
        {"T.Killable = nil", "T.Killable == false"},
        {"T.VisibleOnlyByOwner = 0", "T.VisibleOnlyByOwner == true"},
        {"P = function() end T.OnEndDieing = P", "T.OnEndDying == P"},
        {"T.OnOneHP = 5", "T.OnOneHP == 5"},
        {"T.DamageResistance.Fire = 250", "T.DamageResistance.Fire == 100"},
        {"T.DamageResistance.Cold = -1", "T.DamageResistance.Cold == 100"},
        {"T.DamageAbsorbtion.Fire = 300", "T.DamageAbsorbtion.Fire == 44"},
        {"T.ArmorBonus.Blade = 3", "T.DefenceBonus.Blade == 3"},
        {"T.ResourceDropOff[2] = 1", "T.ResourceDropOff[2] == true and T.ResourceDropOff[3] == false"},
        {"T.ResourceDropOff[0] = true T.ResourceDropOff[17] = true",
         "T.ResourceDropOff[0] == false and T.ResourceDropOff[17] == false"},
        {"P = T:AddActioner('Train')", "T:GetActioner('Train') == P and T.Button[1] == P"},
        {"", "T:GetActioner('None') == nil and T.Button.Count == 1"},
        {"P = T.Button[2]", "P.Name == '' and T.Button.Count == 2"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Holds(c.statements, c.condition)) << c.statements << " / " << c.condition;
    GUnitBITemplate& tower = Tower();
    // Fire is entry 3, Cold entry 4 and Blade entry 1 in the C++ arrays, whichever of its names
    // the script used.
    EXPECT_EQ(tower.DamageResistance[3], 100);
    EXPECT_EQ(tower.DamageResistance[4], 100);
    EXPECT_EQ(tower.DamageAbsorbtion[3], 44);
    EXPECT_EQ(tower.DefenceBonus[1], 3);
    // Script indices start at 1, so ResourceDropOff[2] is entry 1 here.
    EXPECT_TRUE(tower.ResourceDropOff[1]);
    // Train and the unnamed actioner that came from reading Button[2].
    EXPECT_EQ(tower.Actioners.size(), 2u);

    // Sub-type ids become bits that repeat after 32: 1 and 33 share bit 1, giving 2. An empty
    // table gives 0. Ids may sit one table deeper, so {{0, 4}} sets bits 0 and 4, 1 + 16 = 0x11.
    ASSERT_TRUE(Run("T.TargetExcludeSubTypes = {1, 33} T.AutoTargetExcludeSubTypes = {} "
                    "T.TargetIncludeSubTypes = {{0, 4}}"));
    EXPECT_EQ(tower.TargetExcludeSubTypes, 2u);
    EXPECT_EQ(tower.AutoTargetExcludeSubTypes, 0u);
    EXPECT_EQ(tower.TargetIncludeSubTypes, 0x11u);
}

// A refused icon name raises no Lua error, so the script runs on. The icon stays nil, and the one
// log line is the sign of the refusal.
TEST_F(BITemplateScriptTest, IconNamesOutsideTheResourceTreeAreRefusedWithALogLine) {
    EXPECT_TRUE(Holds("T.Icon = '/etc/icon'", "T.Icon == nil"));
    EXPECT_EQ(test::LogCount("Template icon name refused, it leaves the resource tree: /etc/icon"), 1u);
}

TEST_F(BITemplateScriptTest, WrongUseRaisesItsExactError) {
    // Most rows leave T unchanged, so Button is still empty and [2] is out of bounds; in the
    // member test the same index worked because one actioner was there. Member names are
    // case-sensitive, as "fire" shows, and an id nested two tables deep is refused where one level
    // is accepted. T.AddActioner with a dot takes 'x' as self.
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"NewBIObjectTemplate('Tower')", "Attempt to create object template \"Tower\" that already exists"},
        {"NewUnitBITemplate()", "Incorrect number of paramters wanted 1 got 0"},
        {"NewUnitBareInteractiveTemplate(3)", "Paramter 1 incorrect type wanted String got Number"},
        {"P = T.Nothing", "BIObjectTemplate has no member named \"Nothing\""},
        {"T.Nothing = 1", "BIObjectTemplate has no member named \"Nothing\""},
        {"T.Button = 1", "BIObjectTemplate member \"Button\" is read only"},
        {"T.DamageAbsorbtion = 1", "BIObjectTemplate member \"DamageAbsorbtion\" is read only"},
        {"P = T.CollisionRadius", "BIObjectTemplate member \"CollisionRadius\" is write only"},
        {"P = T.DamageResistance.Ice", "DamageAbsorbtion has no member named \"Ice\""},
        {"T.DamageAbsorbtion.fire = 1", "DamageAbsorbtion has no member named \"fire\""},
        {"P = T.DefenceBonus.Generic", "DefenceBonus has no member named \"Generic\""},
        {"P = T.Button[2]", "Index out of bounds"},
        {"P = T.Button[0]", "Index out of bounds"},
        {"P = T.Button.Size", "Member Invalid Access"},
        {"T.Button[1] = 1", ""},
        {"T.TargetExcludeSubTypes = {'a'}", "Bad type given to IDTable"},
        {"T.TargetIncludeSubTypes = {{{2}}}", "Bad type given to IDTable"},
        {"T.AutoTargetExcludeSubTypes = 4", "Bad type given to IDTable"},
        {"T.AddActioner('x', 'y')", "Self Parameter incorrect type wanted BITemplate got String"},
        {"T:AddActioner()", "Incorrect number of paramters wanted 1 got 0"},
        {"T:GetActioner(4)", "Paramter 1 incorrect type wanted String got Number"},
    };
    for (const auto& c : cases) {
        const std::string raised = ErrorOf(c.statements);
        // An empty text means that the assignment has to raise something, whatever the wording.
        if (*c.error == '\0')
            EXPECT_NE(raised, "") << c.statements;
        else
            EXPECT_NE(raised.find(c.error), std::string::npos) << c.statements << " raised " << raised;
    }
}

TEST_F(BITemplateScriptTest, AccessorsKeptAfterTheTemplateIsGoneRaiseInsteadOfReachingIt) {
    ASSERT_TRUE(Run("P = T.DamageResistance L = T.Button Ok = T.ResourceDropOff"));
    Declare({"D", "A"});
    ASSERT_TRUE(Run("D = T.DefenceBonus A = T.DamageAbsorbtion"));
    // The script world and the global pointer both let go of the registry before owned is reset,
    // so an access from Lua finds no registry rather than a freed one.
    scriptWorld.SetRegistry(nullptr);
    template_registry.exchange(nullptr);
    owned.reset();
    // A raising statement stops before its assignment. That is why Ok still holds the drop-off
    // list at "P = Ok[1]", although two earlier rows try to assign to it.
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"P.Fire = 1", "Attempt to access DamageResistance that no longer exists"},
        {"Ok = A.Fire", "Attempt to access DamageAbsorbtion that no longer exists"},
        {"D.Blade = 2", "Attempt to access DefenceBonus that no longer exists"},
        {"Ok = L.Count", "Attempt to access ActionerList that no longer exists"},
        {"P = Ok[1]", "Attempt to access ResourceDropOffList that no longer exists"},
        {"Ok = T.Name", "Attempt to access BIObjectTemplate that no longer exists"},
    };
    for (const auto& c : cases) {
        const std::string raised = ErrorOf(c.statements);
        EXPECT_NE(raised.find(c.error), std::string::npos) << c.statements << " raised " << raised;
    }
}

} // namespace
} // namespace unit_test
