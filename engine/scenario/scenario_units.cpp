// The scenario's unit helpers: taking a unit or battalion out of every selection, calling a script
// function for a player's objects of one template.
#include "scenario/g_scenario.h"

#include "base/engine_log.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"

void GScenario::RunQueuedUnitOrders() {
    if (GUnitServices* services = UnitServices())
        services->ProcessUnitOrderQueue(*this, unitOrders_);
    else
        unitOrders_.Clear();
}

void GScenario::BattalionHeartBeats() {
    GUnitServices* services = UnitServices();
    if (!services) return;
    // A heartbeat may end a battalion: the next one is looked up after each call. Battalions made
    // during the pass beat in it too, but only so many: a handler that makes a battalion each time
    // would otherwise keep one step running for ever. The rest beat from the next step on.
    const size_t visitLimit = battalionIndex_.size() + BattalionPassCreationMargin;
    size_t visited = 0;
    for (auto it = battalionIndex_.begin(); it != battalionIndex_.end();) {
        const uint32_t id = it->id;
        if (visited++ == visitLimit) {
            engine_log << "Battalion heartbeats made more than " << BattalionPassCreationMargin
                       << " battalions in one pass; battalion " << id
                       << " and later ones wait for the next step" << std::endl;
            return;
        }
        services->HeartBeat(*it->value, state_);
        it = battalionIndex_.upper_bound(id);
    }
}

void GScenario::RemoveFromSelections(const GSelectionEntry& entry, int32_t owner) {
    for (const auto& player : players_) {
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
    GUnitServices* services = UnitServices();
    if (!services) return;
    RemoveFromSelections(GSelectionEntry(&unit, nullptr), services->UnitObject(unit).GetPlayer());
}

void GScenario::RemoveBattalionFromSelections(GBattalion& battalion) {
    GUnitServices* services = UnitServices();
    if (!services) return;
    RemoveFromSelections(GSelectionEntry(nullptr, &battalion), services->BattalionOwner(battalion));
}

void GScenario::ForEachPlayerObjectOfTemplate(LuaState& state, CLuaObjectRef& function, uint32_t player,
                                              const GMapObjectBaseTemplate* objectTemplate) {
    if (!objectTemplate || player >= MapCellPlayerCount) return;
    for (const auto& map : maps_.List()) {
        const uint32_t cellCount = map->CellsAcross() * map->CellsDown();
        // Cells in index order: rows from 0, columns from 0 within a row.
        for (uint32_t cell = 0; cell < cellCount && !function.IsEmpty(); ++cell) {
            GMapCellPlayerLists& lists = map->CellByIndex(cell).players[player];
            GMapCellList& list = objectTemplate->Is(GObjectKind::Creature)   ? lists.creatures
                                 : objectTemplate->Is(GObjectKind::Building) ? lists.buildings
                                                                             : lists.BIs;
            list.CallForEachOfTemplate(state, function, objectTemplate);
        }
        if (function.IsEmpty()) return;
    }
}
