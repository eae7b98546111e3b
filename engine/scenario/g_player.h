// GPlayer: one of the nine players of the running scenario, with its resources, relations, queue of
// input events and the registries of what it owns.
#pragma once

#include "base/engine_settings.h"
#include "scenario/g_input_event.h"
#include "scenario/g_selection_info.h"
#include "scenario/g_selection_list.h"
#include "scenario/scenario_scene_renderer.h"
#include "script/collector.h"
#include "stx/sorted_id_map.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class GAIMap;
class GScenario;
class GUnitBI;
class GBattalion;
class GMapObjectBase;
class LuaState;

// Relations of one player towards another.
namespace GPlayerRelation {
constexpr int32_t Enemy = 0;
constexpr int32_t Neutral = 1;
constexpr int32_t Ally = 2;
} // namespace GPlayerRelation

constexpr uint32_t PlayerCount = 9;
constexpr uint32_t PlayerResourceCount = 16;
static_assert(PlayerCount == 9, "the selection summary names one allied-with flag per player");

// What the scene keeps of the selection list for the cursor: an empty list gives no selection, every
// player allied, include mask 0 and exclude mask all ones.
struct GSelectionSummary {
    bool hasSelection = false;
    std::array<bool, PlayerCount> alliedWith{true, true, true, true, true, true, true, true, true};
    uint32_t includeMask = 0;
    uint32_t excludeMask = 0xFFFFFFFFu;
};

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
    void AddBattalion(GBattalion& battalion);
    void RemoveBattalion(GBattalion& battalion);
    // Empties the selection (its primary ID to 0 when it held anything) and the focus entry.
    void ClearSelection();
    // Empties every numbered group, primary IDs included.
    void ClearNumberedGroups();

    // Runs one selection, group or order event (the kinds the scenario does not run itself). Malformed
    // events write "Input Event has bad parameters" and change nothing.
    void DispatchInputEvent(const GInputEvent& event);

    // The selection, the focus entry and the groups. Only entries this player owns enter the
    // selection and the groups; an entry of another player can only become the focus entry.
    // An own entry is inserted (a set focus entry emptied first, the list first when the entry's
    // template has a singular interface); another player's living entry becomes the focus entry.
    void AddToSelection(const GSelectionEntry& entry, bool toggle);
    void AddUnitToSelection(GUnitBI& unit);
    void RemoveFromSelection(const GSelectionEntry& entry);
    // When the old unit's entry leaves the selection, the new one's enters and its ID is recorded.
    void ReplaceSelectedUnit(GUnitBI& oldUnit, GUnitBI& newUnit);
    // Group n (0 to 29) becomes the selection / the selection a copy of group n; false for another n.
    bool GroupSelection(int32_t n);
    bool SelectGroup(int32_t n);
    void AddToNumberedGroup(int32_t n, GUnitBI& unit);
    void RemoveFromNumberedGroup(int32_t n, GUnitBI& unit);
    // 0: the focus entry; i >= 1: selection entry i; anything else an empty entry.
    GSelectionEntry GetSelectionEntry(int64_t i) const;
    // 0 while the focus entry is set; else the creature and battalion entries of the selection.
    uint32_t CountSelectedCreatures() const;
    // Whether the first selection entry is the unit or the unit's battalion.
    bool IsPrimarySelection(GUnitBI& unit) const;
    // Sets the gestation-changed flag when the unit is selected as a unit entry.
    void NoteSelectedUnitChanged(GUnitBI& unit);
    // The unit (a battalion's first member) of the first selection entry says "OnSpeak" with the code.
    void SpeakFirstSelected(int32_t code);
    // Truncated positions summed and divided as unsigned integers; the level most entries stand on,
    // the lowest on a tie; (0, 0, 0) for an empty list.
    static GMapLocation GetSelectionAverageLocation(const GSelectionList& list);

    // The summary of the selection list (the focus entry does not count) the scene keeps.
    GSelectionSummary GetSelectionSummary() const;
    // Hands the scene of the map's buffer the twins to highlight (the focus entry's alone while it is
    // set), the rally flags of selected buildings and the order flags of selected creatures.
    void PublishSelectionHighlights(uint32_t sceneIndex, GAIMap& map);

    // The interface's tables, pushed into the interface's script state (one value each).
    // One record for the focus entry while it is set, else one per selection entry; each entry's
    // GetStatTable runs in the main state.
    void PushSelectionTable(std::vector<GSelectionInfo>& records);
    static void PushSelectionActionersTable(const GSelectionInfo& record, LuaState& state);
    void PushNumberedGroupsTable(LuaState& state, uint32_t textureClassTag) const;
    void PushResourcesTable(LuaState& state) const;
    void PushObjectivesTable(LuaState& state) const;
    void PushGestationTable(LuaState& state, uint32_t textureClassTag) const;
    void PushActionerRefreshTable(LuaState& state, uint32_t textureClassTag) const;

    // Orders to the selection; only this player's taskable entries are ordered.
    void TaskOnObject(GMapObjectBase& target, bool flag);
    void TaskToLocation(const GMapLocation& location, bool flag, float endX, float endY);
    // Lays the entries out in rows facing the order and queues one order per entry.
    void ArrangeGroupOrder(const GMapLocation& location, bool flag, std::vector<GSelectionEntry>& entries,
                           uint32_t formationID, std::array<float, 2> drag, GMapObjectBase* target);
    void SetSelectionStance(int32_t stance);
    void RemoveGestation(const std::string& templateName);
    // Runs the named actioner of every selected entry whose template has it, with ActionerTable set
    // to the event's named values while the handlers run.
    void PressActioner(const GInputEvent& event);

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
    // Reused by every publication.
    GSelectionHighlights highlights_;
    // Reused by every order: the entries of one order and their layout.
    std::vector<GSelectionEntry> orderEntries_;
    // Takes turns with the input queue (stx::queue_round).
    std::vector<GInputEvent> spareInputQueue_;
};
