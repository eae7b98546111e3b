// The scenario's side of the map's link.
#include "scenario/scenario_map_link.h"

#include "creatures/g_unit_creature.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_load_budget.h"

int32_t GScenarioMapLink::LocalPlayer() {
    return scenario_.LocalPlayer();
}

bool GScenarioMapLink::RunningTriggerName(std::string& name) {
    const GTrigger* running = scenario_.Triggers().RunningTrigger();
    if (!running) return false;
    name = running->name;
    return true;
}

bool GScenarioMapLink::CinematicMode() {
    return scenario_.IsCinematic();
}

void GScenarioMapLink::SetCinematicMode(bool on) {
    scenario_.View().cinematic = on;
}

GAIMap* GScenarioMapLink::AddMap(const std::string& name, uint32_t width, uint32_t height) {
    // Maps the load's scripts make count against its memory budget as its stored maps do.
    ScenarioLoadBudget* budget = ScenarioLoadBudget::Active();
    if (budget && !budget->ReserveNewMap(name, width, height)) return nullptr;
    return scenario_.Maps().Add(name, width, height);
}

size_t GScenarioMapLink::MapCount() {
    return scenario_.Maps().Count();
}

void GScenarioMapLink::SetCurrentMap(size_t mapIndex) {
    if (mapIndex < scenario_.Maps().Count()) scenario_.Maps().RequestFocus(scenario_.Maps().At(mapIndex));
}

void GScenarioMapLink::PerformOnce(GUnitCreature& creature, int32_t animation, float seconds) {
    // A negative speed plays the loops over that many seconds.
    creature.Perform(animation, 1, -seconds);
}
