// A unit test with its own template registry and the static-model script classes set up: the base of
// the template script-class tests.
#pragma once

#include "unit_test_support.h"

#include "bindings/script_value_classes.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

#include <memory>

namespace unit_test {

class TemplateScriptTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        test::InstallService(script_world, &scriptWorld);
        SetActiveTemplateRegistry(owned.get());
        RegisterScriptValueClasses(state);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        Declare({"T", "Ok", "P", "L"});
    }
    void TearDown() override {
        SetActiveTemplateRegistry(nullptr);
        owned.reset();
        test::InstallService(script_world, nullptr);
        UnitScriptClasses = {};
        UnitTest::TearDown();
    }

    std::unique_ptr<GTemplateRegistry> owned = std::make_unique<GTemplateRegistry>();
    GTemplateRegistry& registry = *owned;
    GMapObjectScriptWorld scriptWorld{nullptr, owned.get()};
};

} // namespace unit_test
