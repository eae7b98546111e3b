// Object custom properties: the per-object copy, reading and assigning declared names, the save lines,
// make_mo, and a round trip through the save lines.
#include "bindings/script_value_classes.h"
#include "core/script_fixture.h"
#include "core/script_world_double.h"
#include "objects/custom_properties.h"

#include "script/table.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

namespace {

// Test objects by ID, each with its custom-property holder, as map objects keep them.
std::map<uint32_t, CLuaObjectRef>& Objects() {
    // The map is built on first use and outlives a single test, so TearDown has to clear it: the
    // references in it come from that test's script state. Indexing an unknown ID adds an empty
    // reference.
    static std::map<uint32_t, CLuaObjectRef> objects;
    return objects;
}

// Get and set operations of a map-object class that has no bound members: every name falls back to
// the custom properties, as the map-object classes do for names they do not bind.
int ObjectGet(LuaState* state) {
    // Argument 1 is the object and argument 2 the name. Only a negative result means the name is
    // undeclared; a declared property without a value still succeeds and reads nil.
    if (LuaGetCustomProperty(Objects()[state->ToHandle(1)], *state) < 0)
        state->NoMemberError("CreatureObject", state->ToString(2));
    return 1;
}

int ObjectSet(LuaState* state) {
    if (!LuaSetCustomProperty(Objects()[state->ToHandle(1)], *state))
        state->NoMemberError("CreatureObject", state->ToString(2));
    return 0;
}

class CustomPropertiesTest : public test::EngineScriptFixture {
protected:
    void SetUp() override {
        EngineScriptFixture::SetUp();
        RegisterScriptValueClasses(state);
        world.emplace();
        world->RegisterGameClasses(state);
        for (uint32_t tag : {ScriptClassTags.creatureObject, ScriptClassTags.smObject}) {
            // Find gives a const type and its result is dereferenced unchecked, so
            // RegisterGameClasses must have run before this. The handlers are swapped in place,
            // which is why the const is cast away.
            auto& type = const_cast<LuaUserType&>(*state.global->UserTypes().Find(tag));
            type.get = &ObjectGet;
            type.set = &ObjectSet;
        }
        state.RegisterGlobalFunction("make_mo", &make_mo);
        // The globals the scripts use get a value up front. `hacked` starts false, so a true value
        // later can only mean that property text ran as code.
        for (const char* name : {"probe", "O", "hacked", "Template"})
            state.Globals().Set(Key(name), LuaValue::Boolean(false));
    }
    void TearDown() override {
        // The script references go first, while the state they were made from still exists. The
        // world follows, and the base fixture comes last, in the reverse order of SetUp.
        Objects().clear();
        templateProperties.Reset();
        world.reset();
        EngineScriptFixture::TearDown();
    }
    LuaValue Key(const char* name) { return LuaValue::String(state.global->NewStringFromText(name)); }

    // The template's table from script text, e.g. {"Target", Health = 100}.
    void DeclareTemplate(const std::string& table) {
        // A failed ASSERT leaves only this helper, not the test that called it. The reference
        // taken below holds the table itself, so a later change to the global Template does not
        // replace it.
        ASSERT_TRUE(Run("Template = " + table)) << LastError();
        templateProperties = state.global->MakeRef(state.Globals().Get(Key("Template")));
    }
    // A creature created from the template, also as the global `name`.
    LuaValue Create(uint32_t id, const char* name) {
        // The entry in the world double is what makes the ID a live object; a test deletes the
        // object by erasing it. The holder is then filled from the template, so DeclareTemplate
        // has to be called before Create.
        world->objects[id] = test::FakeKind::Creature;
        LuaCopyCustomProperties(Objects()[id], templateProperties);
        const LuaValue value{ScriptClassTags.creatureObject, id};
        state.Globals().Set(Key(name), value);
        return value;
    }
    // The template goes in beside the object's own properties because a line is written only for a
    // value that differs from the template's.
    std::string SaveLines(uint32_t id) {
        std::ostringstream out;
        WriteCustomPropertiesScript(Objects()[id], out, templateProperties);
        return out.str();
    }

