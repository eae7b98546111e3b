// The shared template members, object properties, global tables, SfxList and the global functions.
#include "map_object_script_fixture.h"

#include "audio/sound_effect_manager.h"
#include "objects/creation_switch.h"
#include <filesystem>
#include <fstream>

namespace objects_test {
namespace {

using ::testing::HasSubstr;
using Members = MapObjectScript;

// Runs short Lua snippets against a template and its map objects, then checks what scripts read
// back and what the engine side holds. SetUp places one object at (100, 200) and binds it as the
// script global a, with its template as t; tests on plain Members bind their own. Eval yields a
// value as text, Run tells whether a snippet succeeded and Error gives the message of a failing
// one, so expectations mostly compare strings. Script globals and engine state carry over between
// snippets of one test, so the order of statements matters.
class MembersWithObject : public Members {
protected:
    void SetUp() override {
        Members::SetUp();
        object = Make(100, 200);
        Bind("a", *object);
        BindTemplate("t", *templ);
    }
    // Borrowed: the fixture never deletes it, and tests that end an object's life go through
    // map->DeleteObject.
    TestObject* object = nullptr;
};

TEST_F(MembersWithObject, TemplateMembersReadTheSameThroughTheTemplateAndItsObjects) {
    struct Case {
        const char* member;
        const char* value;
    };
    const Case cases[] = {
        {"Name", "Test-Thing"},
        {"TemplateName", "Test-Thing"},
        {"SubType", "1"},
        {"RenderProfile", "0"},
        {"SearchCircleHackName", ""},
        {"MaxDrawDistance", "1e+06"},
        {"OnAssociateDestruction", "nil"},
    };
    // Each member is read once through t and once through a, so a template value that failed to
    // reach its objects would show up in the second check.
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(std::string("t.") + c.member), c.value) << c.member;
        EXPECT_EQ(Eval(std::string("a.") + c.member), c.value) << c.member;
    }
    EXPECT_EQ(Eval("t.HasReflection"), "true");
    EXPECT_EQ(Eval("a.DoNotShowInEditor"), "false");
}

TEST_F(MembersWithObject, TemplateAssignmentsConvertWithoutRaising) {
    struct Case {
        const char* assignment;
        const char* read;
        const char* expected;
    };
    // Numbers lose their fraction toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding down
    // would give -3. 1e30 stops at the largest 32-bit signed integer, shown with six digits as
    // 2.14748e+09. Numeric members take 0 from a string or table. Booleans follow Lua truth, so 0
    // counts as true and only nil and false are false.
    const Case cases[] = {
        {"t.SubType = '3'", "t.SubType", "0"},
        {"t.SubType = 2.9", "t.SubType", "2"},
        {"t.SubType = -2.9", "t.SubType", "-2"},
        {"t.SubType = 1e30", "t.SubType", "2.14748e+09"},
        {"t.RenderProfile = 2", "t.RenderProfile", "2"},
        {"t.RenderProfile = {}", "t.RenderProfile", "0"},
        {"t.MaxDrawDistance = 50.5", "t.MaxDrawDistance", "50.5"},
        {"t.MaxDrawDistance = 'far'", "t.MaxDrawDistance", "0"},
        {"t.SearchCircleHackName = 12", "t.SearchCircleHackName", "12"},
        {"t.SearchCircleHackName = {}", "t.SearchCircleHackName", ""},
        {"t.SearchCircleHackName = 'big tree'", "t.SearchCircleHackName", "big tree"},
        {"t.DoNotShowInEditor = 0", "t.DoNotShowInEditor", "true"},
        {"t.DoNotShowInEditor = nil", "t.DoNotShowInEditor", "false"},
        {"t.HasReflection = false", "t.HasReflection", "false"},
        {"t.HasReflection = 'x'", "t.HasReflection", "true"},
        {"t.OnAssociateDestruction = 'handler'", "t.OnAssociateDestruction", "handler"},
        {"t.OnAssociateDestruction = nil", "t.OnAssociateDestruction", "nil"},
    };
    // The rows run in order on one template. RenderProfile is 2 before the table is assigned, so
    // reading 0 afterwards proves that a bad value overwrites the old one instead of being
    // ignored.
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(c.assignment)) << c.assignment;
        EXPECT_EQ(Eval(c.read), c.expected) << c.assignment;
    }
    // Scripts cannot read this member back, so the check below looks at the C++ field. It comes
    // after another object has been made, so the table must still be held at that point.
    ASSERT_TRUE(Run("t.CustomProperties = {Note = 4}"));
    Make(10, 10);
    EXPECT_FALSE(templ->CustomProperties.IsEmpty());
}

