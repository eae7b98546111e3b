// What units ask of the running scenario and its players.
#include "scenario/scenario_unit_world.h"

#include "map/g_ai_map.h"
#include "scenario/g_player.h"
#include "scenario/g_scenario.h"
#include "units/g_unit_bi.h"

namespace {

// Answers what units ask by forwarding to the scenario, its players, its view and its battalion
// index. Player numbers that arrive as signed integers pass InRange before they are cast or used
// as an index, while a unit's Owner is cast directly and the player pointer is tested instead.
// When no player is found, changes to that player are skipped and queries return a fixed default.
bool InRange(int32_t player) {
    return player >= 0 && player < static_cast<int32_t>(PlayerCount);
}

} // namespace

void GScenarioUnitWorld::AddUnit(GUnitBI& unit) {
    if (GPlayer* owner = scenario_.Player(static_cast<uint32_t>(unit.Owner))) owner->AddUnit(unit);
}

bool GScenarioUnitWorld::IsCursorObject(const GMapObjectBase& object) {
    return scenario_.IsCursorObject(object);
}

void GScenarioUnitWorld::RemoveUnit(GUnitBI& unit) {
    if (GPlayer* owner = scenario_.Player(static_cast<uint32_t>(unit.Owner))) owner->RemoveUnit(unit);
}

void GScenarioUnitWorld::RemoveUnitFromSelections(GUnitBI& unit) {
    scenario_.RemoveUnitFromSelections(unit);
}

// Only the first entry of the owner's selection counts. It matches the unit itself or the
// battalion the unit belongs to; the null test on first.battalion keeps a unit without a battalion
// from matching an entry that has none.
bool GScenarioUnitWorld::IsPrimarySelection(GUnitBI& unit) {
    GPlayer* owner = scenario_.Player(static_cast<uint32_t>(unit.Owner));
    if (!owner || owner->selection.entries.empty()) return false;
    const GSelectionEntry& first = owner->selection.entries.front();
    if (first.unit == &unit) return true;
    return first.battalion && unit.GetBattalion() == first.battalion;
}

void GScenarioUnitWorld::SetActionerRefresh(int32_t player) {
    if (GPlayer* owner = InRange(player) ? scenario_.Player(static_cast<uint32_t>(player)) : nullptr)
        owner->actionersChanged = true;
}

int32_t GScenarioUnitWorld::Relation(int32_t player, int32_t other) {
    GPlayer* from = InRange(player) ? scenario_.Player(static_cast<uint32_t>(player)) : nullptr;
    // An unknown player on either side counts as an enemy; this test also guards the index into
    // relations.
    if (!from || !InRange(other)) return GPlayerRelation::Enemy;
    return from->relations[static_cast<size_t>(other)];
}

void GScenarioUnitWorld::ChangeNumberedGroup(GUnitBI& unit, int32_t group, bool add) {
    const int32_t player = unit.GetPlayer();
    GPlayer* owner = InRange(player) ? scenario_.Player(static_cast<uint32_t>(player)) : nullptr;
    if (!owner) return;
    if (add)
        owner->AddToNumberedGroup(group, unit);
    else
        owner->RemoveFromNumberedGroup(group, unit);
}

int32_t GScenarioUnitWorld::LocalPlayer() {
    return scenario_.LocalPlayer();
}

bool GScenarioUnitWorld::SharesView(int32_t player) {
    GPlayer* local = scenario_.LocalGPlayer();
    // The range test must come before the index into shareView.
    return local && InRange(player) && local->shareView[static_cast<size_t>(player)];
}

uint32_t GScenarioUnitWorld::StepCount() {
    return scenario_.StepCount();
}

bool GScenarioUnitWorld::FogOfWar() {
    return scenario_.View().fogOfWar;
}

// The answer is the map's alone; the view's fogOfWar switch is not consulted here.
bool GScenarioUnitWorld::IsFogged(const GAIMap& map, float x, float y) {
    return map.IsFogged(x, y);
}

bool GScenarioUnitWorld::Cinematic() {
    return scenario_.IsCinematic();
}

uint32_t GScenarioUnitWorld::NextObjectID(const char* templateName) {
    return scenario_.NextObjectID(templateName);
}

uint32_t GScenarioUnitWorld::TakeFormationID() {
    return scenario_.IDCounters().TakeFormation();
}

void GScenarioUnitWorld::NoteSelectedUnitChanged(GUnitBI& unit) {
    if (GPlayer* owner = scenario_.Player(static_cast<uint32_t>(unit.Owner)))
        owner->NoteSelectedUnitChanged(unit);
}

int64_t GScenarioUnitWorld::PopulationRoom(int32_t player) {
    GPlayer* owner = InRange(player) ? scenario_.Player(static_cast<uint32_t>(player)) : nullptr;
    // The cap is widened to 64 bits before the subtraction. The room goes negative above the cap:
    // cap 100 with population 120 gives -20. Without a player there is no limit.
    return owner ? int64_t{owner->populationCap} - owner->population : INT64_MAX;
}

void GScenarioUnitWorld::EnterBattalion(uint32_t id, GBattalion& battalion) {
    // A battalion already entered under this ID is replaced, which is why LeaveBattalion compares
    // pointers before it erases.
    scenario_.BattalionIndex().insert_or_assign(id, &battalion);
}

void GScenarioUnitWorld::LeaveBattalion(uint32_t id, GBattalion& battalion) {
    // An entry another battalion took over under the same ID stays.
    GBattalion* const* entry = scenario_.BattalionIndex().find(id);
    if (entry && *entry == &battalion) scenario_.BattalionIndex().erase(id);
}

void GScenarioUnitWorld::AddBattalion(GBattalion& battalion, int32_t owner) {
    if (GPlayer* player = InRange(owner) ? scenario_.Player(static_cast<uint32_t>(owner)) : nullptr)
        player->AddBattalion(battalion);
}

void GScenarioUnitWorld::RemoveBattalion(GBattalion& battalion, int32_t owner) {
    if (GPlayer* player = InRange(owner) ? scenario_.Player(static_cast<uint32_t>(owner)) : nullptr)
        player->RemoveBattalion(battalion);
    // This runs even when owner is out of range, and it goes by the battalion's own Owner field,
    // not by the parameter.
    scenario_.RemoveBattalionFromSelections(battalion);
}
