// The BI unit's garrison: entering, the one-per-step exit, and the called-creature set.
#include "units/g_unit_bi.h"

#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "objects/g_object_id_index.h"
#include "script/state.h"
#include "units/g_creature_hooks.h"
#include "units/g_unit_bi_template.h"

#include <cmath>
#include <set>
#include <vector>

// Keeps creatures inside a unit as a list of IDs and tracks a separate set of called creatures.
// AddToGarrison asks GarrisonRefusal, which returns a reason or null, then takes the creature off
// the map's cells and appends its ID. HideGarrisonedFromView hides the members' twins and lets at
// most one leave per call, from the front, so the order is first in, first out. Since IDs can
// outlive their objects, members are looked up through GarrisonMember at the time of use.
const char* GUnitBI::GarrisonRefusal(const GMapObjectBase& creature) const {
    if (&creature == this) return "a unit cannot hold itself";
    if (creature.Flags & GMapObjectFlags::Garrisoned) return "the creature is garrisoned already";
    const GUnitBI* holder = creature.As<GUnitBI>();
    if (!holder) return nullptr;
    // The creature's own garrison, member by member down; each ID is followed once.
    std::vector<uint32_t> pending(holder->GarrisonList.begin(), holder->GarrisonList.end());
    std::set<uint32_t> seen;
    while (!pending.empty()) {
        const uint32_t id = pending.back();
        pending.pop_back();
        // If A holds B and B holds C, adding A to C walks B, then C, and stops here; without this
        // the holders would form a ring.
        if (id == ID) return "the unit is inside the creature's own garrison";
        if (!seen.insert(id).second) continue;
        if (const GMapObjectBase* member = GarrisonMember(id))
            if (const GUnitBI* inner = member->As<GUnitBI>())
                pending.insert(pending.end(), inner->GarrisonList.begin(), inner->GarrisonList.end());
    }
    return nullptr;
}

bool GUnitBI::AddToGarrison(GMapObjectBase& creature, uint32_t) {
    if (GarrisonRefusal(creature)) return false;
    const GUnitBITemplate& t = BITemplate();
    // The larger cap counts: 5 and 60 allow 60 members.
    const uint32_t cap =
        std::max(static_cast<uint32_t>(t.GarrisonCap), static_cast<uint32_t>(t.GarrisonManualCap));
    if (GarrisonList.size() >= cap) {
        creature.Flags &= ~GMapObjectFlags::Garrisoned;
        return false;
    }
    GCreatureHooks* hooks = CreatureHooks();
    if (GCreatureDest* destination = hooks ? hooks->Destination(creature) : nullptr)
        destination->Remove(*creature.Map, creature);
    // A creature that is in no cell list has nothing to unlink, so the marker is tested first.
    if (creature.CurrentCell && creature.NextInCell != UnlinkedMarker())
        creature.UnlinkFromCell(*creature.CurrentCell);
    creature.Flags |= GMapObjectFlags::Garrisoned;
    GarrisonList.push_back(creature.ID);
    return true;
}

void GUnitBI::HideGarrisonedFromView(uint32_t sceneIndex) {
    if (GarrisonList.empty()) return;
    // Members sit in no cell, so no object pass reaches them: their twins are hidden from here.
    for (uint32_t id : GarrisonList)
        if (auto* member = dynamic_cast<GUnitObject*>(GarrisonMember(id))) member->HideRenderTwin(sceneIndex);
    GCreatureHooks* hooks = CreatureHooks();
    // A front member without a free spot holds back those behind it.
    GMapObjectBase* front = GarrisonMember(GarrisonList.front());
    // A member that is gone takes its turn: it leaves the list.
    if (front && (!hooks || !hooks->FindFreeSpot(*front, Map->Searches()))) return;
    GarrisonList.pop_front();
    if (front) Map->ObjectQueues().QueueGarrisonExit(front->ID);
}

// Null when the ID no longer resolves or names something other than a creature; callers must test
// for it.
GMapObjectBase* GUnitBI::GarrisonMember(uint32_t id) const {
    GObjectIDIndex* index = Map->ObjectIndex();
    GMapObjectBase* member = index ? index->Find(id) : nullptr;
    return member && member->Is(GObjectKind::Creature) ? member : nullptr;
}

void GUnitBI::ReleaseFarthestCalledCreature(uint32_t sparedId) {
    if (GarrisonCalledSlots.empty()) return;
    GObjectIDIndex* index = Map->ObjectIndex();
    GMapObjectBase* farthest = nullptr;
    // Below any real distance, so a creature standing exactly on the unit can still be picked.
    float best = -1.0f;
    for (const auto& [id, count] : GarrisonCalledSlots) {
        if (id == sparedId) continue;
        GMapObjectBase* creature = index ? index->Find(id) : nullptr;
        if (!creature || !creature->Is(GObjectKind::Creature)) {
            // A stale ID: dropped, and nothing else happens in this call.
            GarrisonCalledSlots.erase(id);
            // The erase has ended the life of the loop's current iterator, so the loop must not go
            // on.
            return;
        }
        const float dx = creature->x - x, dy = creature->y - y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance > best) {
            best = distance;
            farthest = creature;
        }
    }
    GCreatureHooks* hooks = CreatureHooks();
    // The creature is set idle, but its entry is not erased here.
    if (farthest && hooks) hooks->Idle(*farthest);
}

void GUnitBI::EraseCalledCreature(uint32_t creatureId) {
    GarrisonCalledSlots.erase(creatureId);
}
