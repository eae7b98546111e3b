// The binding mechanism: member tables, inheritance and overrides, and the get and set handlers of
// map-object and template classes.
#include "objects_test_support.h"

#include "script/global_state.h"
#include "script/string.h"

#include <iterator>
#include <string>
#include <vector>

namespace objects_test {
namespace {

using ClassBinding = ObjectsTest;

// Ignores the object and the names it is given and pushes its own number. The tests tell members
// apart by the address of the binding.
struct Named : CLuaBind_Value<int> {
    explicit Named(float value) : value(value) {}
    void GetValue(LuaState& state, int&, const char*, const char*) override { state.PushNumber(value); }
    float value;
};

// The derived table inherits first and adds its own row afterwards. Adding "Beta" again replaces
// the inherited row, so the size stays 2 and not 3, while the base table still finds its own
// binding.
TEST(PropertyManager, InheritsInOrderAndLetsAClassOverride) {
    Named baseA(1), baseB(2), derivedB(3);
    LuaInterfacePropertyManager<int> base, derived;
    const LuaClassEntry baseRows[] = {{"Alpha", &baseA}, {"Beta", &baseB}};
    base.Add(baseRows);
    derived.InheritBindings(base);
    derived.Add({"Beta", &derivedB});
    EXPECT_EQ(derived.Find(LuaHashString("Alpha"), "Alpha")->member, &baseA);
    EXPECT_EQ(derived.Find(LuaHashString("Beta"), "Beta")->member, &derivedB);
    EXPECT_EQ(base.Find(LuaHashString("Beta"), "Beta")->member, &baseB);
    EXPECT_EQ(derived.Find(LuaHashString("Gamma"), "Gamma"), nullptr);
    EXPECT_EQ(derived.Size(), 2u);
}

TEST(PropertyManager, FindsScriptKeysByTheirWholeText) {
    // Lengths on both sides of each word size of the comparison. From 32 letters on, the string hash
    // reads every other letter: changing one it skips keeps the hash, and only the text tells.
    const char* names[] = {"X",
                           "Abc",
                           "Size",
                           "Hover",
                           "Forward",
                           "Position",
                           "Rotations",
                           "AVeryLongMemberName",
                           "AMemberNameLongEnoughToHashHalf33",
                           "AMemberNameLongEnoughThatHashesHalfOf40X"};
    std::vector<Named> bindings;
    for (size_t i = 0; i < std::size(names); ++i)
        bindings.emplace_back(static_cast<float>(i));
    // The table keeps the addresses of the bindings, so it is filled only after the vector has
    // stopped growing; growth could move the elements and leave the rows pointing at freed memory.
    LuaInterfacePropertyManager<int> table;
    for (size_t i = 0; i < std::size(names); ++i)
        table.Add({names[i], &bindings[i]});
    LuaState state;
    state.Open();
    // Turns the text into a string object of the Lua state and looks that up, as a script key
    // would be, unlike the test above, which passes a hash and plain text.
    auto find = [&](const std::string& text) {
        const LuaClassEntry* row =
            table.Find(*state.global->String(state.global->NewString(text.data(), text.size())));
        return row ? row->member : nullptr;
    };
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string name = names[i];
        EXPECT_EQ(find(name), &bindings[i]) << name;
        // Changes one letter at a time. None of the names contains '#', so a changed text can
        // never equal another row by chance.
        for (size_t at = 0; at < name.size(); ++at) {
            std::string changed = name;
            changed[at] = '#';
            EXPECT_EQ(find(changed), nullptr) << changed;
        }
        // For "X" this looks up the empty string, which must find nothing either.
        EXPECT_EQ(find(name.substr(0, name.size() - 1)), nullptr) << name << " cut short";
        EXPECT_EQ(find(name + "s"), nullptr) << name << " extended";
    }
    state.Close();
}

// Gives the template a table of custom properties and then makes one object that scripts reach as
// Objects.Thing. The tests read through three layers: the object's members, its template's members
// and the custom properties.
class ClassBindingWithProperties : public ClassBinding {
protected:
    void SetUp() override {
        ClassBinding::SetUp();
        ASSERT_TRUE(Run("probe = {Note = 5, Other = 'x'}"));
        state.GetGlobal("probe");
        // The template holds its own reference to the table, so a test may reuse the global probe
        // for something else.
        templ->CustomProperties = state.MakeRef(-1);
        state.SetTopIndex(-1);
        object = Make(100, 100);
        state.GetGlobal("Objects");
        state.SetTopIndex(-1);
        // The table has to be there before the object gets its script name, since that is where
        // the name is entered.
        ASSERT_TRUE(Run("Objects = {}"));
        state.PushString("Thing");
        object->SetScriptName(state, state.MakeStringRef(-1));
        state.SetTopIndex(-1);
    }
    // False when the script runs without an error as well as when it raises a different one, so
    // the checks print LastError to tell these apart.
    bool Fails(const std::string& text, const std::string& message) {
        if (state.DoString(text.c_str(), "test") == 0) return false;
        return LastError().find(message) != std::string::npos;
    }
    TestObject* object = nullptr;
};

TEST_F(ClassBindingWithProperties, ObjectMembersTemplateMembersAndCustomProperties) {
    // Hover gives 3, SubType 1 and Note 5, which add up to 9; a layer that failed to answer would
    // raise or change the sum.
    ASSERT_TRUE(Run("local o = Objects.Thing\no.Hover = 3\nresult = o.Hover + o.SubType + o.Note"));
    EXPECT_EQ(Global("result"), "9") << "object member, template member through the object, custom property";
    EXPECT_EQ(object->Hover, 3.0f);
    ASSERT_TRUE(Run("Objects.Thing.Hover = 'not a number'"));
    EXPECT_EQ(object->Hover, 0.0f) << "a wrong type stores 0, never raises";
    // The key must survive the nil: the read gives nil without raising, and the later write of 8
    // is accepted, whereas the undeclared Missing raises on both.
    ASSERT_TRUE(Run("Objects.Thing.Note = nil\nresult = Objects.Thing.Note"));
    EXPECT_EQ(Global("result"), "nil") << "a declared property keeps its key when given nil";
    ASSERT_TRUE(Run("Objects.Thing.Note = 8\nresult = Objects.Thing.Note"));
    EXPECT_EQ(Global("result"), "8");

    // The colon passes the object as well, but only the two arguments after it are counted.
    ASSERT_TRUE(Run("result = Objects.Thing:CountArguments(1, 2)"));
    EXPECT_EQ(Global("result"), "2") << "a method row reads as its function";
    EXPECT_TRUE(
        Fails("Objects.Thing.CountArguments = 1", "TestObject member \"CountArguments\" is read only"))
        << LastError();
    EXPECT_TRUE(Fails("Objects.Thing.SubType = 4", "TestObject has no member named \"SubType\""))
        << "template members cannot be written through an object: " << LastError();
    EXPECT_TRUE(Fails("result = Objects.Thing.Missing", "TestObject has no member named \"Missing\""))
        << LastError();
    EXPECT_TRUE(Fails("Objects.Thing.Missing = 1", "TestObject has no member named \"Missing\""))
        << LastError();
    // A number as key is not treated as an index; it is reported by its text, like any unknown
    // name.
    EXPECT_TRUE(Fails("result = Objects.Thing[5]", "TestObject has no member named \"5\"")) << LastError();
}

// Here the script holds the template itself. Writing SubType now says read only, while the same
// write through an object says there is no such member. Object members such as Hover are not found
// from this side.
TEST_F(ClassBindingWithProperties, TemplateClassRaisesForMembersItLacksAndForWrites) {
    templ->PushToScript(state);
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("probe")), state.ValueAt(-1));
    state.SetTopIndex(-1);
    ASSERT_TRUE(Run("result = probe.SubType"));
    EXPECT_EQ(Global("result"), "1");
    EXPECT_TRUE(Fails("result = probe.Hover", "TestObjectTemplate has no member named \"Hover\""))
        << LastError();
    EXPECT_TRUE(Fails("probe.SubType = 3", "TestObjectTemplate member \"SubType\" is read only"))
        << LastError();
}

TEST_F(ClassBindingWithProperties, RemovedObjectsRaiseOnEveryAccess) {
    // The value must be saved before the deletion, because Objects.Thing gives nil afterwards and
    // could no longer lead to the removed object.
    ASSERT_TRUE(Run("probe = Objects.Thing"));
    map->DeleteObject(object);
    ASSERT_TRUE(Run("result = Objects.Thing"));
    EXPECT_EQ(Global("result"), "nil") << "deletion took the name out of Objects";
    EXPECT_TRUE(Fails("result = probe.Hover", "Attempt to access Test that no longer exists")) << LastError();
    // Custom properties are refused too, although their table belongs to the template, which still
    // exists.
    EXPECT_TRUE(Fails("result = probe.Note", "Attempt to access Test that no longer exists")) << LastError();
    EXPECT_TRUE(Fails("probe.Hover = 1", "Attempt to access Test that no longer exists")) << LastError();
}

} // namespace
} // namespace objects_test
