// Taking a unit or battalion out of every selection.
#include "scenario/g_scenario.h"

#include "creatures/g_battalion.h"
#include "units/g_unit_bi.h"

// Takes one unit or battalion entry out of the players' lists. The owner loses it from the
// selection and every numbered group, while other players only have a matching focusEntry reset.
void GScenario::RemoveFromSelections(const GSelectionEntry& entry, int32_t owner) {
    for (const auto& player : players_) {
        if (owner == static_cast<int32_t>(player->index)) {
            player->selection.Remove(entry);
            for (GSelectionList& group : player->numberedGroups) {
                // Groups that did not hold the entry are neither sorted again nor reported through
                // groupsChanged.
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
    RemoveFromSelections(GSelectionEntry(&unit, nullptr), unit.GetPlayer());
}

void GScenario::RemoveBattalionFromSelections(GBattalion& battalion) {
    RemoveFromSelections(GSelectionEntry(nullptr, &battalion), battalion.Owner);
}
