// A unit U on a map with the static-model and child script classes registered, and a template
// registry of its own for the templates children are made from.
#pragma once

#include "support/installed_service.h"
#include "unit_test_support.h"

#include "bindings/script_value_classes.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "units/child_modeled_script.h"
#include "units/g_unit_object.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

#include <memory>
#include <optional>
#include <string>

namespace unit_test {

// Builds a script-ready map with one unit, U, for tests that make child objects. SetUp lends the
// fixture's registry and script world to the global services, registers the script classes, and
// only then creates the unit and publishes it to Lua. TearDown drops the map while both services
// are still installed, and then takes them back.
class ChildObjectTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        lentRegistry_.emplace(template_registry, &registry);
        test::InstallService(script_world, &scriptWorld);
        RegisterScriptValueClasses(state);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        LuaSetUp_ChildModeled(state);
        Declare({"U", "Ok", "C", "D", "N", "P"});
        unit = static_cast<GUnitObject*>(
            map->NewObject(state, &rock, 0, {500, 500, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1));
        SetGlobalObject("U", *unit);
    }
    void TearDown() override {
        map.reset();
        test::InstallService(script_world, nullptr);
        lentRegistry_.reset();
        // This table outlives the fixture, so it is emptied by hand before the next test.
        UnitScriptClasses = {};
        UnitTest::TearDown();
    }
    ::testing::AssertionResult Raises(const std::string& statements, const std::string& error) {
        // The match is by substring, so text around the expected message does not matter.
        const std::string raised = ErrorOf(statements);
        if (raised.find(error) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << statements << " raised \"" << raised << "\"";
    }

    GTemplateRegistry registry;
    // Built from the addresses of index and registry. Being declared after registry, it is
    // destroyed before it.
    GMapObjectScriptWorld scriptWorld{&index, &registry};
    GUnitObjectTemplate rock{"Rock"};
    GUnitObject* unit = nullptr;

private:
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
};

} // namespace unit_test
