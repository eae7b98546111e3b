// The scenario's side of the map's link: the Map script methods reach the local player, the running
// trigger, the cinematic switch and the map list through it.
#pragma once

#include "map/map_scenario_link.h"

class GScenario;

class GScenarioMapLink : public MapScenarioLink {
public:
    explicit GScenarioMapLink(GScenario& scenario) : scenario_(scenario) {}

    int32_t LocalPlayer() override;
    bool RunningTriggerName(std::string& name) override;
    bool CinematicMode() override;
    void SetCinematicMode(bool on) override;
    GAIMap* AddMap(const std::string& name, uint32_t width, uint32_t height) override;
    size_t MapCount() override;
    void SetCurrentMap(size_t mapIndex) override;
    void PerformOnce(GUnitCreature& creature, int32_t animation, float seconds) override;

private:
    GScenario& scenario_;
};
