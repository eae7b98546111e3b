// What the Map script methods need of the scenario that owns the maps (which lives above the map):
// the local player, the running trigger, the cinematic switch, the map list and focus, and a
// creature's one-off performance. Without a scenario every operation answers "none" or does nothing.
#pragma once

#include "base/engine_service.h"

#include <cstddef>
#include <cstdint>
#include <string>

class GAIMap;
class GUnitCreature;

class MapScenarioLink {
public:
    virtual ~MapScenarioLink() = default;

    // The player number of this peer's seat; -1 without a scenario.
    virtual int32_t LocalPlayer() { return -1; }
    // The name of the trigger whose script runs now; false when none runs.
    virtual bool RunningTriggerName(std::string& /*name*/) { return false; }
    // The scenario's CinematicMode.
    virtual bool CinematicMode() { return false; }
    virtual void SetCinematicMode(bool /*on*/) {}
    // A new empty map appended to the scenario's list; null without a scenario, or when it would
    // take a scenario load past its memory budget.
    virtual GAIMap* AddMap(const std::string& /*name*/, uint32_t /*width*/, uint32_t /*height*/) {
        return nullptr;
    }
    virtual size_t MapCount() { return 0; }
    // Focus on the map at the list index (from 0): at once between steps, at the next scene swap when
    // asked during a step.
    virtual void SetCurrentMap(size_t /*mapIndex*/) {}
    // The creature plays the animation once over the seconds.
    virtual void PerformOnce(GUnitCreature& /*creature*/, int32_t /*animation*/, float /*seconds*/) {}
};

// Empty while no scenario provides the link.
extern EngineService<MapScenarioLink> map_scenario_link;

// The link in place; without one a link to no scenario.
MapScenarioLink& MapScenario();