TEST_F(MembersWithObject, ReadOnlyAndWriteOnlyMembersRaiseNamingClassAndMember) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The class in the message is the one the member was reached through: CustomProperties reports
    // SMObjectTemplate for t and SMObject for a. Methods such as SetOrientation are protected from
    // assignment in the same way as values.
    const Case cases[] = {
        {"t.Name = 'x'", "SMObjectTemplate member \"Name\" is read only"},
        {"t.Sfx = {}", "SMObjectTemplate member \"Sfx\" is read only"},
        {"t.IsLight = true", "SMObjectTemplate member \"IsLight\" is read only"},
        {"t.AtLeastBareInteractive = true",
         "SMObjectTemplate member \"AtLeastBareInteractive\" is read only"},
        {"t.TemplateName = 'x'", "SMObjectTemplate member \"TemplateName\" is read only"},
        {"r1 = t.CustomProperties", "SMObjectTemplate member \"CustomProperties\" is write only"},
        {"r1 = a.CustomProperties", "SMObject member \"CustomProperties\" is write only"},
        {"a.ID = 4", "SMObject member \"ID\" is read only"},
        {"a.Location = {}", "SMObject member \"Location\" is read only"},
        {"a.PosX = 1", "SMObject member \"PosX\" is read only"},
        {"a.PosY = 1", "SMObject member \"PosY\" is read only"},
        {"a.Elevation = 1", "SMObject member \"Elevation\" is read only"},
        {"a.Map = nil", "SMObject member \"Map\" is read only"},
        {"a.WalkLevel = 1", "SMObject member \"WalkLevel\" is read only"},
        {"a.SetOrientation = 1", "SMObject member \"SetOrientation\" is read only"},
        // Template members are not written through an object: the key is a custom property there.
        {"a.Name = 'x'", "SMObject has no member named \"Name\""},
    };
    for (const Case& c : cases)
        EXPECT_THAT(Error(c.text), HasSubstr(c.error)) << c.text;
}

TEST_F(Members, KindTestsFollowTheTemplateKind) {
    using enum GObjectKind;
    struct Case {
        GObjectKind kind;
        const char* trueMembers;
    };
    // Kinds overlap: a Battalion also answers as a creature, and BI, Building, Creature and
    // Battalion all count as at least bare interactive. A static model, light, projectile, effect
    // or marker does not.
    const Case cases[] = {
        {Plain, ""},
        {UnitObject, "IsStaticModel"},
        {BI, "IsBareInteractive AtLeastBareInteractive"},
        {Building, "IsBuilding AtLeastBareInteractive"},
        {Creature, "IsCreature AtLeastBareInteractive"},
        {Battalion, "IsCreature IsBattalion AtLeastBareInteractive"},
        {Light, "IsLight"},
        {Projectile, "IsProjectile"},
        {ParticleEffect, "IsParticleEffect"},
        {Marker, "IsMarker"},
    };
    // The order here is the order in which names are joined below, so trueMembers has to list its
    // names in the same sequence.
    const char* const all[] = {"IsStaticModel", "IsBareInteractive",     "IsBuilding",       "IsCreature",
                               "IsLight",       "IsProjectile",          "IsParticleEffect", "IsMarker",
                               "IsBattalion",   "AtLeastBareInteractive"};
    for (const Case& c : cases) {
        // The template lives for one round only, so t is bound again at the start of each round
        // before anything reads it.
        TestTemplate kindTemplate("kind", c.kind);
        BindTemplate("t", kindTemplate);
        std::string found;
        for (const char* member : all)
            if (Eval(std::string("t.") + member) == "true")
                found += found.empty() ? member : std::string(" ") + member;
        // Comparing the whole joined string also catches a member that is true when it should be
        // false, not only a missing one.
        EXPECT_EQ(found, c.trueMembers) << static_cast<int>(c.kind);
    }
}

