// Taking a unit or battalion out of every selection.
#include "scenario/g_scenario.h"

#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"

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
