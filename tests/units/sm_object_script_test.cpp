// The SMObject script class: a unit's properties, the save lines' short members, its methods, the
// raise and sink modifiers, and the errors of wrong use and of values that outlive their unit.
#include "unit_test_support.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_hover_modifier.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "path/cpath_teleporter.h"
#include "path/gpathmap.h"
#include "raster/g_mesh.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

namespace unit_test {
namespace {

class SMObjectScriptTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        // The script world is installed before the classes are set up and before the unit exists.
        test::InstallService(script_world, &scriptWorld);
        RegisterScriptValueClasses(state);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        Declare({"U", "Ok", "P", "M"});
        rock.CollisionHeight = 2.0f;
        // The mesh sits at index 1, so writing 1 to cmsh finds it, while 7 finds nothing and
        // leaves the unit without a mesh.
        rock.Meshes[1] = &mesh;
        // No mesh at the default index: the unit starts without one.
        rock.DefaultMesh = 0;
        unit = static_cast<GUnitObject*>(
            map->NewObject(state, &rock, 0, {500, 500, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1));
        SetGlobalObject("U", *unit);
    }
    void TearDown() override {
        // The map and its unit go first, while the script world still stands. UnitScriptClasses is
        // global, so it is emptied here to keep classes of this Lua state from reaching the next
        // test.
        map.reset();
        test::InstallService(script_world, nullptr);
        UnitScriptClasses = {};
        UnitTest::TearDown();
    }

