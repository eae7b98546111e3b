// A unit test with its own template registry and the static-model script classes set up: the base of
// the template script-class tests.
#pragma once

#include "unit_test_support.h"

#include "bindings/script_value_classes.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "support/installed_service.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

#include <memory>
#include <optional>

namespace unit_test {

// Gives each test a template registry of its own, lends it to the template_registry service and
// builds the script world on that same registry. The script classes are then registered on the
// base test's state.
class TemplateScriptTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        test::InstallService(script_world, &scriptWorld);
        lentRegistry_.emplace(template_registry, owned.get());
        RegisterScriptValueClasses(state);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        Declare({"T", "Ok", "P", "L"});
    }
    void TearDown() override {
        // The loan ends while the registry it lends still exists.
        lentRegistry_.reset();
        owned.reset();
        test::InstallService(script_world, nullptr);
        UnitScriptClasses = {};
        UnitTest::TearDown();
    }

    std::unique_ptr<GTemplateRegistry> owned = std::make_unique<GTemplateRegistry>();
    // Bound to what owned holds, so owned must be declared first, and the reference dangles once
    // TearDown has reset it.
    GTemplateRegistry& registry = *owned;
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
    GMapObjectScriptWorld scriptWorld{nullptr, owned.get()};
};

} // namespace unit_test
