// Child meshes: defaults from their unit template, the twin placed in the parent twin's frame, the
// animation clock, the save lines, the script class and values that outlive the child.
#include "child_object_fixture.h"

#include "map/g_hover_modifier.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "units/g_child_modeled_object.h"

#include <cmath>
#include <sstream>

namespace unit_test {
namespace {

// Checks child meshes attached to a unit, from the script call to the twin record. The fixture
// gives the Flag template two meshes, a scale and a height, and fills in a parent twin by hand, so
// that a child's Update can run without a step of its parent. Children come from MakeChild, with
// ID 9, or from Lua through NewChildObject and NewChildObjectSaved. The tests then compare twin,
// clock, save text and error text with worked values. SetUp registers the template first because
// scripts find it by its name, 'Flag'.
class ChildModeledTest : public ChildObjectTest {
protected:
    void SetUp() override {
        ChildObjectTest::SetUp();
        // The numbers are the keys that scripts assign through cmsh: 0 selects pole, the default,
        // and 1 selects torn.
        flag->Meshes = {{0, &pole}, {1, &torn}};
        flag->DefaultMesh = 0;
        flag->DefaultScale = {2, 2, 2};
        // Comes back as the hover change of -3 in the sink modifier test.
        flag->CollisionHeight = 3.0f;
        registry.AddTemplate(flag);
        wave.length = 1.0f;
        wave.frameTime = 0.25f;
        parentTwin.objectId = 77;
        parentTwin.objectTemplate = &rock;
        parentTwin.scale = {1, 1, 1};
        // Turned a quarter about z, twice the size, standing at (100, 200, 5).
        const float rows[3][4] = {{0, -2, 0, 100}, {2, 0, 0, 200}, {0, 0, 2, 5}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                parentTwin.matrix[r][c] = rows[r][c];
    }
    // The cast relies on a GUnitObjectTemplate producing a modeled child, which the first test
    // confirms with dynamic_cast.
    GChildModeledObject& MakeChild(const GVector3& position = {1, 0, 0}) {
        GChildObjectArgs args;
        args.objectTemplate = flag.get();
        args.id = 9;
        args.position = position;
        return static_cast<GChildModeledObject&>(*unit->ChildList.NewChildObject(*unit, args));
    }

    GMesh pole{1, "pole"}, torn{2, "torn"};
    GAnimation wave{3, "wave"};
    std::shared_ptr<GUnitObjectTemplate> flag = std::make_shared<GUnitObjectTemplate>("Flag");
    GModeledTwinRecord parentTwin;
};

TEST_F(ChildModeledTest, AUnitTemplateMakesAChildMeshWithItsDefaults) {
    ASSERT_TRUE(Run("C = U:NewChildObject('F', 0, {1, 0, 0}, 0, 0, 0, false, 'Flag')"));
    auto* child = dynamic_cast<GChildModeledObject*>(unit->ChildList.Head());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->CurMesh, &pole);
    EXPECT_EQ(child->Scale, (std::array<float, 3>{2, 2, 2}));
    EXPECT_TRUE(Holds("local x, y, z = C:GetScale() P = x == 2 and y == 2 and z == 2",
                      "P and C.IsModeled and C.Name == 'F' and C.Transparency == 1"));
    // cmsh takes a mesh key and reads back as nil, so the effect has to be read from CurMesh. A
    // key that Meshes lacks, such as 5, clears the mesh without an error.
    EXPECT_TRUE(Holds("C.cmsh = 1", "C.CurMesh ~= nil and C.cmsh == nil"));
    EXPECT_EQ(child->CurMesh, &torn);
    EXPECT_TRUE(Holds("C.cmsh = 5", "C.CurMesh == nil"));
    // Text that is not a number becomes a transparency of 0 and raises nothing, unlike a wrong
    // type assigned to CurMesh.
    EXPECT_TRUE(Holds("C:SetScale(1, 2, 3) C.Transparency = 'x'", "C.Scale.y == 2 and C.Transparency == 0"));
    EXPECT_TRUE(Holds("D = U:NewChildObject(nil, 0, {0, 0, 0}, 0, 0, 0, false, 'Flag')", "D.Name == nil"));
}

TEST_F(ChildModeledTest, TheTwinStandsInTheParentTwinsFrame) {
    GChildModeledObject& child = MakeChild();
    child.Update(0, *map, false, parentTwin);
    // Fetched once and read again after later updates, so the test also relies on the child
    // reusing the same twin record.
    const GModeledTwinRecord* twin = child.Twin(0);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->objectId, 77u) << "the first ID is the parent's";
    EXPECT_EQ(twin->childId, 9u);
    EXPECT_EQ(twin->mesh, &pole);
    EXPECT_FLOAT_EQ(twin->matrix[0][3], 100.0f);
    EXPECT_FLOAT_EQ(twin->matrix[1][3], 202.0f) << "one unit forward of a parent turned onto y and doubled";
    EXPECT_FLOAT_EQ(twin->matrix[2][3], 5.0f);
    // The parent's matrix doubles lengths, yet this entry is 2 and not 4: the doubling moves the
    // child's place but is not multiplied into its axes on top of its own scale.
    EXPECT_NEAR(twin->matrix[1][0], 2.0f, 1e-6) << "forward turns with the parent, scaled by the child's 2";
    EXPECT_FALSE(twin->moving);
    parentTwin.moving = true;
    // Scales multiply axis by axis: the child's (2, 2, 2) and the parent's (1, 1, 3) give (2, 2,
    // 6).
    parentTwin.scale = {1, 1, 3};
    child.Update(0, *map, false, parentTwin);
    EXPECT_TRUE(twin->moving) << "a moving parent's child follows it between steps";
    EXPECT_EQ(twin->scale, (std::array<float, 3>{2, 2, 6}));
    // A child without a mesh keeps its twin and marks it detached, so the pointer can still be
    // read.
    child.CurMesh = nullptr;
    child.Update(0, *map, false, parentTwin);
    EXPECT_TRUE(twin->detached);
}

TEST_F(ChildModeledTest, TheClockFollowsAnAnimatedParentOrRunsOnItsOwn) {
    GChildModeledObject& child = MakeChild();
    child.CurAnimation = &wave;
    // With this flag set and the parent animated, the parent's time is copied unchanged. Once the
    // parent is not animated, the child goes on from 0.6 by 0.25 a step: three steps make 1.35,
    // which wraps to 0.35.
    child.SyncAnimationToParent = true;
    parentTwin.animated = true;
    parentTwin.animationTime = 0.6f;
    child.Update(0, *map, false, parentTwin);
    EXPECT_EQ(child.AnimationPosition, 0.6f);
    parentTwin.animated = false;
    for (int step = 0; step < 3; ++step)
        child.Update(0, *map, false, parentTwin);
    EXPECT_FLOAT_EQ(child.AnimationPosition, 0.35f) << "its own clock wraps at the length of 1";
    // The time passed in replaces the clock's position.
    child.ReleaseRender(0, 0.125f);
    EXPECT_EQ(child.AnimationPosition, 0.125f);
}

TEST_F(ChildModeledTest, AnAnimationWithoutLengthLeavesTheClockUnwrapped) {
    GChildModeledObject& child = MakeChild();
    wave.length = 0.0f;
    child.CurAnimation = &wave;
    // Three steps of 0.25 add up to exactly 0.75 in a float, so an exact comparison works here.
    for (int step = 0; step < 3; ++step)
        child.Update(0, *map, false, parentTwin);
    EXPECT_EQ(child.AnimationPosition, 0.75f) << "no division by a length of 0";
    // Taking the animation away sets the clock back to 0 instead of leaving it at 0.75.
    child.CurAnimation = nullptr;
    child.Update(0, *map, false, parentTwin);
    EXPECT_EQ(child.AnimationPosition, 0.0f);
}

TEST_F(ChildModeledTest, SaveLinesAreByteExactForScenariosAndGames) {
    ASSERT_TRUE(Run("C = U:NewChildObjectSaved(nil, 1, 2, 0, 0, -4, 1, 2, 3, 0, 0, 0, false, 'Flag', true)"));
    auto& child = static_cast<GChildModeledObject&>(*unit->ChildList.Head());
    // The four numbers after the name are the ID's bytes, lowest first: 1 + 2 * 256 = 513.
    EXPECT_EQ(child.ID, 513u);
    std::ostringstream plain;
    child.SaveScript(plain, false);
    // A nil name is written as an empty string, and the scale is written although it equals the
    // template's default. Assigning to C first lets the following lines address the child.
    EXPECT_EQ(plain.str(), "C=O:NewChildObjectSaved(\"\",1,2,0,0,-4,1,2,3,0,0,0,false,\"Flag\",true)\n"
                           "C:SetScale(2,2,2)\n");
    // Moves the mesh and the transparency away from their defaults, key 0 and 1, so that the game
    // save has a line for both.
    ASSERT_TRUE(Run("C.cmsh = 1 C.Transparency = 0.5"));
    std::ostringstream game;
    child.SaveScript(game, true);
    EXPECT_EQ(game.str(), "C=O:NewChildObjectSaved(\"\",1,2,0,0,-4,1,2,3,0,0,0,false,\"Flag\",true)\n"
                          "C.cmsh=1\nC:SetScale(2,2,2)\nC.Transparency=0.5\n");
}

TEST_F(ChildModeledTest, AUnitsSavedGameLinesEndWithItsChildrensLines) {
    // The final argument is left out here, so it is optional. The IDs 1 and 2 tell the two
    // children apart in the text.
    ASSERT_TRUE(Run("U:NewChildObjectSaved('A', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 'Flag')"
                    " U:NewChildObjectSaved('B', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 'Flag')"));
    std::ostringstream game, scenario;
    unit->SaveUnitScript(game, true);
    unit->SaveUnitScript(scenario, false);
    const std::string a = "C=O:NewChildObjectSaved(\"A\",1,0,0,0,";
    const std::string b = "C=O:NewChildObjectSaved(\"B\",2,0,0,0,";
    // Without the first child's line there is no position to compare, so the test ends here.
    ASSERT_NE(game.str().find(a), std::string::npos);
    EXPECT_LT(game.str().find(a), game.str().find(b)) << "in list order";
    EXPECT_EQ(scenario.str().find("NewChildObjectSaved"), std::string::npos);
}

TEST_F(ChildModeledTest, ANameIsWrittenAsAQuotedLiteral) {
    // Once C++ and Lua have both resolved their escapes, the name is four characters: a, a quote,
    // b and a backslash. Written bare, that last backslash would swallow the closing quote.
    ASSERT_TRUE(Run("C = U:NewChildObject('a\"b\\\\', 0, {0, 0, 0}, 0, 0, 0, true, 'Flag')"));
    std::ostringstream out;
    unit->ChildList.Head()->SaveScript(out, false);
    const std::string line = out.str().substr(0, out.str().find('\n'));
    // Stops before the ID, since this call did not choose one.
    const std::string prefix = "C=O:NewChildObjectSaved(\"a\\\"b\\\\\",";
    EXPECT_EQ(line.substr(0, prefix.size()), prefix) << "the quote and backslash stay inside the literal";
}

TEST_F(ChildModeledTest, ASinkModifierIsFiledUnderTheChildAndDroppedByTheMap) {
    ASSERT_TRUE(Run("C = U:NewChildObject('F', 0, {0, 0, 0}, 0, 0, 0, false, 'Flag') C:AddSinkModifier(2)"));
    const uint32_t id = unit->ChildList.Head()->ID;
    ASSERT_EQ(map->ObjectQueues().HoverModifiers().count(id), 1u);
    // A time of 2 makes 8 steps, so one step is a quarter. The change of -3 is the template's
    // CollisionHeight, negated.
    EXPECT_EQ(map->ObjectQueues().HoverModifiers().at(id).steps, 8);
    EXPECT_EQ(map->ObjectQueues().HoverModifiers().at(id).hoverDelta, -3.0f);
    // A single application drops the entry although it was filed with 8 steps.
    map->ObjectQueues().ApplyHoverModifiers();
    EXPECT_EQ(map->ObjectQueues().HoverModifiers().count(id), 0u);
    // At 4 steps for a time of 1, 0.1 comes to 0.4 of a step, so nothing is filed.
    ASSERT_TRUE(Run("C:AddRaiseModifier(0.1)"));
    EXPECT_EQ(map->ObjectQueues().HoverModifiers().count(id), 0u) << "a time of no step adds nothing";
}

TEST_F(ChildModeledTest, WrongUseRaisesItsExactError) {
    ASSERT_TRUE(Run("C = U:NewChildObject('F', 0, {0, 0, 0}, 0, 0, 0, false, 'Flag')"));
    // The texts follow the code's own spelling, Paramter included, so correcting a message means
    // changing it here too. Argument counts leave out self: C:SetScale(1, 1) reports 2. A nil
    // animation is accepted, so the bad third argument is the one reported.
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"C.CurMesh = 5", "Paramter incorrect for \"CurMesh\"type wanted Mesh or Nil got Number"},
        {"C.CurPlayerMask = 'x'", "Paramter incorrect for \"CurPlayerMask\"type wanted Texture or Nil"},
        {"C.CurAnimation = {}", "Paramter incorrect for \"CurAnimation\"type wanted Animation or Nil"},
        {"P = C.AnimationEnd", "ChildModeledObject member \"AnimationEnd\" is write only"},
        {"C.IsModeled = 1", "ChildModeledObject member \"IsModeled\" is read only"},
        {"C.GetScale = 1", "ChildModeledObject member \"GetScale\" is read only"},
        {"C.Bogus = 1", "ChildModeledObject"},
        {"C.SetScale(U, 1, 1, 1)", "Self Parameter incorrect type wanted ChildModeledObject"},
        {"C:SetScale(1, 1)", "Incorrect number of paramters wanted 3 got 2"},
        {"C:SetAnimation(5, 1, 1)", "Paramter 1 incorrect type wanted Animation got Number"},
        {"C:SetAnimation(nil, 1, 'x')", "Paramter 3 incorrect type wanted Number got String"},
        {"C:AddSinkModifier()", "Incorrect number of paramters wanted 1 got 0"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Raises(c.statements, c.error));
    // Writing the same key raises, as the Bogus row shows.
    EXPECT_TRUE(Holds("", "C.Bogus == nil")) << "unknown keys read nil";
}

TEST_F(ChildModeledTest, ValuesKeptAfterTheChildIsGoneRaise) {
    // P is a view of the child's scale, not a copy. Both C and P outlive the child in Lua and have
    // to notice that it is gone.
    ASSERT_TRUE(Run("C = U:NewChildObject('F', 0, {0, 0, 0}, 0, 0, 0, false, 'Flag') P = C.Scale"));
    EXPECT_TRUE(Holds("", "P.x == 2"));
    ASSERT_TRUE(Run("U:DestroyChildObject('F')"));
    EXPECT_TRUE(Raises("N = C.Transparency", "Attempt to access ChildModeledObject that no longer exists"));
    EXPECT_TRUE(Raises("C:SetScale(1, 1, 1)", "Attempt to access ChildModeledObject that no longer exists"));
    // Any error text passes here, since the wording for the view is not fixed by this test.
    EXPECT_NE(ErrorOf("N = P.x"), "") << "the scale view of a destroyed child";
}

} // namespace
} // namespace unit_test
