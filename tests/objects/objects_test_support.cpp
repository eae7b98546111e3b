// The map-object test fixture.
#include "objects_test_support.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "raster/texture_manager.h"
#include "support/installed_service.h"

#include <fstream>
#include <iterator>

namespace objects_test {

namespace {
// The tables live as long as the process because the class descriptions below keep their
// addresses. They are shared by all tests, whereas each test opens its own script state.
LuaInterfacePropertyManager<GMapObjectBase> objectTable;
LuaInterfacePropertyManager<GMapObjectBaseTemplate> templateTable;

const LuaMapObjectClass testObjectClass{
    "TestObject", "Test", &objectTable, &templateTable,
    [](const GMapObjectBase& o) { return dynamic_cast<const TestObject*>(&o) != nullptr; }};
// Holds the address of the tag that TestTemplate::PushToScript reads, so both use one variable.
const LuaEngineClass testTemplateClass{"TestObjectTemplate", &templateTable, &TestTemplate::ClassTag()};

// Hover (read-write on objects) and SubType (read-only on templates): enough to walk every path.
struct CLuaBind_Hover : CLuaBind_Value<GMapObjectBase> {
    void GetValue(LuaState& state, GMapObjectBase& object, const char*, const char*) override {
        state.PushNumber(object.Hover);
    }
    // The assigned value is at stack position 3. Anything that is not a number sets Hover to 0
    // rather than raising an error.
    void SetValue(LuaState& state, GMapObjectBase& object, const char*, const char*) override {
        object.Hover = state.IsNumber(3) ? state.ToNumber(3) : 0.0f;
    }
};
struct CLuaBind_SubType : CLuaBind_Value<GMapObjectBaseTemplate> {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        state.PushNumber(static_cast<float>(t.SubType));
    }
};

// A method: the number of its arguments after the object.
int CountArguments(LuaState* state) {
    // The frame also holds the object itself: a call with two further arguments has a count of 3
    // and pushes 2. The returned 1 is the number of results.
    state->PushNumber(static_cast<float>(state->FrameCount() - 1));
    return 1;
}

CLuaBind_Hover hover;
CLuaBind_SubType subType;
const LuaClassEntry objectRows[] = {{"Hover", &hover}, {"CountArguments", &CountArguments}};

// Rows are added only while the table is empty, since a second test would otherwise add them
// again. Registration is repeated for every test because each one has a new state, and the object
// tag is overwritten with the one just given.
void SetUpTestClasses(LuaState& state) {
    if (objectTable.Size() == 0) {
        objectTable.Add(objectRows);
        templateTable.Add({"SubType", &subType});
    }
    LuaRegisterEngineClass<testTemplateClass>(state);
    TestObject::ClassTag() = LuaRegisterMapObjectClass<testObjectClass>(state);
}
} // namespace

void TestTemplate::PushToScript(LuaState& state) {
    LuaPushEngineValue(state, ClassTag(), this);
}

// The order matters: engine globals come first, the state is opened before classes are registered
// in it, and the map is made last.
void ObjectsTest::SetUp() {
    LoadEngineGlobals();
    InstallScriptErrorReport();
    state.Open();
    LuaEngineMainState = &state;
    RegisterScriptValueClasses(state);
    SetUpTestClasses(state);
    test::InstallService(script_world, &world);
    lentRegistry_.emplace(template_registry, &registry);
    // The log and the handler are static, so entries from an earlier test would still be there.
    TestObject::createdLog().clear();
    TestObject::onCreated() = nullptr;
    templ = std::make_shared<TestTemplate>("test-thing");
    map = NewMap(32);
    DeclareGlobals({"Objects", "events", "OnAssoc", "H", "seen", "saved", "gateHover", "gone", "names",
                    "Note", "result", "probe"});
}

// Takes things down roughly in reverse: the setting is put back while the engine settings are
// still loaded, and the map goes before the template its objects use and before the state closes.
void ObjectsTest::TearDown() {
    if (savedDrawHidden_) engine_settings->drawHiddenUnits = *savedDrawHidden_;
    savedDrawHidden_.reset();
    TestObject::onCreated() = nullptr;
    map.reset();
    templ.reset();
    lentRegistry_.reset();
    test::InstallService(script_world, nullptr);
    state.Close();
    LuaEngineMainState = nullptr;
    savedGlobals_.Restore();
    Raster().textureManager.DeleteAll();
    UnloadEngineGlobals();
}

// Only the first call saves the setting. With false at the start, calls with true and then false
// still leave false as the value to restore.
void ObjectsTest::DrawHiddenUnits(bool draw) {
    if (!savedDrawHidden_) savedDrawHidden_ = engine_settings->drawHiddenUnits;
    engine_settings->drawHiddenUnits = draw;
}

// Makes a square map; 32 cells a side give 1024 units. Every map made here shares the fixture's
// index, so object IDs must differ across maps too.
std::unique_ptr<GAIMap> ObjectsTest::NewMap(uint32_t cells) {
    GMapContext context;
    context.objectIndex = &index;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    return std::make_unique<GAIMap>(context, 0, "Test", cells, cells);
}

// Gives strings as they are and numbers in stream format, so 3.0 reads "3". Booleans and tables
// give "<other>", which is also what a declared global still at false returns.
std::string ObjectsTest::Global(const char* name) {
    const LuaValue value = state.Globals().Get(LuaValue::String(state.global->NewStringFromText(name)));
    if (value.IsString()) return state.global->String(value.payload)->Text();
    if (value.IsNumber()) {
        std::ostringstream out;
        out << value.AsNumber();
        return out.str();
    }
    return value.IsNil() ? "nil" : "<other>";
}

// Reads the whole log file; a file that cannot be opened gives an empty string.
std::string ObjectsTest::ReadLog() {
    std::ifstream in(engine_log.file_name());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace objects_test
