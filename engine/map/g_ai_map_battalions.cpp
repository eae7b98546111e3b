// GAIMap: the creation of battalions with their creatures, and of corpses restored from a save.
#include "map/g_ai_map.h"
#include "map/g_unit_services.h"
#include "objects/creation_switch.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"

#include <algorithm>

namespace {
// Creates corpses and battalions for a map, the battalions either with new creatures or around an
// existing one. The map's unit services do much of the making, and each creation method returns
// null when they or a fitting template are missing. A new battalion is filled slot by slot from
// its formation, each creature being linked to its cell and joined to the battalion before any
// creation handler runs. Those handlers then run at once or wait in the queue, depending on the
// top of the creation switch.
bool IsBattalionTemplate(const GMapObjectBaseTemplate* objectTemplate) {
    return objectTemplate && objectTemplate->Is(GObjectKind::Battalion);
}
} // namespace

// The caller's id is passed on unchanged, so a restored corpse keeps it and the object index hands
// out none.
GMapObjectBase* GAIMap::NewDeadObject(GMapObjectBaseTemplate* objectTemplate, uint32_t id,
                                      GMapLocation location, float hover, std::array<float, 3> forward,
                                      std::array<float, 3> up, int32_t player) {
    GUnitServices* services = UnitServices();
    // Only unit templates carry what a corpse shows.
    if (!objectTemplate || !objectTemplate->Is(GObjectKind::UnitObject) || !services) return nullptr;
    if (PlacementTransform.active) {
        const std::array<float, 2> placed = PlacementTransform.Point(location.x, location.y);
        location.x = placed[0];
        location.y = placed[1];
    }
    GMapObjectBase* object =
        services->MakeDeadObject(*this, *objectTemplate, id, location, hover, forward, up, player);
    // Linking needs the finished object, with CurrentCell already set by the services.
    if (object) object->LinkToCell(*object->CurrentCell);
    return object;
}

std::shared_ptr<GBattalion> GAIMap::NewBattalion(LuaState& state, GMapObjectBaseTemplate* battalionTemplate,
                                                 GMapLocation location, int32_t player, float directionX,
                                                 float directionY) {
    GUnitServices* services = UnitServices();
    if (!IsBattalionTemplate(battalionTemplate) || !services) return nullptr;
    GMapObjectBaseTemplate& templ = *battalionTemplate;
    std::shared_ptr<GBattalion> battalion = services->CreateBattalion(*this, templ, player);
    if (!battalion) return nullptr;

    // The facing takes the transform's linear part even outside a map copy, where it is the identity.
    const std::array<float, 2> facing = PlacementTransform.Direction(directionX, directionY);
    const float fx = facing[0], fy = facing[1];
    const int32_t cap = services->InitialMemberCap(templ);
    std::vector<uint32_t> members;
    for (const GFormationSlot& slot : services->FormationSlots(templ)) {
        // The cap counts creatures made, not slots passed: with a cap of 3 and a failure in the
        // second slot, the first, third and fourth are used.
        if (static_cast<int32_t>(members.size()) >= cap) break;
        // Turns the slot by the facing, which acts as cosine and sine: facing (0, 1) takes slot
        // (10, 0) to offset (0, 10).
        const float offsetX = slot.x * fx - slot.y * fy;
        const float offsetY = slot.x * fy + slot.y * fx;
        const std::array<float, 2> placed = PlacementTransform.Point(location.x + offsetX, location.y + offsetY);
        const uint32_t id = objectIndex_ ? objectIndex_->NextObjectID(templ.Name) : 0;
        GMapObjectBase* creature = templ.CreateObject(*this, id, {placed[0], placed[1], location.walkLevel},
                                                      0.0f, {fx, fy, 0.0f}, {0.0f, 0.0f, 1.0f}, player);
        if (!creature) continue;
        creature->LinkToCell(*creature->CurrentCell);
        services->AddMember(battalion, *creature);
        members.push_back(creature->ID);
    }

    // Handlers and queue entries follow ascending id, whatever order the slots were filled in.
    std::sort(members.begin(), members.end());
    if (!CreationSwitchTop()) {
        for (uint32_t id : members)
            objectQueues_.QueueCreation(id);
        return battalion;
    }
    for (uint32_t id : members) {
        // An earlier member's handler may have deleted this one.
        GMapObjectBase* creature = objectIndex_ ? objectIndex_->Find(id) : nullptr;
        if (creature && creature->Map == this) creature->OnCreated(state, true);
    }
    return battalion;
}

// The creature must already exist; it is only joined here, neither linked nor announced again, and
// the battalion takes its player.
std::shared_ptr<GBattalion> GAIMap::NewBattalionFromCreature(GMapObjectBaseTemplate* battalionTemplate,
                                                             uint32_t battalionId, GMapObjectBase* creature) {
    GUnitServices* services = UnitServices();
    if (!IsBattalionTemplate(battalionTemplate) || !creature || !creature->Is(GObjectKind::Creature) ||
        !services)
        return nullptr;
    std::shared_ptr<GBattalion> battalion =
        services->CreateBattalionWithID(*this, *battalionTemplate, battalionId, creature->GetPlayer());
    if (battalion) services->AddMember(battalion, *creature);
    return battalion;
}