    // Put in place once the engine globals exist.
    std::optional<test::ScriptWorldDouble> world;
    // Empty until DeclareTemplate sets it. Create copies from it and SaveLines compares against
    // it, so both have to see the same template within one test.
    CLuaObjectRef templateProperties;
};

TEST_F(CustomPropertiesTest, ObjectsGetTheDeclaredPropertiesOfTheirTemplate) {
    // A bare string declares a name without a default, so Target reads nil at first. A keyed entry
    // declares a name with one: Health starts at 100 and the script's subtraction leaves 75 in A's
    // copy.
    DeclareTemplate("{'Target', Health = 100}");
    Create(1, "A");
    EXPECT_TRUE(Evaluate("A.Target").IsNil());
    EXPECT_TRUE(LuaRawEqual(Evaluate("A.Health"), LuaValue::Number(100)));
    ASSERT_TRUE(Run("A.Target = 'Castle' A.Health = A.Health - 25")) << LastError();
    EXPECT_EQ(Text(Evaluate("A.Target")), "Castle");
    EXPECT_TRUE(LuaRawEqual(Evaluate("A.Health"), LuaValue::Number(75)));
    // A property assigned nil stays declared.
    ASSERT_TRUE(Run("A.Target = nil A.Target = 'Gate'")) << LastError();

    // Assigning does not declare a name. The write fails in ObjectSet and the read in ObjectGet,
    // both with the same message.
    EXPECT_FALSE(Run("A.Armor = 5"));
    EXPECT_TRUE(LastErrorIs("CreatureObject has no member named \"Armor\""));
    EXPECT_FALSE(Run("local x = A.Armor"));
    EXPECT_TRUE(LastErrorIs("CreatureObject has no member named \"Armor\""));
}

TEST_F(CustomPropertiesTest, TableDefaultsAreCopiedOneLevelDeepUnlessShared) {
    DeclareTemplate(
        "{Route = {1, 2, Inner = {}}, Shared = {__DoNotCopy = true}, Open = {__DoNotCopy = false}}");
    Create(1, "A");
    Create(2, "B");
    // The writes all go through A, and the checks below look for them through B and the template.
    // A value that shows up there proves a shared table, a missing one proves a copy.
    ASSERT_TRUE(Run("A.Route[1] = 10 A.Route.Inner.seen = 1 A.Shared.seen = 2 A.Open.seen = 3"))
        << LastError();
    EXPECT_TRUE(LuaRawEqual(Evaluate("B.Route[1]"), LuaValue::Number(1)));
    EXPECT_TRUE(LuaRawEqual(Evaluate("Template.Route[1]"), LuaValue::Number(1)));
    // The copy is shallow: a table inside a copied table is shared.
    EXPECT_TRUE(LuaRawEqual(Evaluate("B.Route.Inner.seen"), LuaValue::Number(1)));
    EXPECT_TRUE(LuaRawEqual(Evaluate("B.Shared.seen"), LuaValue::Number(2)));
    // A marker that is present but false counts as no marker, so A and B each have an Open table
    // of their own.
    EXPECT_TRUE(Evaluate("B.Open.seen").IsNil());
}

TEST_F(CustomPropertiesTest, WithoutATemplateTableObjectsHaveNoProperties) {
    // The holder starts out with a table, so the check below proves that copying from an empty
    // template reference clears old properties and does not merely leave an empty holder alone.
    Objects()[1] = state.global->MakeRef(LuaValue::Table(state.global->NewTable().index));
    LuaCopyCustomProperties(Objects()[1], CLuaObjectRef());
    EXPECT_TRUE(Objects()[1].IsEmpty());
    state.Globals().Set(Key("A"), LuaValue{ScriptClassTags.creatureObject, 1});
    EXPECT_FALSE(Run("local x = A.Anything"));
    EXPECT_TRUE(LastErrorIs("CreatureObject has no member named \"Anything\""));
}

TEST_F(CustomPropertiesTest, AReferenceToADeletedObjectReadsNilFromThenOn) {
    DeclareTemplate("{'Target'}");
    Create(1, "A");
    Create(7, "Victim");
    ASSERT_TRUE(Run("A.Target = Victim")) << LastError();
    EXPECT_EQ(Evaluate("A.Target").tag, ScriptClassTags.creatureObject);
    world->objects.erase(7);
    // This read happens while ID 7 is gone. The next one happens with the ID in use again and must
    // still give nil, so looking the ID up anew on each read would not be enough.
    EXPECT_TRUE(Evaluate("A.Target").IsNil());
    world->objects[7] = test::FakeKind::Creature; // a new object with the same ID is not the old one
    EXPECT_TRUE(Evaluate("A.Target").IsNil());
    // A property left empty, as a new object from the template has it, is not saved.
    EXPECT_EQ(SaveLines(1), "");
}

TEST_F(CustomPropertiesTest, DoNotCopyIsReadFromTheTopOfTheMainStack) {
    // Truth follows the script language: only nil and false are false, so a marker of 0 shares the
    // table just as true does.
    const struct {
        const char* table;
        bool shared;
    } cases[] = {{"{}", false},
                 {"{__DoNotCopy = true}", true},
                 {"{__DoNotCopy = 0}", true},
                 {"{__DoNotCopy = false}", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(std::string("probe = ") + c.table));
        const int height = state.FrameCount();
        // The function takes no argument and looks at the top of the main stack, so the table is
        // pushed first. It must leave the stack as it found it, hence the height of one more
        // afterwards; SetTopIndex then drops the table.
        state.Push(state.Globals().Get(Key("probe")));
        EXPECT_EQ(LuaTableHasDoNotCopy(), c.shared) << c.table;
        EXPECT_EQ(state.FrameCount(), height + 1);
        state.SetTopIndex(height);
    }
    // A value that is no table gives false and raises no error.
    state.PushNumber(1);
    EXPECT_FALSE(LuaTableHasDoNotCopy());
}

TEST_F(CustomPropertiesTest, SaveLinesHoldOnlyWhatDiffersFromTheTemplate) {
    DeclareTemplate("{'Target', 'Note', Health = 100, Name = 'Guard', Route = {1}, Alive = true}");
    Create(1, "A");
    // 66051 is 3 + 2 * 256 + 1 * 65536, so each byte of the ID is different and the saved
    // arguments 3,2,1,0 show the order, lowest byte first.
    Create(66051, "Victim");
    EXPECT_EQ(SaveLines(1), "");
    // Six properties are touched but three lines result. Note ends at nil, as the template has it,
    // while the new table in Route and the function in Name have no saved form and are left out.
    ASSERT_TRUE(Run("A.Health = 75 A.Target = Victim A.Note = 3 A.Note = nil A.Route = {2} A.Alive = false "
                    "A.Name = function() end"))
        << LastError();
    EXPECT_EQ(SaveLines(1), "O.Target=make_mo(\"ObjectClass.Creature\",3,2,1,0)\n"
                            "O.Health=75\n"
                            "O.Alive=false\n");
    // Health is back at the default, so its line disappears. Name is now nil where the template
    // has 'Guard', so that nil has to be written. The quotes, backslash and line ends in Note are
    // escaped, which keeps the string on one line.
    ASSERT_TRUE(Run("A.Health = 100 A.Name = nil A.Note = 'Say \"hi\"\\\\\\n\\r'")) << LastError();
    EXPECT_EQ(SaveLines(1), "O.Target=make_mo(\"ObjectClass.Creature\",3,2,1,0)\n"
                            "O.Note=\"Say \\\"hi\\\"\\\\\\n\\r\"\n"
                            "O.Name=nil\n"
                            "O.Alive=false\n");
}

TEST_F(CustomPropertiesTest, KeysThatAreNoPlainNamesCannotBecomeCode) {
    // The value of a numbered entry is the declared name and its number does not matter: [5] =
    // 'five' declares `five` although 4 is unused. The other names would break a dotted
    // assignment: one holds code, one is a reserved word and one starts with a digit.
    DeclareTemplate("{'x=1 hacked=true --', 'end', '2nd', [5] = 'five'}");
    Create(1, "A");
    ASSERT_TRUE(Run("A['x=1 hacked=true --'] = 1 A['end'] = 2 A['2nd'] = 3 A.five = 4")) << LastError();
    // The number key is planted in the raw table, past ObjectSet. It must come out as a script
    // comment, since an assignment to it could not name a declared property.
    LuaTable& table = *state.global->Table(Objects()[1].Value().payload);
    table.Set(LuaValue::Number(9), LuaValue::Number(1));
    // The number key sits in the array part, which comes first in table order.
    EXPECT_EQ(SaveLines(1), "--CustomProp Not String Key\n"
                            "O[\"x=1 hacked=true --\"]=1\n"
                            "O[\"end\"]=2\n"
                            "O[\"2nd\"]=3\n"
                            "O.five=4\n");
}

TEST_F(CustomPropertiesTest, SavedLinesRunBackIntoTheSameProperties) {
    DeclareTemplate("{'Target', 'Text', 'Empty', 'Ref', 'odd key', Health = 100, Speed = 2.5, Flag = true}");
    Create(1, "A");
    Create(66051, "Victim");
    // Text holds quotes, a backslash and line ends, followed by what would be an assignment to
    // `hacked` if a quote were left unescaped and ended the string early.
    ASSERT_TRUE(Run("A.Target = Victim A.Text = 'line1\\nline2\\r\\n\\\"q\\\" \\\\ \\\" hacked = true --' "
                    "A.Health = 12.25 A.Speed = -0.5 A.Flag = false A.Ref = pointer_make(1, 2, 3, 4) "
                    "A['odd key'] = 'v' A.Empty = 'x' A.Empty = nil"))
        << LastError();
    const std::string lines = SaveLines(1);

    Create(2, "B");
    // Saved lines assign through the global O, so O has to name the receiving object before they
    // run. B starts from the template's defaults, which covers whatever the lines leave out.
    state.Globals().Set(Key("O"), LuaValue{ScriptClassTags.creatureObject, 2});
    ASSERT_TRUE(Run(lines)) << lines << LastError();
    EXPECT_FALSE(Evaluate("hacked").IsTrue());
    // Comparing a second save with the first also checks the order of the lines and the text of
    // the key that is no plain name.
    EXPECT_EQ(SaveLines(2), lines);
    for (const char* name : {"Target", "Text", "Health", "Speed", "Flag", "Ref", "Empty"}) {
        const LuaValue a = Evaluate(std::string("A.") + name);
        const LuaValue b = Evaluate(std::string("B.") + name);
        EXPECT_TRUE(LuaRawEqual(a, b)) << name;
    }
    EXPECT_EQ(Text(Evaluate("B['odd key']")), "v");
}

TEST_F(CustomPropertiesTest, ValuesAreWrittenAsScriptText) {
    float components[3] = {1, 2, 3};
    // Numbers keep six significant digits, so 1234567 is rounded. Infinity becomes 1e39, which is
    // beyond the float range and reads back as infinity. A handle is split with its highest byte
    // first, 0x01020304 giving 1,2,3,4, but an object ID with its lowest first, 0x0a000100 giving
    // 0,1,0,10.
    const struct {
        LuaValue value;
        const char* text;
    } cases[] = {
        {LuaValue::Number(75), "75"},
        {LuaValue::Number(0.1f), "0.1"},
        {LuaValue::Number(1234567), "1.23457e+06"},
        {LuaValue::Number(-0.5f), "-0.5"},
        {LuaValue::Number(std::numeric_limits<float>::infinity()), "1e39"},
        {LuaValue::Number(-std::numeric_limits<float>::infinity()), "-1e39"},
        {LuaValue::Number(std::numeric_limits<float>::quiet_NaN()), "nil"},
        {LuaValue::Nil(), "nil"},
        {LuaValue::Boolean(true), "true"},
        {LuaValue::Boolean(false), "false"},
        {LuaValue::Handle(0x01020304), "pointer_make(1,2,3,4)"},
        {LuaValue{ScriptClassTags.lightObject, 0x0a000100}, "make_mo(\"ObjectClass.Light\",0,1,0,10)"},
        {LuaValue{ScriptClassTags.projectileObject, 5}, "make_mo(\"ObjectClass.Projectile\",5,0,0,0)"},
        {LuaValue::String(state.global->NewString("a\0b\x7f", 4)), "\"a\\000b\\127\""},
        {LuaValue::Table(state.global->NewTable().index), "nilTable"},
        {LuaValue{ScriptClassTags.customPropertyEmpty, 0}, "nilObjectCustomPropertyEmptyValue"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        state.Push(c.value);
        WriteScriptValue(out, state, -1);
        state.SetTopIndex(-2);
        EXPECT_EQ(out.str(), c.text);
    }
    std::ostringstream out;
    // The payload has no room for three floats, so it carries the handle that interning the array
    // returns.
    state.Push({ScriptClassTags.point3D, state.global->engineHandles.Intern(components)});
    WriteScriptValue(out, state, -1);
    EXPECT_EQ(out.str(), "nilPoint3D");
}

TEST_F(CustomPropertiesTest, MakeMoBuildsMapObjectValues) {
    // The ID is b0 + b1 * 256 + b2 * 65536 + b3 * 16777216, so 3, 2, 1, 0 gives 66051. Fractions
    // are cut off, 2.9 counting as 2, and 256 with 1 gives 256 + 256 = 512.
    const struct {
        const char* call;
        uint32_t tag;
        uint32_t id;
    } cases[] = {
        {"make_mo('ObjectClass.StaticModel', 1, 0, 0, 0)", ScriptClassTags.smObject, 1},
        {"make_mo('ObjectClass.BareInteractive', 0, 1, 0, 0)", ScriptClassTags.biObject, 256},
        {"make_mo('ObjectClass.Building', 0, 0, 1, 0)", ScriptClassTags.buildingObject, 65536},
        {"make_mo('ObjectClass.Creature', 3, 2, 1, 0)", ScriptClassTags.creatureObject, 66051},
        {"make_mo('ObjectClass.Light', 0, 0, 0, 1)", ScriptClassTags.lightObject, 16777216},
        {"make_mo('ObjectClass.Marker', 255, 255, 255, 255)", ScriptClassTags.markerObject, 0xffffffffu},
        {"make_mo('ObjectClass.ParticleEffect', 2.9, 0, 0, 0)", ScriptClassTags.particleEffectObject, 2},
        // Not masked: 256 as the lowest byte carries into the second.
        {"make_mo('ObjectClass.Projectile', 256, 1, 0, 0)", ScriptClassTags.projectileObject, 512},
    };
    for (const auto& c : cases) {
        const LuaValue value = Evaluate(c.call);
        EXPECT_EQ(value.tag, c.tag) << c.call << ": " << LastError();
        EXPECT_EQ(value.payload, c.id) << c.call;
    }
    // An unknown class gives nil without an error. The script type's own name, CreatureObject, is
    // not accepted in place of the ObjectClass form.
    EXPECT_TRUE(Evaluate("make_mo('ObjectClass.Tree', 1, 0, 0, 0)").IsNil());
    EXPECT_TRUE(Evaluate("make_mo('CreatureObject', 1, 0, 0, 0)").IsNil());

    // The string '2' is refused and not converted to a number. A nil that is passed explicitly
    // counts as an argument, so it is reported by its type and not as a missing one.
    const struct {
        const char* call;
        const char* message;
    } errors[] = {
        {"make_mo('ObjectClass.Creature', 1, 2, 3)", "Incorrect number of paramters wanted 5 got 4"},
        {"make_mo(5, 1, 2, 3, 4)", "Paramter 1 incorrect type wanted String got Number"},
        {"make_mo('ObjectClass.Creature', 1, '2', 3, 4)",
         "Paramter 3 incorrect type wanted Number got String"},
        {"make_mo('ObjectClass.Creature', 1, 2, 3, nil)", "Paramter 5 incorrect type wanted Number got Nil"},
    };
    for (const auto& e : errors) {
        EXPECT_TRUE(Failed(Evaluate(e.call))) << e.call;
        EXPECT_TRUE(LastErrorIs(e.message)) << e.call;
    }
}

} // namespace
