// The child-object methods of SMObject: creation with its limit and errors, name matching, the
// reader of save lines, the Children iteration, and child values that outlive their child.
#include "child_object_fixture.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "objects/g_child_object_list.h"
#include "objects/g_light_object.h"
#include "objects/script_class_handlers.h"

#include <memory>

namespace unit_test {
namespace {

// Exercises the script methods that create, find, iterate and destroy a unit's children, checking
// both what Lua gets back and what the unit's ChildList holds. A test child class is registered
// with the engine, so that ChildTemplate can make ChildDouble objects that push themselves to Lua
// under childTag. SetUp fills in that tag once the base fixture has prepared the Lua state, which
// must happen before a script receives a child. Templates are found by name in the fixture's
// registry, where Banner makes children and Lamp does not.
uint32_t childTag = 0;
LuaInterfacePropertyManager<GChildMapObjectBase> childMembers;
// Takes the address of childTag and not its value, so the tag that SetUp stores later is the one
// used here.
const LuaEngineClass childClass{"ChildDouble", &childMembers, &childTag, true};

int ChildGet(LuaState* state) {
    return LuaEngineClassGet(*state, childClass);
}
int ChildSet(LuaState* state) {
    return LuaEngineClassSet(*state, childClass);
}

class ChildDouble : public GChildMapObjectBase {
public:
    using GChildMapObjectBase::GChildMapObjectBase;
    // Pushing under childTag is what routes a script's member reads and writes to ChildGet and
    // ChildSet.
    void PushToScript(LuaState& state) override { LuaPushEngineValue(state, childTag, this); }
};

// Any kind of child plugs into the factory through its template.
class ChildTemplate : public GUnitObjectTemplate {
public:
    using GUnitObjectTemplate::GUnitObjectTemplate;
    GChildMapObjectBase* CreateChild(GModeledObject& parent, const GChildObjectArgs& args) override {
        return new ChildDouble(parent, args);
    }
};

class ChildMethodsTest : public ChildObjectTest {
protected:
    void SetUp() override {
        ChildObjectTest::SetUp();
        registry.AddTemplate(banner);
        registry.AddTemplate(lamp);
        childTag = LuaRegisterClass(state, "ChildDouble", &ChildGet, &ChildSet);
    }
    void TearDown() override {
        // The tag was issued for this test's Lua state, so the global must not carry it into
        // another one.
        childTag = 0;
        ChildObjectTest::TearDown();
    }

