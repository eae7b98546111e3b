// The value classes: registration order, points and colours that write through to engine storage,
// locations, the Dummy null object, opaque handles, and the errors of unknown members and gone
// storage.
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "core/script_base_fixture.h"

namespace {

// Runs small scripts against value objects whose storage is the fixture's own arrays and location,
// then checks that storage from C++. SetUp publishes each value as a script global, so a script's
// write to p3.x shows up in point3[0]. Values reach their storage through engine handles, and
// revoking a handle makes later access raise while the script global itself remains. Expected
// failures are run through ExpectError with the text they must report.
class ScriptValueClasses : public test::ScriptBaseFixture {
protected:
    // All components differ, so a read or write that hits the wrong one changes a checked number.
    float point2[2] = {1.0f, 2.0f};
    float point3[3] = {3.0f, 4.0f, 5.0f};
    float point4[4] = {6.0f, 7.0f, 8.0f, 9.0f};
    GMapLocation place{100.0f, 200.0f, 1};

    void SetUp() override {
        // Has to come first, as the pushes below work on the state that the base fixture provides.
        ScriptBaseFixture::SetUp();
        LuaPushPoint2D(state, point2);
        SetGlobalFromTop("p2");
        LuaPushPoint3D(state, point3);
        SetGlobalFromTop("p3");
        LuaPushPoint4D(state, point4);
        SetGlobalFromTop("p4");
        LuaPushLocation(state, &place);
        SetGlobalFromTop("place");
        LuaPushDummy(state);
        SetGlobalFromTop("dummy");
        LuaPushCustomPropertyEmptyValue(state);
        SetGlobalFromTop("empty");
    }
};

// The tags must be consecutive in exactly this order, so a class registered in between or moved
// breaks the test even if its name is right.
TEST_F(ScriptValueClasses, RegisteredInOrderUnderTheirNames) {
    const ScriptClassTagTable& t = ScriptClassTags;
    const uint32_t tags[] = {
        t.dummy,   t.customPropertyEmpty, t.point2D,    t.point3D, t.point4D, t.location, t.mesh,
        t.texture, t.animation,           t.soundEffect};
    const char* names[] = {"Dummy",     "ObjectCustomPropertyEmptyValue",
                           "Point2D",   "Point3D",
                           "Point4D",   "Location",
                           "Mesh",      "Texture",
                           "Animation", "SoundEffect"};
    for (size_t n = 0; n < std::size(tags); ++n) {
        // With the first tag at T, Location, at position 5, must be T + 5.
        EXPECT_EQ(tags[n], tags[0] + n);
        EXPECT_STREQ(state.TypeName(tags[n]), names[n]);
    }
}

// The colour keys are other names for the same components: Red is x, Green is y and Blue is z.
TEST_F(ScriptValueClasses, PointsReadAndWriteTheEngineStorage) {
    ASSERT_TRUE(Run(R"(
        DeclareGlobal('read', p3.x + p3.y * 10 + p3.z * 100)
        DeclareGlobal('red', p3.Red + p3.Green * 10 + p3.Blue * 100)
        p2.x = 11 p2.y = 'text'
        p3.Red = 31 p3.z = 33
        p4.Green = 42
    )"));
    // Weights of 1, 10 and 100 keep the components apart: 3 + 4 * 10 + 5 * 100 = 543, and a swap
    // would give another sum.
    EXPECT_EQ(Number("read"), 543.0f);
    EXPECT_EQ(Number("red"), 543.0f);
    EXPECT_EQ(point2[0], 11.0f);
    EXPECT_EQ(point2[1], 0.0f); // a non-number stores 0
    EXPECT_EQ(point3[0], 31.0f);
    EXPECT_EQ(point3[2], 33.0f);
    EXPECT_EQ(point4[1], 42.0f);
    EXPECT_EQ(point4[3], 9.0f); // the fourth component has no key
}

// Position is a live view when read but copies when assigned. Level is a whole number in the
// engine, so script numbers are converted on the way in.
TEST_F(ScriptValueClasses, LocationsGiveTheirPositionAndLevel) {
    ASSERT_TRUE(Run(R"(
        local position = place.Position
        DeclareGlobal('x', position.x)
        DeclareGlobal('level', place.Level)
        position.y = 250
    )"));
    EXPECT_EQ(Number("x"), 100.0f);
    EXPECT_EQ(Number("level"), 1.0f);
    EXPECT_EQ(place.y, 250.0f); // the position refers to the location itself

    // A table is accepted as well as a point value, and 2.9 is cut to 2.
    ASSERT_TRUE(Run("place.Position = {7, 8} place.Level = 2.9"));
    EXPECT_EQ(place.x, 7.0f);
    EXPECT_EQ(place.y, 8.0f);
    EXPECT_EQ(place.walkLevel, 2);
    // Cutting goes towards zero: -1.5 becomes -1, where rounding down would give -2.
    ASSERT_TRUE(Run("place.Position = p2 place.Level = -1.5"));
    EXPECT_EQ(place.x, point2[0]);
    EXPECT_EQ(place.walkLevel, -1);
    // Values of the wrong type don't raise; they store zeros over the old position and level.
    ASSERT_TRUE(Run("place.Position = 'nowhere' place.Level = 'high'"));
    EXPECT_EQ(place.x, 0.0f);
    EXPECT_EQ(place.y, 0.0f);
    EXPECT_EQ(place.walkLevel, 0);
    // A number too large for the level stops at the highest 32-bit value instead of overflowing.
    ASSERT_TRUE(Run("place.Level = 1e30"));
    EXPECT_EQ(place.walkLevel, 2147483647);
}

// Keys that aren't strings are turned into text for the message: 1 shows as "1" and a table as an
// empty name. The empty property value differs, as indexing it fails whatever the key is.
TEST_F(ScriptValueClasses, UnknownMembersRaiseTheNoMemberError) {
    const struct {
        const char* script;
        const char* error;
    } rows[] = {
        {"local v = p2.z", "Point2d has no member named \"z\""},
        {"p2.Red = 1", "Point2d has no member named \"Red\""},
        {"local v = p3.w", "Point3d has no member named \"w\""},
        {"local v = p4.w", "Point3d has no member named \"w\""},
        {"local v = p3[1]", "Point3d has no member named \"1\""},
        {"local v = p3[{}]", "Point3d has no member named \"\""},
        {"local v = place.x", "Location has no member named \"x\""},
        {"place.Walk = 1", "Location has no member named \"Walk\""},
        {"local v = empty.anything", "Can not index type ObjectCustomPropertyEmptyValue"},
    };
    for (const auto& row : rows)
        ExpectError(row.script, row.error);
}

// Scripts can go on using a missing object: indexing, assigning, calling and method calls all
// succeed. The assigned 5 is not what a later read of dummy.Field gives; that is a Dummy again.
TEST_F(ScriptValueClasses, DummyAnswersEverythingWithADummy) {
    ASSERT_TRUE(Run(R"(
        local d = dummy.Anything.More
        d.Field = 5
        local called = dummy(1, 2):Method()
        DeclareGlobal('result', called)
        DeclareGlobal('member', dummy.Field)
    )")) << LastError();
    EXPECT_EQ(Global("result").tag, ScriptClassTags.dummy);
    EXPECT_EQ(Global("member").tag, ScriptClassTags.dummy);
}

TEST_F(ScriptValueClasses, HandlesCannotBeIndexed) {
    // Serves only as an address, since a handle's target is never read here.
    int mesh = 0;
    LuaPushEngineValue(state, ScriptClassTags.mesh, &mesh);
    SetGlobalFromTop("mesh");
    ExpectError("local v = mesh.Name", "Can not index type Mesh");
    // Handed back to a binding, it gives the resource again.
    state.GetGlobal("mesh");
    // The pointer comes back only under the tag it was pushed with; asking for a texture gives
    // nullptr.
    EXPECT_EQ(LuaToEngineValue(state, -1, ScriptClassTags.mesh), &mesh);
    EXPECT_EQ(LuaToEngineValue(state, -1, ScriptClassTags.texture), nullptr);
    // Removes the mesh that GetGlobal left on the stack.
    state.SetTopIndex(0);
}

TEST_F(ScriptValueClasses, GoneStorageRaisesInsteadOfReading) {
    // The arrays themselves stay alive; only their handles are withdrawn, so the last check can
    // still look at point3 and see that the refused write didn't reach it.
    state.global->engineHandles.Revoke(point3);
    state.global->engineHandles.Revoke(&place);
    ExpectError("local v = p3.x", "Point3d refers to storage that no longer exists");
    ExpectError("p3.x = 1", "Point3d refers to storage that no longer exists");
    ExpectError("local v = place.Level", "Location refers to storage that no longer exists");
    EXPECT_EQ(point3[0], 3.0f);
}

} // namespace
