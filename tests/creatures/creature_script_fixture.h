// The creature script classes set up over a map: the creature template "Pikeman" made by script
// (global T), one of its creatures (global C, owner 1) and a BI target (global U), with the creature
// slot filled by the creatures' own implementation. The creatures have no collision, so their paths
// are straight steps.
#pragma once

#include "../units/template_script_fixture.h"

#include "bindings/script_class_tags.h"
#include "creatures/creature_hooks.h"
#include "creatures/creature_script.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "support/script_case_checks.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"

namespace creature_test {

class CreatureScriptTest : public unit_test::TemplateScriptTest,
                           public test::ScriptCaseChecks<CreatureScriptTest> {
    // The table checks call ErrorOf and Holds.
    friend class test::ScriptCaseChecks<CreatureScriptTest>;

protected:
    void SetUp() override {
        TemplateScriptTest::SetUp();
        test::InstallService(script_world, &objectWorld);
        test::InstallService(creature_hooks, &creatureHooks);
        LuaSetUp_Actioner(state);
        LuaSetUp_BI(state);
        LuaSetUp_Creature(state);
        Declare({"C", "U", "W", "X", "Y", "Z"});
        ASSERT_TRUE(Run("T = NewCreatureTemplate('Pikeman')"));
        ASSERT_TRUE(registry.AddTemplate(targets));
        // The map has no path map: creatures without collision walk straight.
        Pikeman().HasCollision = false;
        creature = &MakeCreature(500, 500);
        SetGlobalObject("C", *creature);
        target = &MakeBI(*targets, 520, 500, 2);
        target->HitPoints = 100;
        target->HitPointCap = 100;
        SetGlobalObject("U", *target);
    }
    void TearDown() override {
        // Objects go before the templates they point at.
        map.reset();
        test::InstallService(script_world, nullptr);
        CreatureScriptClasses = {};
        ScriptClassTags.creatureObject = 0;
        ScriptClassTags.biObject = 0;
        BIAccessorClasses = {};
        TemplateScriptTest::TearDown();
    }
    GUnitCreatureTemplate& Pikeman() {
        return *static_cast<GUnitCreatureTemplate*>(registry.FindTemplate("Pikeman"));
    }
    GUnitCreature& MakeCreature(float x, float y, int32_t owner = 1) {
        GMapObjectBase* object =
            map->NewObject(state, &Pikeman(), 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner);
        return *object->As<GUnitCreature>();
    }

    GMapObjectScriptWorld objectWorld{&index, owned.get()};
    GCreatureHooksForUnits creatureHooks;
    std::shared_ptr<GUnitBITemplate> targets = std::make_shared<GUnitBITemplate>("Targets");
    GUnitCreature* creature = nullptr;
    GUnitBI* target = nullptr;
};

using test::ErrorCase;
using test::HoldsCase;

} // namespace creature_test