    std::shared_ptr<ChildTemplate> banner = std::make_shared<ChildTemplate>("Banner");
    std::shared_ptr<GLightObjectTemplate> lamp = std::make_shared<GLightObjectTemplate>("Lamp");
};

TEST_F(ChildMethodsTest, NewChildObjectPlacesTheChildAndAppendsIt) {
    // The user value 7.9 is cut to the integer 7. The forward vector is compared with a tolerance,
    // because rotating by 90 degrees in floats need not give an exact 0 and 1.
    ASSERT_TRUE(Run("C = U:NewChildObject('Flag', 7.9, {1, 2, 3}, 90, 0, 0, true, 'Banner')"));
    ASSERT_EQ(unit->ChildList.Count(), 1u);
    GChildMapObjectBase& child = *unit->ChildList.Head();
    EXPECT_EQ(child.Parent, unit);
    EXPECT_EQ(child.Template, banner.get());
    EXPECT_EQ(child.UserValue, 7);
    EXPECT_EQ(child.Position, (GVector3{1, 2, 3}));
    EXPECT_NEAR(child.Forward[0], 0.0f, 1e-6);
    EXPECT_NEAR(child.Forward[1], 1.0f, 1e-6) << "a spin of 90 degrees turns forward onto y";
    EXPECT_FALSE(child.UseParentDrawDistance);
    EXPECT_NE(child.ID, 0u);
    // The ninth argument is optional: the first child left it out and got UseParentDrawDistance
    // false. A nil name is allowed as well, and GetChildObject(nil) then finds the nameless child.
    ASSERT_TRUE(Run("D = U:NewChildObject(nil, 0, {0, 0, 0}, 0, 0, 0, false, 'Banner', true)"));
    EXPECT_TRUE(unit->ChildList.Tail()->UseParentDrawDistance);
    EXPECT_NE(unit->ChildList.Tail()->ID, child.ID) << "each child draws its own ID";
    EXPECT_TRUE(Holds("", "U:GetChildObject('Flag') == C and U:GetChildObject(nil) == D"));
}

TEST_F(ChildMethodsTest, TheFiftiethChildIsMadeAndTheFiftyFirstRaises) {
    // Stops one short of the limit, so that the fiftieth child is made by a call of its own and
    // both sides of the boundary are checked.
    ASSERT_TRUE(Run("for i = 1, 49 do U:NewChildObject(nil, i, {0, 0, 0}, 0, 0, 0, false, 'Banner') end"));
    ASSERT_TRUE(Run("U:NewChildObject(nil, 50, {0, 0, 0}, 0, 0, 0, false, 'Banner')"));
    EXPECT_EQ(unit->ChildList.Count(), 50u);
    EXPECT_TRUE(Raises("U:NewChildObject(nil, 51, {0, 0, 0}, 0, 0, 0, false, 'Banner')",
                       "Object can't have more then 50 child objects limit has already been reached"));
    EXPECT_EQ(unit->ChildList.Count(), 50u);
    // The reader of save lines keeps to the same limit as ordinary creation.
    EXPECT_TRUE(Raises("U:NewChildObjectSaved('', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 'Banner')",
                       "Object can't have more then 50 child objects limit has already been reached"));
    // All fifty children are nameless, so nil matches and one of them goes. The count falls to 49
    // and the next creation succeeds.
    ASSERT_TRUE(Run("U:DestroyChildObject(nil)"));
    EXPECT_TRUE(Run("U:NewChildObject(nil, 51, {0, 0, 0}, 0, 0, 0, false, 'Banner')")) << "room again";
}

TEST_F(ChildMethodsTest, WrongUseRaisesItsExactErrorAndMakesNothing) {
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"U:NewChildObject('A', 0, {0, 0, 0}, 0, 0, 0, false)", "Incorrect number of paramters"},
        {"U:NewChildObject(5, 0, {0, 0, 0}, 0, 0, 0, false, 'Banner')",
         "Paramter 1 incorrect type wanted String or Nil got Number"},
        {"U:NewChildObject('A', 'x', {0, 0, 0}, 0, 0, 0, false, 'Banner')",
         "Paramter 2 incorrect type wanted Number got String"},
        {"U:NewChildObject('A', 0, {0, 0, 0}, 0, 0, 0, 1, 'Banner')",
         "Paramter 7 incorrect type wanted Boolean got Number"},
        {"U:NewChildObject('A', 0, {0, 0, 0}, 0, 0, 0, false, 'Banner', 1)",
         "Paramter 9 incorrect type wanted Boolean or Nil got Number"},
        {"U:NewChildObject('A', 0, {0, 0, 0}, 0, 0, 0, false, 'Nothing')",
         "Map Object Template not found \"Nothing\""},
        {"U:NewChildObjectSaved('A', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 'Banner', 'x')",
         "Paramter 15 incorrect type wanted Boolean or Nil got String"},
        {"U:GetChildObject()", "Incorrect number of paramters wanted 1 got 0"},
        {"U:DestroyChildObject({})", "Paramter 1 incorrect type wanted String or Nil got Table"},
        {"U:Children(1)", "Incorrect number of paramters wanted 0 got 1"},
    };
    // The streamed ErrorOf runs the statement a second time only when the check fails, to print
    // what was raised.
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.statements).find(c.error), std::string::npos)
            << c.statements << " raised " << ErrorOf(c.statements);
    // A call that raises must leave no child behind, whether it failed on its arguments or on the
    // template lookup.
    EXPECT_EQ(unit->ChildList.Count(), 0u);
}

TEST_F(ChildMethodsTest, ATemplateOfNoChildKindMakesNoChild) {
    // Lamp is found in the registry but yields no child, so the call returns nil without an error.
    // A name that is not registered, such as 'Nothing' above, raises instead.
    EXPECT_TRUE(Holds("C = U:NewChildObject('A', 0, {0, 0, 0}, 0, 0, 0, false, 'Lamp')", "C == nil"));
    EXPECT_EQ(unit->ChildList.Count(), 0u);
}

