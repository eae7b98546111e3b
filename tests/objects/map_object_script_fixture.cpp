// The fixture of the shared map-object members.
#include "map_object_script_fixture.h"

#include "bindings/script_class_tags.h"
#include "map/g_ai_map_script.h"
#include "support/installed_service.h"

namespace objects_test {

namespace {

// Gives a test a Lua state in which map objects and templates can be used from script text. SetUp
// registers the script types, points their get and set hooks at the two descriptors below and
// stores the type tags, so it has to run before anything is bound. Bind and BindTemplate then turn
// C++ objects into globals, and Error and Eval run script text against them and hand the outcome
// back as a string to compare.
const LuaMapObjectClass smObjectClass{"SMObject", "SMObject", &MapObjectMemberTable(),
                                      &MapObjectTemplateMemberTable(), nullptr};
const LuaEngineClass templateClass{"SMObjectTemplate", &MapObjectTemplateMemberTable(),
                                   &TestTemplate::ClassTag()};

int ObjectGet(LuaState* state) {
    return LuaMapObjectClassGet(*state, smObjectClass);
}
int ObjectSet(LuaState* state) {
    return LuaMapObjectClassSet(*state, smObjectClass);
}
int TemplateGet(LuaState* state) {
    return LuaEngineClassGet(*state, templateClass);
}
int TemplateSet(LuaState* state) {
    return LuaEngineClassSet(*state, templateClass);
}

} // namespace

void MapObjectScript::SetUp() {
    ObjectsTest::SetUp();
    test::InstallService(script_world, &recording);
    // The Player class's tag, for the values of the stand-in players.
    ScriptClassTags.player = LuaTagFirstClass + state.global->UserTypes().Register("Player").index;
    LuaSetUp_Map(state);
    LuaSetUp_MapObjectBase(state);
    LuaUserType& objectType = state.global->UserTypes().Register("SMObject");
    objectType.get = ObjectGet;
    objectType.set = ObjectSet;
    // One number goes to both places: the tag that test objects carry and the tag the argument
    // readers accept. If they differed, a pushed object would be refused as an argument.
    ScriptClassTags.smObject = TestObject::ClassTag() = LuaTagFirstClass + objectType.index;
    LuaUserType& templateType = state.global->UserTypes().Register("SMObjectTemplate");
    templateType.get = TemplateGet;
    templateType.set = TemplateSet;
    TestTemplate::ClassTag() = LuaTagFirstClass + templateType.index;
    DeclareGlobals({"a", "b", "c", "t", "list", "r1", "r2", "r3", "f", "s"});
}

void MapObjectScript::TearDown() {
    ObjectsTest::TearDown();
}

void MapObjectScript::Bind(const char* name, GMapObjectBase& object) {
    object.PushToScript(state);
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), state.ValueAt(-1));
    // Index -1 is the pushed value, so making -2 the top drops just that one and leaves the stack
    // as it was before the call.
    state.SetTopIndex(-2);
}

void MapObjectScript::BindTemplate(const char* name, GMapObjectBaseTemplate& objectTemplate) {
    objectTemplate.PushToScript(state);
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), state.ValueAt(-1));
    state.SetTopIndex(-2);
}

std::string MapObjectScript::Error(const std::string& text) {
    // The count tells a new report from an old one: if it is unchanged after a failing run,
    // LastError would return the text of an earlier script.
    const size_t before = engine_core->scriptErrors.size();
    if (state.DoString(text.c_str(), "test") == 0) return "(no error)";
    return engine_core->scriptErrors.size() > before ? LastError() : "(unreported)";
}

std::string MapObjectScript::Eval(const std::string& expression) {
    // Text and values can look alike in the result: the string 'true' and the boolean true both
    // come back as "true".
    if (!Run("result = " + expression)) return "(failed)";
    const LuaValue value = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("result")));
    if (value.IsString() || value.IsNumber() || value.IsNil()) return Global("result");
    if (value.tag == LuaTagBoolean) return value.IsTrue() ? "true" : "false";
    return std::string("<") + state.TypeName(value.tag) + ">";
}

} // namespace objects_test
