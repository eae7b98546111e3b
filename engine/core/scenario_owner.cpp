// Making a scenario with its worlds in place, and loading one by name.
#include "core/scenario_owner.h"

#include "base/engine_log.h"
#include "bindings/script_world.h"
#include "map/map_scenario_link.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_host.h"
#include "scenario/scenario_loading.h"
#include "scenario/scenario_map_link.h"
#include "scenario/scenario_script_world.h"
#include "scenario/scenario_unit_world.h"
#include "script/state.h"
#include "units/g_unit_world.h"

namespace {

void Log(const std::string& line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A scenario with the worlds it is seen through. The worlds stay in their slots while the scenario is
// taken down, since its objects leave their players and indexes through them, and go back out before
// they are destroyed.
class OwnedScenario {
public:
    OwnedScenario(uint32_t localPlayerIndex, uint32_t seed, LuaState& mainState)
        : scenario(localPlayerIndex, seed, mainState), scriptWorld_(scenario), unitWorld_(scenario),
          mapLink_(scenario) {
        script_world.Lend(&scriptWorld_);
        unit_world.Lend(&unitWorld_);
        map_scenario_link.Lend(&mapLink_);
    }
    OwnedScenario(const OwnedScenario&) = delete;
    OwnedScenario& operator=(const OwnedScenario&) = delete;

    ~OwnedScenario() {
        scenario.TakeDown();
        // Scripts see the engine's own world again.
        if (script_world.get() == &scriptWorld_)
            script_world.exchange(std::make_shared<GEngineScriptWorld>());
        unit_world.Withdraw(&unitWorld_);
        map_scenario_link.Withdraw(&mapLink_);
    }

    GScenario scenario;

private:
    GScenarioScriptWorld scriptWorld_;
    GScenarioUnitWorld unitWorld_;
    GScenarioMapLink mapLink_;
};

} // namespace

std::shared_ptr<GScenario> MakeScenario(uint32_t localPlayerIndex, uint32_t seed, LuaState& mainState) {
    auto owned = std::make_shared<OwnedScenario>(localPlayerIndex, seed, mainState);
    return std::shared_ptr<GScenario>(owned, &owned->scenario);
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