TEST_F(ChildMethodsTest, NamesFindAndDestroyTheOlderNamesakeFirst) {
    ASSERT_TRUE(Run("C = U:NewChildObject('A', 1, {0, 0, 0}, 0, 0, 0, false, 'Banner')"
                    " D = U:NewChildObject('A', 2, {0, 0, 0}, 0, 0, 0, false, 'Banner')"));
    EXPECT_TRUE(Holds("", "U:GetChildObject('A') == C and U:GetChildObject('B') == nil"));
    // Destroying 'A' removes C, the first one made, and the same name then finds D.
    EXPECT_TRUE(Holds("Ok = U:DestroyChildObject('A')", "Ok == true and U:GetChildObject('A') == D"));
    // A name without a match gives false and no error, and the remaining child stays.
    EXPECT_TRUE(Holds("", "U:DestroyChildObject('B') == false"));
    EXPECT_EQ(unit->ChildList.Count(), 1u);
}

TEST_F(ChildMethodsTest, SavedChildrenRebuildTheirIdFromFourBytes) {
    // The lowest byte comes first: 4, 3, 2, 1 gives 4 + 3 * 256 + 2 * 65536 + 1 * 16777216, which
    // is 0x01020304.
    const struct {
        const char* bytes;
        uint32_t id;
    } cases[] = {{"1, 0, 0, 0", 1u}, {"0, 0, 0, 1", 1u << 24}, {"4, 3, 2, 1", 0x01020304u}};
    for (const auto& c : cases) {
        // Emptied for each case, so that Head() is the child just rebuilt.
        unit->ChildList.DeleteAll();
        // The four ID bytes are followed by the user value, here negative to show that its sign
        // survives, and then by the position.
        ASSERT_TRUE(Run(std::string("U:NewChildObjectSaved('S', ") + c.bytes +
                        ", -5, 1, 2, 3, 0, 0, 0, false, 'Banner')"));
        ASSERT_EQ(unit->ChildList.Count(), 1u);
        EXPECT_EQ(unit->ChildList.Head()->ID, c.id) << c.bytes;
        EXPECT_EQ(unit->ChildList.Head()->UserValue, -5);
        EXPECT_EQ(unit->ChildList.Head()->Position, (GVector3{1, 2, 3}));
    }
}

TEST_F(ChildMethodsTest, ChildrenVisitsFromTheLastToTheFirst) {
    ASSERT_TRUE(Run("N = '' for c in U:Children() do N = N .. 'x' end"));
    EXPECT_TRUE(Holds("", "N == ''")) << "no children, no iteration";
    ASSERT_TRUE(Run("C = U:NewChildObject('A', 1, {0, 0, 0}, 0, 0, 0, false, 'Banner')"
                    " D = U:NewChildObject('B', 2, {0, 0, 0}, 0, 0, 0, false, 'Banner')"));
    // C was appended before D, so D is visited first. The nil in N[3] shows that the loop ends
    // after both.
    EXPECT_TRUE(Holds("N = {} local n = 0 for c in U:Children() do n = n + 1 N[n] = c end",
                      "N[1] == D and N[2] == C and N[3] == nil"));
}

TEST_F(ChildMethodsTest, AChildValueKeptAfterItsChildIsGoneRaises) {
    ASSERT_TRUE(Run("C = U:NewChildObject('A', 1, {0, 0, 0}, 0, 0, 0, false, 'Banner')"
                    " D = U:NewChildObject('B', 1, {0, 0, 0}, 0, 0, 0, false, 'Banner')"));
    // An unknown member of a live child reads as nil, so an error from the same read below can
    // only mean that the child is gone.
    EXPECT_TRUE(Holds("", "C.Anything == nil")) << "a live child resolves";
    ASSERT_TRUE(Run("U:DestroyChildObject('A')"));
    EXPECT_TRUE(Raises("N = C.Anything", "Attempt to access ChildDouble that no longer exists"));
    // From here on the unit pointer must not be used. D was not destroyed by name, so its error
    // comes from the parent's removal alone.
    map->DeleteObject(unit);
    EXPECT_TRUE(Raises("N = D.Anything", "Attempt to access ChildDouble that no longer exists"))
        << "children die with their parent";
}

} // namespace
} // namespace unit_test
