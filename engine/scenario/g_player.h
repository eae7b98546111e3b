// GPlayer: one of the nine players of the running scenario, with its resources, relations, queue of
// input events and the registries of what it owns.
#pragma once

#include "base/engine_settings.h"
#include "scenario/g_input_event.h"
#include "scenario/g_selection_list.h"
#include "script/collector.h"
#include "stx/sorted_id_map.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class GScenario;
class GUnitBI;
class GBattalion;

// Relations of one player towards another.
namespace GPlayerRelation {
constexpr int32_t Enemy = 0;
constexpr int32_t Neutral = 1;
constexpr int32_t Ally = 2;
} // namespace GPlayerRelation

constexpr uint32_t PlayerCount = 9;
constexpr uint32_t PlayerResourceCount = 16;

// No lock: written by the step (the worker, and input events on the main thread between two workers)
// and read by the interface between steps; the step's join keeps them apart.
class GPlayer {
public:
    GPlayer(GScenario* owner, std::string playerName, const SettingColor& playerColour,
            const SettingColor& minimapPlayerColour, uint32_t playerIndex);
    GPlayer(const GPlayer&) = delete;
    GPlayer& operator=(const GPlayer&) = delete;

    // Runs and empties the input queue in arrival order (main thread, between two step workers).
    void ProcessInputEvents(uint32_t stepCount);

    // Units report themselves here. A battalion template's unit counts through its battalion and
    // changes nothing; others change population, cap, the template's count for this player and the
    // registry their kind selects (building, creature, other BI), setting its modified flag.
    void AddUnit(GUnitBI& unit);
    void RemoveUnit(GUnitBI& unit);
    // A battalion that is destroyed or changes owner; its constructor does the adding side.
    void RemoveBattalion(GBattalion& battalion);
    // Empties the selection (its primary ID to 0 when it held anything) and the focus entry.
    void ClearSelection();
    // Empties every numbered group, primary IDs included.
    void ClearNumberedGroups();

    GScenario* scenario;
    std::string name;
    SettingColor colour;
    SettingColor minimapColour;
    bool showOnMinimap;
    std::array<float, PlayerResourceCount> resources{};
    int32_t population = 0;
    int32_t populationCap = 0;
    uint32_t index;
    std::vector<GInputEvent> inputQueue;
    std::map<int32_t, std::string> objectives;
    CLuaObjectRef civilisation;
    bool actionersChanged = false;
    bool gestationChanged = false;
    bool groupsChanged = false;
    bool objectivesChanged = false;
    std::set<uint32_t> justSelectedIds;
    std::array<bool, PlayerCount> shareView{};
    std::array<int32_t, PlayerCount> relations{};
    // By ID, so that scripts walk them in the same order everywhere.
    stx::sorted_id_map<GUnitBI*> otherBIs;
    bool otherBIsModified = false;
    stx::sorted_id_map<GUnitBI*> buildings;
    bool buildingsModified = false;
    stx::sorted_id_map<GUnitBI*> creatures;
    bool creaturesModified = false;
    stx::sorted_id_map<GBattalion*> battalions;
    bool battalionsModified = false;
    GSelectionEntry focusEntry;
    GSelectionList selection;
    std::array<GSelectionList, NumberedGroupCount> numberedGroups;

private:
    // Takes turns with the input queue (stx::queue_round).
    std::vector<GInputEvent> spareInputQueue_;
};
