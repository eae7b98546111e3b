// A loaded engine core with its main script state and a fresh scenario installed as the frame's
// scenario, with trigger scripts and unit AI switched on.
#pragma once

#include "base/engine_settings.h"
#include "bindings/script_value_classes.h"
#include "core/engine_core_state.h"
#include "core/engine_script_functions.h"
#include "core/scenario_owner.h"
#include "core/script_fixture.h"
#include "map/g_ai_map_script.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/script_triggers.h"
#include "stx/abstract_stream.h"

#include <memory>
#include <string>

namespace test {

// Collects written bytes.
class StringWriter : public stx::abstract_writer {
public:
    uint32_t size() override { return static_cast<uint32_t>(bytes.size()); }
    int32_t position() override { return static_cast<int32_t>(bytes.size()); }
    uint32_t write(const void* data, uint32_t length) override {
        bytes.append(static_cast<const char*>(data), length);
        return length;
    }
    std::string bytes;
};

class ScenarioFixture : public EngineScriptFixture {
protected:
    void SetUp() override {
        EngineScriptFixture::SetUp();
        engine_settings->triggerScriptsEnabled = true;
        engine_settings->unitAIEnabled = true;
        engine_settings->scriptExecutionTimeLimit = 5000;
        RegisterTriggerClasses(state);
        RegisterEngineGlobalFunctions(state);
        RegisterScriptValueClasses(state);
        LuaSetUp_Map(state);
        LuaSetUp_Scenario(state);
        NewScenario();
    }
    void TearDown() override {
        DropScenario();
        EngineScriptFixture::TearDown();
    }
    void NewScenario(uint32_t localPlayer = 1, uint32_t seed = 13) {
        DropScenario();
        scenario = MakeScenario(localPlayer, seed, state);
        RunningFrameScenario() = scenario;
    }
    void DropScenario() {
        RunningFrameScenario().reset();
        scenario.reset();
    }
    // Queues an event for the player and runs the turn's input events.
    void Send(uint32_t slot, GInputEvent event) {
        scenario->Player(slot)->inputQueue.push_back(std::move(event));
        scenario->ProcessInputEvents();
    }
    static GInputEvent Event(uint32_t kind, std::vector<GEventValue> values) {
        GInputEvent event(kind);
        event.parameters = std::move(values);
        return event;
    }
    // One whole step as the frame drives it: finish the previous one, inputs, swap, start the next.
    void Step() {
        scenario->EndStep();
        scenario->ProcessInputEvents();
        scenario->SwapSceneBuffers();
        scenario->StartStepThread();
        scenario->EndStep();
    }
    float Global(const char* name) {
        return state.Globals().Get(LuaValue::String(state.global->NewStringFromText(name))).AsNumber();
    }

    std::shared_ptr<GScenario> scenario;
};

} // namespace test
