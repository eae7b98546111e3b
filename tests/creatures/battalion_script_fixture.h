// A running scenario with the unit, creature and battalion script classes: the battalion template
// "Guards" made by script (global T), a battalion of it (global B, owner 1) and, when asked, a
// creature template "Pikeman" (global P) for creatures outside battalions.
#pragma once

#include "battalion_fixture.h"

#include "bindings/script_class_tags.h"
#include "creatures/battalion_script.h"
#include "creatures/creature_script.h"
#include "creatures/creature_script_classes.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "support/installed_service.h"
#include "support/script_case_checks.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/static_model_script.h"

#include <memory>
#include <optional>
#include <string>

namespace battalion_test {

class BattalionScriptTest : public BattalionFixture, public test::ScriptCaseChecks<BattalionScriptTest> {
    // The table checks call ErrorOf and Holds.
    friend class test::ScriptCaseChecks<BattalionScriptTest>;

protected:
    void SetUp() override {
        BattalionFixture::SetUp();
        lentRegistry_.emplace(template_registry, registry.get());
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        LuaSetUp_Actioner(state);
        LuaSetUp_BI(state);
        LuaSetUp_Creature(state);
        LuaSetUp_Battalion(state);
        Declare({"T", "P", "B", "C", "X", "Y", "Z", "N"});
        ASSERT_TRUE(Run("T = NewBattalionTemplate('Guards') P = NewCreatureTemplate('Pikeman')"));
        Guards().CollisionRadius = 4;
        Guards().PathingRadius = 4;
        Guards().HasCollision = false;
        Guards().MaxMemberCap = 6;
        Guards().InitialMemberCap = 3;
    }
    void TearDown() override {
        DropScenario();
        map = nullptr;
        lentRegistry_.reset();
        registry.reset();
        CreatureScriptClasses = {};
        BattalionFixture::TearDown();
    }
    GBattalionTemplate& Guards() {
        return *static_cast<GBattalionTemplate*>(registry->FindTemplate("Guards"));
    }
    GUnitCreatureTemplate& Pikeman() {
        return *static_cast<GUnitCreatureTemplate*>(registry->FindTemplate("Pikeman"));
    }
    // A battalion of the template's initial members, stored in global B.
    std::shared_ptr<GBattalion> MakeGuards(float x, float y, int32_t player = 1) {
        std::shared_ptr<GBattalion> b = map->NewBattalion(state, &Guards(), {x, y, 0}, player, 1.0f, 0.0f);
        SetGlobal("B", [&] { b->PushToScript(state); });
        return b;
    }
    GUnitCreature& MakeCreature(GUnitCreatureTemplate& t, float x, float y, const char* global) {
        GMapObjectBase* object =
            map->NewObject(state, &t, scenario->NextObjectID(t.Name), {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1);
        SetGlobal(global, [&] { object->PushToScript(state); });
        return *object->As<GUnitCreature>();
    }
    template <class Push> void SetGlobal(const char* name, Push push) {
        push();
        state.Globals().Set(Name(name), state.ValueAt(-1));
        state.SetTopIndex(0);
    }
    LuaValue Name(const char* text) { return LuaValue::String(state.global->NewStringFromText(text)); }
    void Declare(std::initializer_list<const char*> names) {
        for (const char* name : names)
            state.Globals().Set(Name(name), LuaValue::Number(0));
    }
    // The condition's value after the statements ran; fails the test when they raised.
    bool Holds(const std::string& statements, const std::string& condition) {
        if (!Run(statements)) {
            ADD_FAILURE() << statements << ": " << LastError();
            return false;
        }
        const LuaValue value = Evaluate(condition);
        return value.tag == LuaTagBoolean && value.payload != 0;
    }
    // The first line of the error the statements raise; empty when they run.
    std::string ErrorOf(const std::string& statements) {
        engine_core->scriptErrors.clear();
        if (Run(statements)) return "";
        const std::string text = LastError();
        return text.substr(0, text.find('\n'));
    }

    std::unique_ptr<GTemplateRegistry> registry = std::make_unique<GTemplateRegistry>();
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
};

using test::ErrorCase;
using test::HoldsCase;

} // namespace battalion_test
