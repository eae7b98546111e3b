// The map's link to its scenario.
#include "map/map_scenario_link.h"

constinit EngineService<MapScenarioLink> map_scenario_link;

namespace {
constinit MapScenarioLink noScenario;
} // namespace

MapScenarioLink& MapScenario() {
    MapScenarioLink* link = map_scenario_link.get();
    return link ? *link : noScenario;
}