TEST_F(MembersWithObject, ObjectPropertiesReadTheObject) {
    object->Hover = 7.5f;
    object->Elevation = 3.0f;
    // Joining the values in Lua needs each of them to be a string or number, so a nil property
    // would fail here as well.
    EXPECT_EQ(Eval("a.PosX .. ',' .. a.PosY .. ',' .. a.Elevation .. ',' .. a.Hover .. ',' .. a.WalkLevel"),
              "100,200,3,7.5,0");
    EXPECT_EQ(Eval("a.ID"), "<Handle>");
    // Lua's == never converts between types, so a script cannot compare this ID with a plain
    // number.
    EXPECT_EQ(Eval("a.ID == " + std::to_string(object->ID)), "false") << "a Handle is no number";
    EXPECT_EQ(Eval("a.Map"), "<Map>");
    EXPECT_EQ(Eval("a.ScriptName"), "nil");
    EXPECT_EQ(Eval("a.Player"), "nil") << "not a BI";
    EXPECT_EQ(Eval("a.Associate"), "nil");
    EXPECT_EQ(Eval("a.NoSave"), "false");
}

TEST_F(Members, LocationIsANewPlainTableEachTime) {
    // The last argument is the map level, which comes back both as l[3] and as l.Level.
    TestObject* high = Make(100, 200, 0, 1);
    Bind("a", *high);
    // Writing l.x changes only the table the script holds. The second read of a.Location builds
    // another one, so r1 is 100 and not 5.
    ASSERT_TRUE(
        Run("local l = a.Location\nresult = l[1] .. ',' .. l[2] .. ',' .. l[3] .. ';' .. l.x .. ',' .. "
            "l.y .. ',' .. l.Level\nl.x = 5\nr1 = a.Location.x"));
    EXPECT_EQ(Global("result"), "100,200,1;100,200,1");
    EXPECT_EQ(Global("r1"), "100");
}

TEST_F(MembersWithObject, ObjectAssignmentsConvert) {
    struct Case {
        const char* assignment;
        const char* read;
        const char* expected;
    };
    // Rows build on each other: Hover is 12 before 'high' turns it into 0, and ScriptName is Gate
    // before the number 5 clears it to nil. A number is therefore not turned into text here,
    // unlike SearchCircleHackName on the template.
    const Case cases[] = {
        {"a.Hover = 12", "a.Hover", "12"},
        {"a.Hover = 'high'", "a.Hover", "0"},
        {"a.NoSave = 1", "a.NoSave", "true"},
        {"a.NoSave = false", "a.NoSave", "false"},
        {"a.ScriptName = 'Gate'", "a.ScriptName", "Gate"},
        {"a.ScriptName = 5", "a.ScriptName", "nil"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(c.assignment)) << c.assignment;
        EXPECT_EQ(Eval(c.read), c.expected) << c.assignment;
    }
}

TEST_F(MembersWithObject, ScriptNamesAreIgnoredWhileAMapCopyAsksSo) {
    SetIgnoreScriptNames(true);
    const bool ran = Run("a.ScriptName = 'Gate'");
    // The switch goes back before the assertion, because a failing ASSERT leaves the test at once
    // and would skip the reset.
    SetIgnoreScriptNames(false);
    ASSERT_TRUE(ran);
    EXPECT_EQ(Eval("a.ScriptName"), "nil");
}

TEST_F(MembersWithObject, AssociateStoresOnlyLiveObjects) {
    TestObject* other = Make(300, 300);
    Bind("b", *other);
    ASSERT_TRUE(Run("a.Associate = b"));
    // The link is kept as an ID, not a pointer. Reading a.Associate has to find the object again,
    // which is why it turns to nil once that object is deleted.
    EXPECT_EQ(object->AssociateID, other->ID);
    EXPECT_EQ(Eval("a.Associate.PosX"), "300");
    // The link to b is still set here, so the 0 below shows that an unusable value clears the link
    // rather than leaving it alone.
    ASSERT_TRUE(Run("a.Associate = 17"));
    EXPECT_EQ(object->AssociateID, 0u) << "a number is neither an object nor a Handle";
    ASSERT_TRUE(Run("a.Associate = b.ID"));
    EXPECT_EQ(object->AssociateID, other->ID) << "a Handle carries the ID";
    map->DeleteObject(other);
    EXPECT_EQ(Eval("a.Associate"), "nil");
    ASSERT_TRUE(Run("a.Associate = b"));
    EXPECT_EQ(object->AssociateID, 0u) << "a gone object stores 0";
}

