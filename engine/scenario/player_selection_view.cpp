// What the scene shows of a player's selection: the summary the cursor reads and the highlights,
// rally flags and order flags published into the scene a step has just written.
#include "scenario/g_player.h"

#include "creatures/g_battalion.h"
#include "creatures/g_unit_creature.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "objects/g_map_object_base.h"
#include "scenario/scenario_scene_renderer.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_building.h"

namespace {

void AddRallyFlag(GAIMap& map, GUnitBI& unit, GSelectionHighlights& out) {
    const GUnitBuilding* building = unit.As<GUnitBuilding>();
    if (!building) return;
    const GMapLocation& rally = building->RallyPoint;
    if (!(rally.x >= 0.0f && rally.y >= 0.0f && rally.walkLevel >= 0)) return;
    out.rallyFlags.push_back({&unit, {rally.x, rally.y, map.GetStandingLevel(rally), 0.0f}});
}

// A creature's flag stands on the destination it is filed at, keyed by its last task order.
void AddOrderFlag(GUnitCreature& creature, GSelectionHighlights& out) {
    const GCreatureDest& goal = creature.Destination();
    if (!goal.cell) return;
    out.orderFlags.push_back({creature.FormationID, goal.x, goal.y, goal.walkLevel, creature.IsMoving()});
}

// The twins of the entry's unit or of every member of its battalion.
void AddSelected(const GSelectionEntry& entry, GSelectionHighlights& out) {
    if (entry.unit)
        out.selected.push_back(entry.unit);
    else if (entry.battalion)
        for (const auto& [id, member] : entry.battalion->Members())
            out.selected.push_back(member);
}

} // namespace

GSelectionSummary GPlayer::GetSelectionSummary() const {
    GSelectionSummary summary;
    if (selection.entries.empty()) return summary;
    summary.hasSelection = true;
    for (uint32_t i = 0; i < PlayerCount; ++i)
        summary.alliedWith[i] = relations[i] == GPlayerRelation::Ally;
    for (const GSelectionEntry& entry : selection.entries) {
        const GMapObjectBase* lead = entry.LeadObject();
        const GUnitBITemplate* t = lead ? lead->Template->As<GUnitBITemplate>() : nullptr;
        if (!t) continue;
        summary.includeMask |= t->TargetIncludeSubTypes;
        summary.excludeMask &= t->TargetExcludeSubTypes;
    }
    return summary;
}

void GPlayer::PublishSelectionHighlights(uint32_t sceneIndex, GAIMap& map) {
    highlights_.Clear();
    highlights_.owner = static_cast<int32_t>(index);
    if (!focusEntry.IsEmpty()) {
        AddSelected(focusEntry, highlights_);
    } else {
        for (const GSelectionEntry& entry : selection.entries) {
            AddSelected(entry, highlights_);
            if (entry.unit) {
                AddRallyFlag(map, *entry.unit, highlights_);
                if (auto* creature = entry.unit->As<GUnitCreature>()) AddOrderFlag(*creature, highlights_);
            } else if (entry.battalion) {
                for (const auto& [id, member] : entry.battalion->Members())
                    AddOrderFlag(*member, highlights_);
            }
        }
    }
    if (ScenarioSceneRenderer* renderer = scene_renderer.get())
        renderer->PublishSelection({&map, sceneIndex}, highlights_);
}
