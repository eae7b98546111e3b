// A map test with the main script state open, the Map script class registered and a template
// registry active; everything it changes is put back when the test ends.
#pragma once

#include "map_test_support.h"
#include "support/installed_service.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_ai_map_script.h"
#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_template_registry.h"
#include "script/global_state.h"
#include "script/script_test_support.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace map_test {

// A test object filed in the cell list its kind chooses; scripts see it as its ID, so a test can read
// what a creation returned.
class ListedObject : public GMapObjectBase {
public:
    using GMapObjectBase::GMapObjectBase;
    void LinkToCell(GMapCell& cell) override { cell.Link(List(cell), *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(List(cell), *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(List(cell)); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    void PushToScript(LuaState& state) override { state.Push(LuaValue::Number(static_cast<float>(ID))); }
    void SetRenderPosition(float, float, float) override {}

private:
    virtual GMapCellList& List(GMapCell& cell) const = 0;
};

class MapScriptClassTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        previousMain_ = LuaEngineMainState;
        LuaEngineMainState = &state;
        lentRegistry_.emplace(template_registry, &registry);
        RegisterScriptValueClasses(state);
        LuaSetUp_Map(state);
    }
    void TearDown() override {
        lentRegistry_.reset();
        LuaEngineMainState = previousMain_;
        ScriptClassTags = savedTags_;
        MapTest::TearDown();
    }

    void SetMapGlobal(const char* name, GAIMap* target) {
        LuaPushMap(state, target);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), state.ValueAt(-1));
        state.SetTopIndex(0);
    }
    bool Run(const std::string& text) { return state.DoString(text.c_str(), "test") == 0; }
    // Scripts may only assign globals that exist.
    void DeclareGlobals(std::initializer_list<const char*> names) {
        for (const char* name : names)
            state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)),
                                LuaValue::Boolean(false));
    }

    test::OpenedState opened;
    LuaState& state = opened.state;
    GTemplateRegistry registry;

private:
    LuaState* previousMain_ = nullptr;
    ScriptClassTagTable savedTags_ = ScriptClassTags;
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
};

} // namespace map_test