TEST_F(Members, PlayerOfABIIsItsPlayerAndOfOtherObjectsNil) {
    // This template lives on the test's stack while the map belongs to the fixture, so the object
    // made from it is deleted at the end, before the template goes out of scope.
    KindTemplate biTemplate("bi", GObjectKind::BI, GObjectKind::BI);
    GMapObjectBase* bi = map->NewObject(state, &biTemplate, 77, {50, 50, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0);
    Bind("a", *bi);
    ASSERT_TRUE(Run("r1 = a.Player"));
    // The value is fetched from the globals and pushed so that it can be converted to an engine
    // pointer; text from Eval could not prove that it is this very player.
    const LuaValue value = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("r1")));
    state.Push(value);
    EXPECT_EQ(LuaToEngineValue(state, -1, ScriptClassTags.player), recording.Player(0));
    // Drops the value pushed above, leaving the Lua stack as it was.
    state.SetTopIndex(-2);
    EXPECT_TRUE(Run("a.Player = 'three'")) << "a wrong type gives player 0, no error";
    map->DeleteObject(bi);
}

TEST_F(Members, FixedTablesHoldTheirValuesAndRefuseChanges) {
    // The three profiles are 0, 1 and 2; joined as text they read 012.
    EXPECT_EQ(Eval("RenderProfile.Normal .. RenderProfile.Vegetation .. RenderProfile.NormalMapped"), "012");
    struct Case {
        const char* key;
        uint32_t bits;
    };
    // Each class is a single bit, held as a Handle instead of a number. The loop therefore
    // compares the raw tag and payload, since a Handle's text does not show its bits.
    const Case classes[] = {{"StaticModel", 0x1},  {"ParticleEffect", 0x2}, {"Projectile", 0x4},
                            {"Light", 0x8},        {"Marker", 0x10},        {"BareInteractive", 0x100},
                            {"Building", 0x10000}, {"Creature", 0x20000},   {"Dead", 0x80000000u}};
    for (const Case& c : classes) {
        ASSERT_TRUE(Run(std::string("r1 = ObjectClass.") + c.key));
        const LuaValue value = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("r1")));
        EXPECT_EQ(value.tag, LuaTagHandle) << c.key;
        EXPECT_EQ(value.payload, c.bits) << c.key;
    }
    // Both an existing key and a new one are refused, so scripts can neither change nor extend
    // these tables.
    EXPECT_THAT(Error("ObjectClass.Light = 1"), HasSubstr("Can not index read-only type Table"));
    EXPECT_THAT(Error("RenderProfile.Extra = 1"), HasSubstr("Can not index read-only type Table"));
    // An unknown key raises instead of giving nil, so a misspelt name fails where it is used.
    EXPECT_THAT(Error("r1 = ObjectClass.Tree"),
                HasSubstr("non-existant member in table with strick members"));
    EXPECT_THAT(Error("r1 = RenderProfile.Glass"),
                HasSubstr("non-existant member in table with strick members"));
}

TEST_F(MembersWithObject, LAbyIDBuildsTheIDWithoutLookingItUp) {
    // The first number is the lowest byte: 1 | 2 << 8 | 3 << 16 | 4 << 24 is 0x04030201. No object
    // with that ID was made here, yet it is stored.
    ASSERT_TRUE(Run("LAbyID(a, 1, 2, 3, 4)"));
    EXPECT_EQ(object->AssociateID, 0x04030201u);
    ASSERT_TRUE(Run("LAbyID(a, 2.9, 0, 0, 0)"));
    EXPECT_EQ(object->AssociateID, 2u);
    // 256 and 1 << 8 are the same bit, so OR leaves 256 where adding would give 512.
    ASSERT_TRUE(Run("LAbyID(a, 256, 1, 0, 0)"));
    EXPECT_EQ(object->AssociateID, 256u) << "bytes are neither masked nor added: 256 OR (1 << 8)";
    // 511 << 24 is 0x1ff000000, and its low 32 bits are 0xff000000.
    ASSERT_TRUE(Run("LAbyID(a, 0, 0, 0, 511)"));
    EXPECT_EQ(object->AssociateID, 0xff000000u) << "bits shifted past 32 are lost";
}

