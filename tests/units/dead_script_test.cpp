// The DeadObject script class: the members a corpse shares with units, its own state, the template
// members read through it, its methods and values that outlive the corpse.
#include "child_object_fixture.h"

#include "map/g_hover_modifier.h"
#include "raster/g_animation.h"
#include "units/bi_script.h"
#include "units/dead_script.h"
#include "units/g_dead_object.h"
#include "units/g_unit_bi_template.h"

#include <limits>

namespace unit_test {
namespace {

// Checks what a script can do with a corpse: read and write its members, call its methods, hang
// children on it and keep values after it is gone. SetUp adds the BI and DeadObject classes to
// those of the base fixture and publishes a corpse of the tower template as O. The Corpse helper
// constructs an object, links it to its cell and gives it a Lua name. Tests act through Lua and
// look at the C++ object or the map's queues where the stored value matters.
class DeadScriptTest : public ChildObjectTest {
protected:
    void SetUp() override {
        ChildObjectTest::SetUp();
        LuaSetUp_BI(state);
        LuaSetUp_Dead(state);
        // Tests use both values through the corpse: the cap is read as a member, and the height
        // scales how far a sink modifier lowers it.
        tower.HitPointCap = 250;
        tower.CollisionHeight = 4.0f;
        registry.AddTemplate(flag);
        Declare({"O", "B"});
        corpse = Corpse(tower, "O");
    }
    GDeadObject* Corpse(GUnitObjectTemplate& t, const char* global) {
        // The 2.0 is the hover height that the sink test later finds as startHover.
        auto* made = new GDeadObject(*map, t, index.NextObjectID(t.Name), {800, 800, 0}, 2.0f, {1, 0, 0},
                                     {0, 0, 1}, 1);
        made->LinkToCell(*made->CurrentCell);
        SetGlobalObject(global, *made);
        return made;
    }

