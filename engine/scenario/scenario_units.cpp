// The scenario's unit helpers: taking a unit or battalion out of every selection, calling a script
// function for a player's objects of one template, and the path map's garrison test.
#include "scenario/g_scenario.h"

#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "scenario/scenario_unit_services.h"

#include <atomic>

namespace {

std::atomic<GScenarioUnitServices*> installedServices{nullptr};

} // namespace

GScenarioUnitServices* ScenarioUnitServices() {
    return installedServices.load(std::memory_order_acquire);
}

void SetScenarioUnitServices(GScenarioUnitServices* services) {
    installedServices.store(services, std::memory_order_release);
}

void GScenario::RunQueuedUnitOrders() {
    if (GScenarioUnitServices* services = ScenarioUnitServices()) services->ProcessQueuedUnitOrders(*this);
}

void GScenario::BattalionHeartBeats() {
    GScenarioUnitServices* services = ScenarioUnitServices();
    if (!services) return;
    // A heartbeat may end a battalion: the next one is looked up after each call.
    for (auto it = battalionIndex.begin(); it != battalionIndex.end();) {
        const uint32_t id = it->id;
        services->HeartBeat(*it->value, state_);
        it = battalionIndex.upper_bound(id);
    }
}

void GScenario::RemoveFromSelections(const GSelectionEntry& entry, int32_t owner) {
    for (const auto& player : players) {
        if (owner == static_cast<int32_t>(player->index)) {
            player->selection.Remove(entry);
            for (GSelectionList& group : player->numberedGroups) {
                if (!group.Remove(entry)) continue;
                player->groupsChanged = true;
                group.Sort();
            }
        } else if (player->focusEntry == entry) {
            player->focusEntry = {};
        }
    }
}

void GScenario::RemoveUnitFromSelections(GUnitBI& unit) {
    GScenarioUnitServices* services = ScenarioUnitServices();
    if (!services) return;
    RemoveFromSelections(GSelectionEntry(&unit, nullptr), services->UnitObject(unit).GetPlayer());
}

void GScenario::RemoveBattalionFromSelections(GBattalion& battalion) {
    GScenarioUnitServices* services = ScenarioUnitServices();
    if (!services) return;
    RemoveFromSelections(GSelectionEntry(nullptr, &battalion), services->BattalionOwner(battalion));
}

void GScenario::ForEachPlayerObjectOfTemplate(LuaState& state, CLuaObjectRef& function, uint32_t player,
                                              const GMapObjectBaseTemplate* objectTemplate) {
    if (!objectTemplate || player >= MapCellPlayerCount) return;
    for (const auto& map : maps) {
        const uint32_t cellCount = map->CellsAcross() * map->CellsDown();
        // Cells in index order: rows from 0, columns from 0 within a row.
        for (uint32_t cell = 0; cell < cellCount && !function.IsEmpty(); ++cell) {
            GMapCellPlayerLists& lists = map->CellByIndex(cell).players[player];
            GMapCellList& list = objectTemplate->IsCreature()   ? lists.creatures
                                 : objectTemplate->IsBuilding() ? lists.buildings
                                                                : lists.BIs;
            list.CallForEachOfTemplate(state, function, objectTemplate);
        }
        if (function.IsEmpty()) return;
    }
}

bool GarrisonHasRoom(uint32_t objectId, int32_t mode) {
    GScenarioUnitServices* services = ScenarioUnitServices();
    if (!services || !engine_core.exists()) return false;
    const auto* scenario = dynamic_cast<const GScenario*>(engine_core->scenario.get());
    if (!scenario) return false;
    GMapObjectBase* object = scenario->objectIndex.Find(objectId);
    GUnitBI* unit = object ? object->AsBI() : nullptr;
    if (!unit) return false;
    const GGarrisonRoom room = services->GarrisonRoom(*unit);
    if (mode == 0) return room.garrisoned + room.called < room.cap;
    return room.garrisoned < room.manualCap;
}