    GMapObjectScriptWorld scriptWorld{&index, nullptr};
    // Handed to NewObject by address, so it has to outlive the unit; resetting the map in TearDown
    // ensures that.
    GUnitObjectTemplate rock{"Rock"};
    GMesh mesh{1, "Rock"};
    GUnitObject* unit = nullptr;
};

TEST_F(SMObjectScriptTest, PropertiesReadAndWriteTheUnit) {
    // Rows run in order on one unit and build on each other: M keeps the mesh that cmsh set, the
    // mesh is cleared, then put back from M. Height is the CollisionHeight of 2 times the z scale,
    // so a scale of 4 gives 8 and 0.5 gives 1. The short save members can be written but read back
    // as nil.
    const struct {
        const char* statements;
        const char* condition;
    } cases[] = {
        {"", "U.CurMesh == nil and U.CurTexture == nil and U.CurAnimation == nil"},
        {"", "U:GetAnimationName() == ''"},
        {"U.Transparency = 0.5", "U.Transparency == 0.5"},
        {"U.Transparency = 'x'", "U.Transparency == 0"},
        {"U.AnimationSpeed = 3", "U.AnimationSpeed == 3"},
        {"U.AnimationEnd = 10", "U.CurAnimation == nil"},
        {"U.Scale = {2, 3, 4}", "U.Scale.x == 2 and U.Scale.z == 4 and U.Height == 8"},
        {"U:SetScale(1, 1, 0.5)", "U.Scale.y == 1 and U.Height == 1"},
        {"U.HasCollision = false", "U.HasCollision == false"},
        {"U.HasCollision = 1", "U.HasCollision == true"},
        {"U.cmsh = 1", "U.CurMesh ~= nil and U.cmsh == nil"},
        {"M = U.CurMesh U.CurMesh = nil", "U.CurMesh == nil"},
        {"U.CurMesh = M", "U.CurMesh == M"},
        {"U.cmsh = 7", "U.CurMesh == nil"},
        {"U.ctxt = 1 U.cnrm = 1 U.cani = 1", "U.CurTexture == nil and U.CurAnimation == nil"},
        {"", "U.NoSuchProperty == nil"},
        {"", "U.ID ~= nil"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Holds(c.statements, c.condition)) << c.statements << " / " << c.condition;
    // No row after SetScale touches the scale, so its values are what the C++ side must still
    // hold.
    EXPECT_EQ(unit->Scale, (std::array<float, 3>{1, 1, 0.5f}));
}

TEST_F(SMObjectScriptTest, WrongUseRaisesItsExactError) {
    // Calling SetScale with a dot passes 5 as self, which is why the error names the self
    // parameter. With a colon, self is left out of the count: U:SetScale(1, 2) reports 2
    // parameters, not 3. The misspelt words are part of the messages and must match.
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"U.CurMesh = 5", "Paramter incorrect for \"CurMesh\"type wanted Mesh or Nil got Number"},
        {"U.CurTexture = 'x'", "Paramter incorrect for \"CurTexture\"type wanted Texture or Nil got String"},
        {"U.CurNormalMap = U", "Paramter incorrect for \"CurNormalMap\"type wanted Texture or Nil"},
        {"U.CurOverlay = true", "Paramter incorrect for \"CurOverlay\"type wanted Texture or Nil"},
        {"U.CurAnimation = {}", "Paramter incorrect for \"CurAnimation\"type wanted Animation or Nil"},
        {"P = U.AnimationEnd", "SMObject member \"AnimationEnd\" is write only"},
        {"U.Height = 1", "SMObject member \"Height\" is read only"},
        {"U.SetScale = 1", "SMObject member \"SetScale\" is read only"},
        {"U.SetScale(5, 1, 1, 1)", "Self Parameter incorrect type wanted BIObject got Number"},
        {"U:SetScale(1, 2)", "Incorrect number of paramters wanted 3 got 2"},
        {"U:SetScale('a', 1, 1)", "Paramter 1 incorrect type wanted Number got String"},
        {"U:SetAnimation(5, 1, 1)", "Paramter 1 incorrect type wanted Animation got Number"},
        {"U:SetAnimation(nil, 'x', 1)", "Paramter 2 incorrect type wanted Number got String"},
        {"U:AddRaiseModifier()", "Incorrect number of paramters wanted 1 got 0"},
        {"U:AddSinkModifier('x')", "Paramter 1 incorrect type wanted Number got String"},
        {"U:GetAnimationName(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"U:CreateTeleporter('a', 1, 2, 0, 3, 4, 0)", "Incorrect number of paramters wanted 8 got 7"},
        {"U:CreateTeleporter(1, 1, 2, 0, 3, 4, 0, 1)", "Paramter 1 incorrect type wanted String got Number"},
        {"U:CreateTeleporter('a', 1, 2, 'x', 3, 4, 0, 1)",
         "Paramter 4 incorrect type wanted Number got String"},
        {"U:DestroyTeleporter(5)", "Paramter 1 incorrect type wanted String got Number"},
    };
    // The message is looked for inside the raised text, so anything around it is ignored. The
    // ErrorOf in the failure output runs the statements a second time, but only when the check has
    // failed.
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.statements).find(c.error), std::string::npos)
            << c.statements << " raised " << ErrorOf(c.statements);
}

TEST_F(SMObjectScriptTest, RaiseAndSinkModifiersMoveTheUnitOnlyWhenTheyTakeAStep) {
    unit->Hover = 5.0f;
    // A time turns into four steps per unit with the fraction cut off, so 0.1 gives 0.4 and thus
    // no step. A negative time gives none either. Such calls must leave both the hover and the
    // modifier table untouched.
    ASSERT_TRUE(Run("U:AddRaiseModifier(0.1) U:AddSinkModifier(0.1) U:AddRaiseModifier(-3)"));
    EXPECT_EQ(unit->Hover, 5.0f);
    EXPECT_TRUE(map->ObjectQueues().HoverModifiers().empty());

    ASSERT_TRUE(Run("U:AddRaiseModifier(1)"));
    // A raise first drops the unit by 2, from 5 to 3, and then climbs those 2 back over 1 * 4 = 4
    // steps. The 2 equals the rock's CollisionHeight.
    EXPECT_EQ(unit->Hover, 3.0f);
    ASSERT_EQ(map->ObjectQueues().HoverModifiers().count(unit->ID), 1u);
    GHoverModifier raise = map->ObjectQueues().HoverModifiers().at(unit->ID);
    EXPECT_EQ(raise.startHover, 3.0f);
    EXPECT_EQ(raise.hoverDelta, 2.0f);
    EXPECT_EQ(raise.steps, 4);

    ASSERT_TRUE(Run("U:AddSinkModifier(0.5)"));
    // A sink does not move the unit at once: it starts from the current 3 and goes down by 2 over
    // 0.5 * 4 = 2 steps. It takes the place of the raise, as the table holds one modifier per unit
    // ID.
    EXPECT_EQ(unit->Hover, 3.0f);
    GHoverModifier sink = map->ObjectQueues().HoverModifiers().at(unit->ID);
    EXPECT_EQ(sink.startHover, 3.0f);
    EXPECT_EQ(sink.hoverDelta, -2.0f);
    EXPECT_EQ(sink.steps, 2);
}

