// A player's registries of its units and battalions with their population, and emptying its
// selection and groups.
#include "scenario/g_player.h"

#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"

namespace {

struct UnitRegistry {
    stx::sorted_id_map<GUnitBI*>& units;
    bool& modified;
};

UnitRegistry RegistryFor(GPlayer& player, const GMapObjectBaseTemplate& objectTemplate) {
    if (objectTemplate.Is(GObjectKind::Building)) return {player.buildings, player.buildingsModified};
    if (objectTemplate.Is(GObjectKind::Creature)) return {player.creatures, player.creaturesModified};
    return {player.otherBIs, player.otherBIsModified};
}

// Template values come from scripts: the sums wrap instead of overflowing.
int32_t AddWrapping(int32_t total, int32_t sign, int32_t value) {
    const uint32_t change = sign < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return static_cast<int32_t>(static_cast<uint32_t>(total) + change);
}

// Adds (sign 1) or takes away (sign -1) the template's population, cap and count for the player;
// templates of other kinds count nothing.
void CountPopulation(GPlayer& player, GMapObjectBaseTemplate& objectTemplate, int32_t sign) {
    GUnitBITemplate* t = objectTemplate.As<GUnitBITemplate>();
    if (!t) return;
    player.population = AddWrapping(player.population, sign, t->PopValue);
    player.populationCap = AddWrapping(player.populationCap, sign, t->PopCapValue);
    if (player.index >= UnitPlayerCount) return;
    int32_t& count = t->PlayerInstanceCount[player.index];
    count = AddWrapping(count, sign, 1);
}

// A unit arriving (sign 1) or leaving (sign -1): its population and its registry entry.
void EnterUnit(GPlayer& player, GUnitBI& unit, int32_t sign) {
    GMapObjectBaseTemplate& objectTemplate = *unit.Template;
    if (objectTemplate.Is(GObjectKind::Battalion)) return;
    CountPopulation(player, objectTemplate, sign);
    UnitRegistry registry = RegistryFor(player, objectTemplate);
    if (sign > 0)
        registry.units.insert_or_assign(unit.ID, &unit);
    else
        registry.units.erase(unit.ID);
    registry.modified = true;
}

} // namespace

void GPlayer::AddUnit(GUnitBI& unit) {
    EnterUnit(*this, unit, 1);
}

void GPlayer::RemoveUnit(GUnitBI& unit) {
    EnterUnit(*this, unit, -1);
}

void GPlayer::AddBattalion(GBattalion& battalion) {
    CountPopulation(*this, *battalion.Template, 1);
    battalions.insert_or_assign(battalion.ID, &battalion);
    battalionsModified = true;
}

void GPlayer::RemoveBattalion(GBattalion& battalion) {
    CountPopulation(*this, *battalion.Template, -1);
    battalions.erase(battalion.ID);
    battalionsModified = true;
}

void GPlayer::ClearSelection() {
    selection.Clear();
    focusEntry = {};
}

void GPlayer::ClearNumberedGroups() {
    for (GSelectionList& group : numberedGroups) {
        group.entries.clear();
        group.primaryID = 0;
    }
}
