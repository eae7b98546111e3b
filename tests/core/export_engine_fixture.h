// An engine set up headless in editor mode, as the editor drives it, for the exports' tests: each
// export is called as a host calls it, with no scenario, with one, after unload and after take-down.
#pragma once

#include "core/frame_doubles.h"
#include "map/g_ai_map.h"
#include "objects/engine_template_registry.h"
#include "objects/g_marker_object.h"
#include "objects/g_template_registry.h"
#include "quellmar_api.h"
#include "scenario/g_scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace test {

class ExportEngineFixture : public EngineCoreFixture {
protected:
    void SetUp() override {
        EngineCoreFixture::SetUp();
        setenv("QM_LOCAL_APPDATA", folder.path().c_str(), 1);
        ASSERT_EQ(Quellmar_SetUp(0, nullptr, 1, "", 0, 1), 1);
        // The frame doubles record the registry's creation instead of making it.
        if (!EngineTemplateRegistry()) RecreateEngineTemplateRegistry();
    }
    void TearDown() override {
        if (!takenDown_) Quellmar_TakeDown();
        unsetenv("QM_LOCAL_APPDATA");
        EngineCoreFixture::TearDown();
    }
    void TakeDown() {
        Quellmar_TakeDown();
        takenDown_ = true;
    }
    // A new scenario with one map of 64 x 64 cells (2048 world units a side), made through the export.
    GScenario& NewScenario() {
        Quellmar_NewScenario("Editing", 64, 64);
        GScenario* scenario = RunningScenario();
        EXPECT_NE(scenario, nullptr);
        return *scenario;
    }
    GAIMap& CurrentMap() { return *RunningScenario()->Maps().Current(); }
    // A marker template entered in the engine's registry under the name.
    static void AddMarkerTemplate(const std::string& name) {
        EngineTemplateRegistry()->AddTemplate(std::make_shared<GMarkerObjectTemplate>(name));
    }
    static std::string Log() {
        std::ifstream in("Log1.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    bool takenDown_ = false;
};

} // namespace test