    std::shared_ptr<GUnitObjectTemplate> flag = std::make_shared<GUnitObjectTemplate>("Flag");
    GDeadObject* corpse = nullptr;
};

TEST_F(DeadScriptTest, MembersReadAndWriteTheCorpse) {
    GAnimation fall{1, "fall"};
    fall.frameTime = 0.5f;
    // The cases run in order on one corpse, so each starts from what the earlier ones left. Mode
    // and DeathPoseWaitCount drop the fraction, 2.7 becoming 2 and 3.9 becoming 3, and a wait
    // count of 0 or -5 is raised to 1.
    const struct {
        const char* statements;
        const char* condition;
    } cases[] = {
        {"", "O.cmsh == nil and O.cpmk == nil and O.CurMesh == nil"},
        {"O.AnimationEnd = 10", "O.CurAnimation == nil"},
        {"O.Transparency = 0.5 O.InitialTransparency = 0.25",
         "O.Transparency == 0.5 and O.InitialTransparency == 0.25"},
        {"O.Mode = 2.7", "O.Mode == 2"},
        {"O.DeathPoseWaitCount = 3.9", "O.DeathPoseWaitCount == 3"},
        {"O.DeathPoseWaitCount = 0", "O.DeathPoseWaitCount == 1"},
        {"O.DeathPoseWaitCount = -5", "O.DeathPoseWaitCount == 1"},
        {"O.DeathPoseWaitCount = 'x'", "O.DeathPoseWaitCount == 1"},
        {"O.Scale = {2, 3, 4}", "O.Scale.y == 3"},
        {"O.Scale.z = 6", "O.Scale.z == 6"},
        {"O:SetScale(1, 1, 0.5)", "O.Scale.z == 0.5"},
        {"", "O.HitPointCap == 250"},
        {"", "O.Custom == nil"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Holds(c.statements, c.condition)) << c.statements << " / " << c.condition;
    // The last scale case wins, and the C++ array agrees with what the script read.
    EXPECT_EQ(corpse->Scale, (std::array<float, 3>{1, 1, 0.5f}));

    corpse->CurAnimation = &fall;
    // A script gives the end in frames and the corpse stores a time: 3 frames of 0.5 each make
    // 1.5.
    ASSERT_TRUE(Run("O.AnimationEnd = 3"));
    EXPECT_EQ(corpse->AnimationEnd, 1.5f);
    // Moved off zero, so that the reset below can be seen.
    corpse->AnimationPosition = 1.0f;
    ASSERT_TRUE(Run("O.CurAnimation = nil"));
    EXPECT_EQ(corpse->CurAnimation, nullptr);
    EXPECT_EQ(corpse->AnimationPosition, 0.0f);
    // Clearing the animation also puts the end at the largest float, so no position goes past it.
    EXPECT_EQ(corpse->AnimationEnd, std::numeric_limits<float>::max());
}

TEST_F(DeadScriptTest, TemplateMembersAreReadOnlyThroughCorpsesOfBITemplates) {
    GDeadObject* plain = Corpse(rock, "B");
    // The class is the same as for O, so the template alone decides: a member it lacks reads as
    // nil and raises nothing.
    EXPECT_TRUE(Holds("", "B.HitPointCap == nil")) << "a plain unit template has no BI members";
    EXPECT_EQ(plain->Template, &rock);
}

TEST_F(DeadScriptTest, WrongUseRaisesItsExactError) {
    // A call with a dot passes its first argument as self. O.SetScale(1, 1, 1) therefore offers
    // the number 1 as the corpse, and O.AddSinkModifier(U, 1) offers a live object of the wrong
    // class.
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"P = O.AnimationEnd", "DeadObject member \"AnimationEnd\" is write only"},
        {"O.CurMesh = 5", "Paramter incorrect for \"CurMesh\"type wanted Mesh or Nil got Number"},
        {"O.CurOverlay = 'x'", "Paramter incorrect for \"CurOverlay\"type wanted Texture or Nil"},
        {"O.SetScale = 1", "DeadObject member \"SetScale\" is read only"},
        {"O.SetScale(1, 1, 1)", "Self Parameter incorrect type wanted DeadObject got Number"},
        {"O.AddSinkModifier(U, 1)", "Self Parameter incorrect type wanted DeadObject"},
        {"O:SetScale(1, 'x', 1)", "Paramter 2 incorrect type wanted Number got String"},
        {"O:AddSinkModifier()", "Incorrect number of paramters wanted 1 got 0"},
        {"O.Bogus = 1", "DeadObject"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Raises(c.statements, c.error));
}

TEST_F(DeadScriptTest, ASinkModifierLowersTheCorpseByItsTemplateHeight) {
    ASSERT_TRUE(Run("O:AddSinkModifier(0.1)"));
    EXPECT_TRUE(map->ObjectQueues().HoverModifiers().empty()) << "0.4 + 0.5 truncates to no step";
    // A factor of 1 times the height of 4.0 is a drop of 4.0, and 4.0 + 0.5 truncates to 4 steps.
    // The earlier 0.1 gave 0.9, hence no steps and no entry in the queue.
    ASSERT_TRUE(Run("O:AddSinkModifier(1)"));
    ASSERT_EQ(map->ObjectQueues().HoverModifiers().count(corpse->ID), 1u);
    const GHoverModifier& sink = map->ObjectQueues().HoverModifiers().at(corpse->ID);
    EXPECT_EQ(sink.steps, 4);
    EXPECT_EQ(sink.startHover, 2.0f);
    EXPECT_EQ(sink.hoverDelta, -4.0f);
}

TEST_F(DeadScriptTest, CorpsesCarryChildrenUpToTheLimit) {
    ASSERT_TRUE(Run("C = O:NewChildObject('Prop', 0, {0, 0, 1}, 0, 0, 0, false, 'Flag')"));
    // Flag is a plain unit template, and the child it makes is a modeled one.
    EXPECT_TRUE(Holds("", "O:GetChildObject('Prop') == C and C.IsModeled"));
    // Prop is the first child, so these 49 fill the list to exactly fifty.
    ASSERT_TRUE(Run("for i = 2, 50 do O:NewChildObject(nil, i, {0, 0, 0}, 0, 0, 0, false, 'Flag') end"));
    EXPECT_TRUE(Raises("O:NewChildObject(nil, 51, {0, 0, 0}, 0, 0, 0, false, 'Flag')",
                       "Object can't have more then 50 child objects limit has already been reached"));
    EXPECT_TRUE(Holds("", "O:DestroyChildObject('Prop') == true and O:GetChildObject('Prop') == nil"));
}

TEST_F(DeadScriptTest, ValuesKeptAfterTheCorpseIsGoneRaise) {
    Declare({"DeadSetScale"});
    // Three kinds of value are kept: a view of the scale, a method taken off the corpse, and a
    // child.
    ASSERT_TRUE(Run("P = O.Scale DeadSetScale = O.SetScale"
                    " C = O:NewChildObject('Prop', 0, {0, 0, 1}, 0, 0, 0, false, 'Flag')"));
    map->DeleteObject(corpse);
    EXPECT_TRUE(Raises("N = O.Mode", "Attempt to access DeadObject that no longer exists"));
    EXPECT_TRUE(Raises("O.Mode = 1", "Attempt to access DeadObject that no longer exists"));
    // Member access reports that the object is gone, but a method called with a dead corpse
    // rejects it as a self of the wrong type.
    EXPECT_TRUE(Raises("B = DeadSetScale(O, 1, 1, 1)", "Self Parameter incorrect type wanted DeadObject"))
        << "a method kept from before";
    // P refers back to the corpse and is no copy of its numbers, so reading it must fail too. Only
    // the presence of an error is checked, not its text.
    EXPECT_NE(ErrorOf("N = P.x"), "") << "the scale view of a deleted corpse";
    EXPECT_TRUE(Raises("N = C.Transparency", "Attempt to access ChildModeledObject that no longer exists"));
}

} // namespace
} // namespace unit_test
