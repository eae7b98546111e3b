// Making a scenario with its worlds in place, and loading one by name.
#include "core/scenario_owner.h"

#include "base/engine_log.h"
#include "bindings/script_world.h"
#include "map/map_scenario_link.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_host.h"
#include "scenario/scenario_loading.h"
#include "script/state.h"
#include "units/g_unit_world.h"

namespace {

void Log(const std::string& line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

std::shared_ptr<GScenario> MakeScenario(uint32_t localPlayerIndex, uint32_t seed, LuaState& mainState) {
    auto scenario = std::make_shared<GScenario>(localPlayerIndex, seed, mainState);
    // The slots borrow the parts, which the scenario owns.
    script_world.Lend(&scenario->ScriptWorldPart());
    unit_world.Lend(&scenario->UnitWorldPart());
    map_scenario_link.Lend(&scenario->MapLinkPart());
    return scenario;
}

std::shared_ptr<GScenario> LoadScenarioByName(uint32_t localPlayerIndex, uint32_t seed,
                                              const std::string& scenarioName,
                                              const std::string& loadingMusic) {
    const std::string path = FindScenarioPath(scenarioName);
    if (path.empty() || !LuaEngineMainState || !running_scenario.exists()) {
        Log("Could not find scenario to load " + Quoted(scenarioName));
        return nullptr;
    }
    // Every other path found ends with the name asked for.
    if (!path.ends_with(scenarioName))
        Log("Saved game " + Quoted(scenarioName) + " is missing; loading its backup " + Quoted(path));
    // The previous scenario goes before the next one is read, so a failed load leaves none.
    RunningFrameScenario().reset();
    std::shared_ptr<GScenario> scenario = MakeScenario(localPlayerIndex, seed, *LuaEngineMainState);
    RunningFrameScenario() = scenario;
    if (ScenarioHost* host = scenario_host.get()) host->RestartStepClock();
    if (LoadScenario(*scenario, path, loadingMusic)) return scenario;
    // Everything after the load indexes the maps, so a scenario without any is no scenario; one over its
    // budget goes the same way, with all it had built.
    Log("Scenario " + Quoted(path) + " was not loaded");
    RunningFrameScenario().reset();
    return nullptr;
}
