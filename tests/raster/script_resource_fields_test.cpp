// Resource fields assigned from scripts: the resource name of the assigned value, and the use counts
// of the counted and uncounted forms on a real resource manager.
#include "raster/resource_managed.h"
#include "raster/script_resource_fields.h"
#include "script/script_test_support.h"
#include "support/resource_files.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class FieldResource : public CResourceManaged {
public:
    using CResourceManaged::CResourceManaged;
    bool Load(std::shared_ptr<stx::abstract_reader>) override { return false; }
    bool IsLoaded() override { return false; }
    void Unload() override {}
};

class ScriptResourceFields : public ::testing::Test {
protected:
    // The working folder, where the names' files are written.
    test::ScopedTempFolder folder;
    test::OpenedState opened;
    LuaState& state = opened.state;
    CResourceKindManager<FieldResource> manager{"Field", "twx"};
    ManagerResourceSource<FieldResource> source{manager};

    void SetUp() override {
        manager.SetDeferred(true);
        test::WriteResourceNames(
            "twx", {"art/units/knight", "art/units/archer"}); // the managers look names up in lower case
    }
    void TearDown() override { manager.DeleteAll(); }
    // The stack of a set handler: object, key, assigned value.
    void Assigning(LuaValue value) {
        state.SetTopIndex(0);
        state.PushNil();
        state.PushString("Texture");
        state.Push(value);
    }
    LuaValue Text(const char* text) { return LuaValue::String(state.global->NewStringFromText(text)); }
};

TEST_F(ScriptResourceFields, AssignedValuesNameResources) {
    struct Row {
        LuaValue value;
        const char* name;
    };
    const std::vector<Row> rows = {
        {Text("Art\\Units\\Knight.dds"), "art/units/Knight"},
        {Text("ART/units/./Knight"), "art/units/Knight"},
        {Text("Art/Other/../Units/Archer.twm"), "art/units/Archer"},
        {LuaValue::Number(5.0f), "5"},
        {LuaValue::Nil(), ""},
        {LuaValue::Table(0), ""},
    };
    for (const Row& row : rows) {
        Assigning(row.value);
        EXPECT_EQ(LuaAssignedResourceName(state), row.name);
    }
}

TEST_F(ScriptResourceFields, CountedFormsMoveOneUseFromTheOldResourceToTheNew) {
    FieldResource* field = nullptr;
    Assigning(Text("Art/Units/Knight.dds"));
    LuaAssignResource(state, source, field, ResourceUse::Counted);
    ASSERT_NE(field, nullptr);
    FieldResource* knight = field;
    EXPECT_EQ(knight->name, "art/units/knight");
    EXPECT_EQ(knight->useCount, 1u);
    // The same name again keeps exactly one use.
    LuaAssignResource(state, source, field, ResourceUse::Counted);
    EXPECT_EQ(field, knight);
    EXPECT_EQ(knight->useCount, 1u);

    Assigning(Text("Art/Units/Archer"));
    LuaAssignResource(state, source, field, ResourceUse::Counted);
    EXPECT_EQ(field->name, "art/units/archer");
    EXPECT_EQ(field->useCount, 1u);
    EXPECT_EQ(knight->useCount, 0u);

    // A name without a file leaves the field empty, and the previous resource has been counted down.
    FieldResource* archer = field;
    Assigning(Text("Art/Units/Missing"));
    LuaAssignResource(state, source, field, ResourceUse::Counted);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(archer->useCount, 0u);
}

TEST_F(ScriptResourceFields, UncountedFormsTouchNoCount) {
    FieldResource* counted = nullptr;
    Assigning(Text("Art/Units/Knight"));
    LuaAssignResource(state, source, counted, ResourceUse::Counted);

    FieldResource* field = counted; // a use counted elsewhere, as a template may hold
    Assigning(Text("Art/Units/Archer"));
    LuaAssignResource(state, source, field, ResourceUse::Uncounted);
    EXPECT_EQ(field->name, "art/units/archer");
    EXPECT_EQ(field->useCount, 0u);
    EXPECT_EQ(counted->useCount, 1u);
}

TEST_F(ScriptResourceFields, MeshesAndAnimationsWithoutSourceGiveNoResource) {
    GMesh* mesh = nullptr;
    GAnimation* animation = nullptr;
    Assigning(Text("Art/Units/Knight"));
    LuaAssignMesh(state, mesh);
    LuaAssignAnimationNoRef(state, animation);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(animation, nullptr);
}

} // namespace
