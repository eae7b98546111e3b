// A player's registries of its units and battalions with their population, and emptying its
// selection and groups.
#include "scenario/g_player.h"

#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"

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

// Adds (sign 1) or takes away (sign -1) the template's population, cap and count for the player.
void CountPopulation(GPlayer& player, GUnitServices& services, GMapObjectBaseTemplate& objectTemplate,
                     int32_t sign) {
    const GUnitPopulation values = services.Population(objectTemplate);
    player.population = AddWrapping(player.population, sign, values.popValue);
    player.populationCap = AddWrapping(player.populationCap, sign, values.popCapValue);
    services.CountForPlayer(objectTemplate, player.index, sign);
}

// A unit arriving (sign 1) or leaving (sign -1): its population and its registry entry.
void EnterUnit(GPlayer& player, GUnitBI& unit, int32_t sign) {
    GUnitServices* services = UnitServices();
    if (!services) return;
    GMapObjectBase& object = services->UnitObject(unit);
    GMapObjectBaseTemplate& objectTemplate = *object.Template;
    if (objectTemplate.Is(GObjectKind::Battalion)) return;
    CountPopulation(player, *services, objectTemplate, sign);
    UnitRegistry registry = RegistryFor(player, objectTemplate);
    if (sign > 0)
        registry.units.insert_or_assign(object.ID, &unit);
    else
        registry.units.erase(object.ID);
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
    GUnitServices* services = UnitServices();
    if (!services) return;
    if (GMapObjectBaseTemplate* objectTemplate = services->BattalionTemplate(battalion))
        CountPopulation(*this, *services, *objectTemplate, 1);
    battalions.insert_or_assign(services->BattalionID(battalion), &battalion);
    battalionsModified = true;
}

void GPlayer::RemoveBattalion(GBattalion& battalion) {
    GUnitServices* services = UnitServices();
    if (!services) return;
    if (GMapObjectBaseTemplate* objectTemplate = services->BattalionTemplate(battalion))
        CountPopulation(*this, *services, *objectTemplate, -1);
    battalions.erase(services->BattalionID(battalion));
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