TEST_F(SMObjectScriptTest, TeleportersArePlacedInTheUnitsFrameAndAllGoTogether) {
    ASSERT_TRUE(map->PathMap());
    const path_teleporter_registry& teleporters = map->PathMap()->teleporters();
    // The offsets are added to the unit's position (500, 500), and the cells are 8 wide. End a is
    // at 516 and 500, so cell 64, 62; end b is at 484 and 508, so cell 60, 63. The third number of
    // each end becomes the cell's last value unchanged.
    ASSERT_TRUE(Run("U:CreateTeleporter('A', 16, 0, 0, -16, 8, 1, 0.1)"));
    ASSERT_TRUE(Run("U:CreateTeleporter('B', 0, 0, 0, 0, 16, 0, 2.3)"));
    ASSERT_TRUE(Run("U:CreateTeleporter('C', 0, 0, 0, 0, 16, 0, -3)"));
    ASSERT_EQ(teleporters.count(unit->ID), 3u);
    // The three entries share the unit's ID as their key and are walked in the order they were
    // created: A, B, C.
    auto it = teleporters.lower_bound(unit->ID);
    const cpath_teleporter& first = *it->second;
    EXPECT_EQ(first.end_a(), (path_cell{64, 62, 0}));
    EXPECT_EQ(first.end_b(), (path_cell{60, 63, 1}));
    EXPECT_EQ(first.time_value(), 0);
    // Times become quarter steps cut to whole numbers: 0.1 gives 0, 2.3 gives 9.2 and so 9. The
    // negative time of C is held at 0.
    EXPECT_EQ((++it)->second->time_value(), 9);
    EXPECT_EQ((++it)->second->time_value(), 0);
    // Naming A removes B and C as well: the name does not select among the unit's teleporters.
    ASSERT_TRUE(Run("U:DestroyTeleporter('A')"));
    EXPECT_EQ(teleporters.count(unit->ID), 0u);
}

TEST_F(SMObjectScriptTest, ValuesKeptAfterTheUnitIsGoneRaiseInsteadOfReachingIt) {
    // Both values are taken while the unit lives: P refers to its scale and M is the bare method,
    // called later with the dead unit as self.
    ASSERT_TRUE(Run("P = U.Scale M = U.SetScale"));
    map->DeleteObject(unit);
    EXPECT_NE(ErrorOf("Ok = U.Transparency").find("Attempt to access SMObject that no longer exists"),
              std::string::npos);
    EXPECT_NE(ErrorOf("U.Transparency = 1").find("Attempt to access SMObject that no longer exists"),
              std::string::npos);
    // Through the method, a dead unit fails the self check, so the error is the wrong-type one and
    // not the one about an object that no longer exists.
    EXPECT_NE(ErrorOf("M(U, 1, 1, 1)").find("Self Parameter incorrect type wanted BIObject"),
              std::string::npos);
    EXPECT_NE(ErrorOf("Ok = P.x"), "");
}

} // namespace
} // namespace unit_test