TEST_F(MembersWithObject, GlobalFunctionsRefuseBadArguments) {
    // Binding before deleting leaves b as a script value of the right type whose object is gone,
    // which gives a different error from passing a number.
    TestObject* gone = Make(10, 10);
    Bind("b", *gone);
    map->DeleteObject(gone);
    struct Case {
        const char* text;
        const char* error;
    };
    // These are plain functions, so a itself is parameter 1 and the string '2' is reported as
    // parameter 3. Numeric strings are not converted. The spelling of the messages is part of what
    // is compared.
    const Case cases[] = {
        {"LAbyID(a, 1, 2, 3)", "Incorrect number of paramters wanted 5 got 4"},
        {"LAbyID(a, 1, 2, 3, 4, 5)", "Incorrect number of paramters wanted 5 got 6"},
        {"LAbyID(a, 1, '2', 3, 4)", "Paramter 3 incorrect type wanted Number got String"},
        {"LAbyID(a, 1, 2, 3, nil)", "Paramter 5 incorrect type wanted Number got Nil"},
        {"LAbyID(5, 1, 2, 3, 4)", "Paramter 1 incorrect type wanted MapObjectBase got Number"},
        {"LAbyID(b, 1, 2, 3, 4)", "Map Object Invalid"},
        {"r1 = ValidMapObject()", "Incorrect number of paramters wanted 1 got 0"},
        {"r1 = ValidMapObject(a, a)", "Incorrect number of paramters wanted 1 got 2"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(Error(c.text), HasSubstr(c.error)) << c.text;
    EXPECT_EQ(Eval("ValidMapObject(a)"), "true");
    EXPECT_EQ(Eval("ValidMapObject(b)"), "false");
    EXPECT_EQ(Eval("ValidMapObject(nil)"), "false");
    // A Handle is answered with false even though it came from a live object; the check accepts
    // any single value without raising.
    EXPECT_EQ(Eval("ValidMapObject(a.ID)"), "false");
}

TEST_F(MembersWithObject, SfxListStoresSoundsByNumberAndDiesWithItsTemplate) {
    std::filesystem::create_directories("sound");
    std::ofstream("sound/Boom.wav") << "RIFF";
    // The key 2.7 is cut to 2, so it lands on the slot already filled, and the missing file leaves
    // no entry for 3. One entry remains. The name also works without its extension.
    ASSERT_TRUE(
        Run("t.Sfx[2] = 'Sound/Boom.wav'\nt.Sfx[3] = 'Sound/Missing.wav'\nt.Sfx[2.7] = 'Sound/Boom'"));
    ASSERT_EQ(templ->SoundEffects.size(), 1u) << "an effect the manager cannot make leaves the list";
    GSoundEffect* boom = templ->SoundEffects.at(2);
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(Eval("a.Sfx[2]"), "<SoundEffect>");
    EXPECT_EQ(Eval("t.Sfx[3]"), "nil");
    EXPECT_EQ(Eval("t.Sfx.x"), "nil");
    // Keeping the list in a global lets the script hold it longer than the template it belongs to.
    ASSERT_TRUE(Run("list = t.Sfx"));
    // The map goes first, since its objects were made from the template released next.
    map.reset();
    templ.reset();
    EXPECT_THAT(Error("r1 = list[2]"), HasSubstr("Attempt to access SfxList that no longer exists"));
    EXPECT_THAT(Error("list[2] = 'Sound/Boom'"),
                HasSubstr("Attempt to access SfxList that no longer exists"));
}

TEST_F(MembersWithObject, MembersOfAGoneObjectRaise) {
    Bind("b", *Make(1, 1));
    ASSERT_TRUE(Run("b.Hover = 1"));
    // Make's result was not kept, so the object is found by ID. This relies on b getting the ID
    // right after a's; creating another object in between would break it.
    TestObject* gone = static_cast<TestObject*>(index.Find(object->ID + 1));
    ASSERT_NE(gone, nullptr);
    map->DeleteObject(gone);
    // Reading and writing are both tried, as the same binding worked before the deletion.
    EXPECT_THAT(Error("r1 = b.Hover"), HasSubstr("Attempt to access SMObject that no longer exists"));
    EXPECT_THAT(Error("b.Hover = 1"), HasSubstr("Attempt to access SMObject that no longer exists"));
}

} // namespace
} // namespace objects_test
