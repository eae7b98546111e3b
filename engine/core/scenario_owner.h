// The engine core as the scenario's owner: it makes each scenario and puts the scenario's worlds in
// their slots for as long as the scenario lives, taking them back when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class GScenario;
class LuaState;

// A new scenario whose worlds are in place: the world scripts see, the unit world and the map's link
// to the scenario (each slot that exists borrows them). When the last holder lets go, the scenario is
// taken down with its worlds still in place; then the unit world and the map's link are empty again
// and scripts see the engine's own world.
std::shared_ptr<GScenario> MakeScenario(uint32_t localPlayerIndex, uint32_t seed, LuaState& mainState);

// Finds the scenario by name (FindScenarioPath), installs a new scenario as the engine's scenario
// while it loads and returns it; a scenario that cannot be found, opened or yields no map is destroyed
// and null comes back.
std::shared_ptr<GScenario> LoadScenarioByName(uint32_t localPlayerIndex, uint32_t seed,
                                              const std::string& scenarioName,
                                              const std::string& loadingMusic);
