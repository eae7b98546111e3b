// The order of deletion's steps, and children that die with their parent.
#include "objects_test_support.h"

#include "bindings/script_binding_helpers.h"

namespace objects_test {
namespace {

using ObjectLifecycle = ObjectsTest;

// Records what OnRemoved finds: whether the object is still linked, indexed and named.
class WatchedObject : public TestObject {
public:
    using TestObject::TestObject;
    // Samples the state on both sides of the base call, because the first three facts must be read
    // before TestObject::OnRemoved takes the object out of the index.
    void OnRemoved() override {
        // The head of a list has no predecessor, so it is recognised by the list's head pointer.
        // Any other member needs a PrevInCell that is neither null nor the unlinked marker.
        seen.linked = CurrentCell->markers.head == this || (PrevInCell && PrevInCell != UnlinkedMarker());
        seen.indexed = Index()->Find(ID) == this;
        seen.named = !LuaName.IsEmpty();
        TestObject::OnRemoved();
        seen.indexedAfter = Index()->Find(ID) == this;
    }
    // Each default is the opposite of what the test expects, so an OnRemoved that never runs fails
    // all four checks.
    struct Seen {
        bool linked = true, indexed = false, named = false, indexedAfter = true;
    };
    // Static, because the object is already deleted when the test reads the results.
    static Seen seen;
};
WatchedObject::Seen WatchedObject::seen;

// Logs its number from the destructor, which makes the order of destruction visible. The log is
// held by reference and must outlive the child.
class ChildDouble : public GChildMapObjectBase {
public:
    ChildDouble(int number, std::vector<int>& log) : number_(number), log_(log) {}
    ~ChildDouble() override { log_.push_back(number_); }

private:
    int number_;
    std::vector<int>& log_;
};

TEST_F(ObjectLifecycle, DeletionUnlinksThenRaisesOnRemovedThenClearsTheName) {
    ASSERT_TRUE(Run("Objects = {}"));
    auto* object = new WatchedObject(*map, *templ, 40, {100, 100, 0}, 0, {1, 0, 0}, {0, 0, 1});
    object->LinkToCell(*object->CurrentCell);
    state.PushString("Watched");
    object->SetScriptName(state, state.MakeStringRef(-1));
    state.SetTopIndex(-1);
    map->DeleteObject(object);
    EXPECT_FALSE(WatchedObject::seen.linked) << "unlinked before OnRemoved";
    EXPECT_TRUE(WatchedObject::seen.indexed) << "still indexed when OnRemoved starts";
    EXPECT_TRUE(WatchedObject::seen.named) << "the name is cleared after OnRemoved";
    EXPECT_FALSE(WatchedObject::seen.indexedAfter) << "the base OnRemoved takes it out of the index";
    ASSERT_TRUE(Run("gone = Objects.Watched"));
    // The fixture declares the global as false, which Global would give as "<other>", so "nil"
    // shows that the assignment ran and found no entry under the name.
    EXPECT_EQ(Global("gone"), "nil");
    EXPECT_EQ(map->CellByIndex(0).markers.count, 0u);
}

TEST_F(ObjectLifecycle, ChildrenDieFirstToLastAndTheirScriptValuesGoStale) {
    std::vector<int> log;
    TestObject* parent = Make(100, 100);
    for (int k = 1; k <= 3; ++k)
        parent->ChildList.Add(new ChildDouble(k, log));
    std::ostringstream dump;
    parent->DebugDump(dump);
    EXPECT_NE(dump.str().find("\tChildList.Count()=3\r\n"), std::string::npos);

    const uint32_t childTag = 200; // any class tag: only the handle word is checked here
    LuaPushEngineValue(state, childTag, parent->ChildList.Head());
    // The copy keeps the handle in its payload after the stack is reset, so the same handle can be
    // resolved before and after the deletion.
    const LuaValue held = state.ValueAt(-1);
    state.SetTopIndex(-1);
    EXPECT_NE(state.global->engineHandles.Resolve(held.payload), nullptr);
    map->DeleteObject(parent);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(state.global->engineHandles.Resolve(held.payload), nullptr)
        << "a stale child value resolves to nothing";
}

TEST_F(ObjectLifecycle, MapValuesGoStaleWhenTheMapIsDestroyed) {
    LuaPushEngineValue(state, 201, map.get());
    const LuaValue held = state.ValueAt(-1);
    state.SetTopIndex(-1);
    EXPECT_EQ(state.global->engineHandles.Resolve(held.payload), map.get());
    // The fixture's TearDown resets the map again, which does nothing on an empty pointer.
    map.reset();
    EXPECT_EQ(state.global->engineHandles.Resolve(held.payload), nullptr);
}

} // namespace
} // namespace objects_test
