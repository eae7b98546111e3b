// What the scene shows of a player's selection: the summary the cursor reads and the highlights,
// rally flags and order flags published into the scene a step has just written.
#include "scenario/g_player.h"

#include "map/g_ai_map.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "scenario/scenario_scene_renderer.h"

namespace {

void AddRallyFlag(GUnitServices& services, GAIMap& map, GMapObjectBase& unit, GSelectionHighlights& out) {
    if (!unit.Is(GObjectKind::Building)) return;
    const GMapLocation rally = services.RallyPoint(unit);
    if (!(rally.x >= 0.0f && rally.y >= 0.0f && rally.walkLevel >= 0)) return;
    out.rallyFlags.push_back({&unit, {rally.x, rally.y, map.GetStandingLevel(rally), 0.0f}});
}

void AddOrderFlag(GUnitServices& services, GMapObjectBase& creature, GSelectionHighlights& out) {
    GMapLocation goal;
    if (!creature.Is(GObjectKind::Creature) || !services.CurrentDestination(creature, goal)) return;
    out.orderFlags.push_back(
        {services.FormationID(creature), goal.x, goal.y, goal.walkLevel, services.IsMoving(creature)});
}

// The twins of the entry's unit or of every member of its battalion.
void AddSelected(GUnitServices& services, const GSelectionEntry& entry, GSelectionHighlights& out) {
    if (entry.unit)
        out.selected.push_back(&services.UnitObject(*entry.unit));
    else if (entry.battalion)
        services.ForEachBattalionMember(*entry.battalion,
                                        [&](GMapObjectBase& member) { out.selected.push_back(&member); });
}

} // namespace

GSelectionSummary GPlayer::GetSelectionSummary() const {
    GSelectionSummary summary;
    GUnitServices* services = UnitServices();
    if (!services || selection.entries.empty()) return summary;
    summary.hasSelection = true;
    for (uint32_t i = 0; i < PlayerCount; ++i)
        summary.alliedWith[i] = relations[i] == GPlayerRelation::Ally;
    for (const GSelectionEntry& entry : selection.entries) {
        const GMapObjectBase* lead = entry.LeadObject();
        if (!lead) continue;
        const auto [include, exclude] = services->TargetSubTypes(*lead->Template);
        summary.includeMask |= include;
        summary.excludeMask &= exclude;
    }
    return summary;
}

void GPlayer::PublishSelectionHighlights(uint32_t sceneIndex, GAIMap& map) {
    highlights_.Clear();
    highlights_.owner = static_cast<int32_t>(index);
    if (GUnitServices* services = UnitServices()) {
        if (!focusEntry.IsEmpty()) {
            AddSelected(*services, focusEntry, highlights_);
        } else {
            for (const GSelectionEntry& entry : selection.entries) {
                AddSelected(*services, entry, highlights_);
                if (entry.unit) {
                    GMapObjectBase& unit = services->UnitObject(*entry.unit);
                    AddRallyFlag(*services, map, unit, highlights_);
                    AddOrderFlag(*services, unit, highlights_);
                } else if (entry.battalion) {
                    services->ForEachBattalionMember(*entry.battalion, [&](GMapObjectBase& member) {
                        AddOrderFlag(*services, member, highlights_);
                    });
                }
            }
        }
    }
    if (ScenarioSceneRenderer* renderer = scene_renderer.get())
        renderer->PublishSelection({&map, sceneIndex}, highlights_);
}
