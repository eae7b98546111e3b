// The child list: the factory by template, creation order, name matching, unlinking and ownership.
#include "objects_test_support.h"

#include "bindings/script_binding_helpers.h"
#include "objects/g_child_object_list.h"

#include <string>
#include <vector>

namespace objects_test {
namespace {

// The smallest concrete child: it only forwards its arguments to the base constructor, so whatever
// the tests read from it comes from GChildMapObjectBase.
class LabelChild : public GChildMapObjectBase {
public:
    LabelChild(GModeledObject& parent, const GChildObjectArgs& args) : GChildMapObjectBase(parent, args) {}
};

// A template that makes a child, standing for any kind that plugs into the factory.
class ChildTemplate : public TestTemplate {
public:
    using TestTemplate::TestTemplate;
    // Returns a bare heap object. The tests never delete one themselves; they let go of children
    // through the list's Destroy or DeleteAll.
    GChildMapObjectBase* CreateChild(GModeledObject& parent, const GChildObjectArgs& args) override {
        return new LabelChild(parent, args);
    }
};

class ChildList : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        parent = Make(100, 100);
    }
    // A null text gives an empty reference, which the list treats as the nil name, while "" gives
    // a reference to a real, empty string. The reference is taken before the pushed string is
    // dropped from the stack.
    CLuaObjectRef Name(const char* text) {
        if (!text) return {};
        state.PushString(text);
        CLuaObjectRef ref = state.MakeStringRef(-1);
        state.SetTopIndex(-2);
        return ref;
    }
    GChildMapObjectBase* Add(const char* name, uint32_t id) {
        GChildObjectArgs args;
        args.name = Name(name);
        args.id = id;
        args.objectTemplate = &childTemplate;
        return parent->ChildList.NewChildObject(*parent, args);
    }
    // Each direction follows its own set of links, Head through Next or Tail through Prev, so a
    // broken back link shows only in the backwards walk.
    std::vector<uint32_t> Ids(bool backwards = false) const {
        std::vector<uint32_t> ids;
        const GChildObjectList& list = parent->ChildList;
        for (GChildMapObjectBase* c = backwards ? list.Tail() : list.Head(); c;
             c = backwards ? c->Prev : c->Next)
            ids.push_back(c->ID);
        return ids;
    }

    ChildTemplate childTemplate{"Child"};
    TestObject* parent = nullptr;
};

// The same args go through the factory twice. With the plain test template the result is null and
// nothing is linked; with the child template every field set here must arrive in the new child.
TEST_F(ChildList, TheFactoryMakesChildrenOnlyFromTemplatesOfAChildKind) {
    GChildObjectArgs args;
    args.objectTemplate = templ.get();
    EXPECT_EQ(parent->ChildList.NewChildObject(*parent, args), nullptr);
    EXPECT_EQ(parent->ChildList.Count(), 0u);

    args.objectTemplate = &childTemplate;
    args.id = 7;
    args.userValue = -3;
    args.position = {1, 2, 3};
    args.useParentDrawDistance = true;
    GChildMapObjectBase* child = parent->ChildList.NewChildObject(*parent, args);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Parent, parent);
    EXPECT_EQ(child->Template, &childTemplate);
    EXPECT_EQ(child->ID, 7u);
    EXPECT_EQ(child->UserValue, -3);
    EXPECT_EQ(child->Position, (GVector3{1, 2, 3}));
    EXPECT_TRUE(child->UseParentDrawDistance);
    // With a single child both ends of the list point at it.
    EXPECT_EQ(parent->ChildList.Head(), child);
    EXPECT_EQ(parent->ChildList.Tail(), child);
}

TEST_F(ChildList, NamesMatchByTextAndNilFindsTheFirstUnnamed) {
    Add("Flag", 1);
    Add(nullptr, 2);
    Add("Flag", 3);
    Add(nullptr, 4);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Ids(true), (std::vector<uint32_t>{4, 3, 2, 1}));
    EXPECT_EQ(parent->ChildList.Find(Name("Flag"))->ID, 1u) << "the older of two namesakes";
    EXPECT_EQ(parent->ChildList.Find({})->ID, 2u);
    EXPECT_EQ(parent->ChildList.Find(Name("flag")), nullptr) << "names compare exactly";
    EXPECT_EQ(parent->ChildList.Find(Name("")), nullptr) << "an empty string is a name";
}

// The names are given in creation order, with null for an unnamed child. Ids count from 1 in that
// order, and left holds the ids that must survive.
struct DestroyCase {
    const char* label;
    std::vector<const char*> names;
    const char* destroyed;
    bool found;
    std::vector<uint32_t> left;
};

// Ids tell namesakes apart: A, B, A become 1, 2, 3, and destroying "A" must leave 2 and 3, which
// shows that the older one went.
TEST_F(ChildList, DestroyUnlinksTheFirstMatchAndKeepsTheOthersInOrder) {
    const std::vector<DestroyCase> cases = {
        {"only child", {"A"}, "A", true, {}},
        {"middle of three", {"A", "B", "C"}, "B", true, {1, 3}},
        {"head", {"A", "B", "C"}, "A", true, {2, 3}},
        {"tail", {"A", "B", "C"}, "C", true, {1, 2}},
        {"older namesake first", {"A", "B", "A"}, "A", true, {2, 3}},
        {"no match", {"A", "B"}, "Z", false, {1, 2}},
        {"nil name", {"A", nullptr, "C"}, nullptr, true, {1, 3}},
    };
    for (const DestroyCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the previous case left behind, so that the ids counted from 1 again match
        // the children in the list.
        parent->ChildList.DeleteAll();
        uint32_t id = 0;
        for (const char* name : c.names)
            Add(name, ++id);
        EXPECT_EQ(parent->ChildList.Destroy(Name(c.destroyed)), c.found);
        EXPECT_EQ(Ids(), c.left);
        std::vector<uint32_t> backwards(c.left.rbegin(), c.left.rend());
        EXPECT_EQ(Ids(true), backwards) << "the back links agree";
        // Both ends must become null when the last child goes, and neither may while one remains.
        EXPECT_EQ(parent->ChildList.Head() == nullptr, c.left.empty());
        EXPECT_EQ(parent->ChildList.Tail() == nullptr, c.left.empty());
    }
}

TEST_F(ChildList, ADestroyedChildsScriptValueGoesStale) {
    GChildMapObjectBase* child = Add("A", 1);
    LuaPushEngineValue(state, 200, child);
    // The value is copied off the stack before it is popped; its payload is the handle that gets
    // resolved before and after the child is destroyed.
    const LuaValue held = state.ValueAt(-1);
    state.SetTopIndex(-2);
    // Without this check, the null at the end could also come from a handle that had never
    // resolved.
    ASSERT_EQ(state.global->engineHandles.Resolve(held.payload), child);
    EXPECT_TRUE(parent->ChildList.Contains(child));
    ASSERT_TRUE(parent->ChildList.Destroy(Name("A")));
    EXPECT_EQ(state.global->engineHandles.Resolve(held.payload), nullptr);
}

} // namespace
} // namespace objects_test
