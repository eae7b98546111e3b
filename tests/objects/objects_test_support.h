// Helpers for the map-object tests: an engine with its main script state, a scenario double, a map
// with an object-ID index, and a test kind of modeled object with its template and script class.
#pragma once

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_class_tags.h"
#include "core/engine_globals.h"
#include "core/script_error_report.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "objects/g_modeled_object.h"
#include "objects/g_object_id_index.h"
#include "objects/g_template_registry.h"
#include "objects/g_twin_records.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "raster/raster_state.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "support/installed_service.h"
#include "support/saved_script_globals.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace objects_test {

// The scenario's step count and ID counter.
class ScenarioDouble : public GObjectScenario {
public:
    uint32_t StepCount() const override { return steps; }
    uint32_t NextObjectID(const std::string&) override { return ++counter; }
    bool IsCursorObject(const GMapObjectBase& object) const override { return &object == cursor; }
    const GMapObjectBase* cursor = nullptr;
    uint32_t steps = 0;
    uint32_t counter = 1000;
};

// A modeled kind filed in the markers list; records its creation events.
class TestObject : public GModeledObject {
public:
    TestObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id, const GMapLocation& location,
               float hover, const GVector3& forward, const GVector3& up,
               GObjectKind kind = GObjectKind::Plain)
        : GModeledObject(kind, map, objectTemplate, id, location, hover, forward, up) {}
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.markers, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.markers, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.markers); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    void PushToScript(LuaState& state) override { state.Push(LuaValue{ClassTag(), ID}); }
    void SetRenderPosition(float, float, float) override {}
    void OnCreated(LuaState&, bool fresh) override {
        createdLog().push_back({ID, fresh});
        if (onCreated()) onCreated()(*this);
    }
    float AnimationLength() const override { return animationLength; }

    float animationLength = 0.0f;
    static uint32_t& ClassTag() {
        static uint32_t tag = 0;
        return tag;
    }
    static std::vector<std::pair<uint32_t, bool>>& createdLog() {
        static std::vector<std::pair<uint32_t, bool>> log;
        return log;
    }
    // Stands for a creation handler; cleared by the fixture.
    static std::function<void(TestObject&)>& onCreated() {
        static std::function<void(TestObject&)> handler;
        return handler;
    }
};

class TestTemplate : public GMapObjectBaseTemplate {
public:
    explicit TestTemplate(const std::string& name, GObjectKind kind = GObjectKind::Plain)
        : GMapObjectBaseTemplate(kind, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x10; }
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t) override {
        return new TestObject(map, *this, id, location, hover, forward, up);
    }
    void PushToScript(LuaState& state) override;
    static uint32_t& ClassTag() {
        static uint32_t tag = 0;
        return tag;
    }
};

// A loaded engine, its main script state, a 1024 x 1024-unit map (32 x 32 terrain cells, 2 x 2
// object cells) on an index of its own, a registry and the world that resolves script values.
class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<GAIMap> NewMap(uint32_t cells);
    TestObject* Make(float x, float y, uint32_t id = 0, int32_t level = 0, GAIMap* on = nullptr) {
        GAIMap& target = on ? *on : *map;
        return static_cast<TestObject*>(target.NewObject(state, templ.get(),
                                                         id ? id : index.NextObjectID("Test"), {x, y, level},
                                                         0.0f, {1, 0, 0}, {0, 0, 1}, 0));
    }
    bool Run(const std::string& text) {
        const bool ok = state.DoString(text.c_str(), "test") == 0;
        if (!ok) ADD_FAILURE() << LastError();
        return ok;
    }
    std::string LastError() {
        const auto& errors = engine_core->scriptErrors;
        return errors.empty() ? std::string() : errors.back();
    }
    // The error the text raises; "(no error)" when it runs.
    std::string ErrorOf(const std::string& text) {
        if (state.DoString(text.c_str(), "test") == 0) return "(no error)";
        return LastError();
    }
    std::string Global(const char* name);
    // Script assignments reach only globals that exist: the tests' own start as false.
    void DeclareGlobals(std::initializer_list<const char*> names) {
        for (const char* name : names)
            state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)),
                                LuaValue::Boolean(false));
    }
    std::vector<uint32_t> ListIds(const GMapCellList& list) const {
        std::vector<uint32_t> ids;
        for (const GMapObjectBase* object = list.head; object; object = object->NextInCell)
            ids.push_back(object->ID);
        return ids;
    }
    static std::string ReadLog();
    // Whether hidden units are drawn, for this test only: TearDown puts back the setting's value from
    // before the first call.
    void DrawHiddenUnits(bool draw);

    test::ScopedTempFolder folder;
    LuaState state;
    ScenarioDouble scenario;
    GObjectIDIndex index{&scenario};
    GTemplateRegistry registry;
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
    GMapObjectScriptWorld world{&index, &registry};
    std::shared_ptr<TestTemplate> templ;
    std::unique_ptr<GAIMap> map;

private:
    test::SavedScriptGlobals savedGlobals_;
    std::optional<bool> savedDrawHidden_;
};

// A parent object at (100, 200) whose template draws to 5000 units, and the twin of it its children
// are placed against.
class ChildObjectsTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        parent = Make(100, 200);
        parentTemplate.MaxDrawDistance = 5000.0f;
        parentTwin.objectId = parent->ID;
        parentTwin.objectTemplate = &parentTemplate;
    }
    void SetParentMatrix(const float (&rows)[3][4]) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                parentTwin.matrix[r][c] = rows[r][c];
    }

    TestTemplate parentTemplate{"Tower"};
    GModeledTwinRecord parentTwin;
    TestObject* parent = nullptr;
};

} // namespace objects_test
