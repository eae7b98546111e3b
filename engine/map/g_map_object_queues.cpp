// GMapObjectQueues: re-filing, hover changes, garrison entries and exits, waiting creations.
#include "map/g_map_object_queues.h"

#include "map/g_ai_map.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "stx/queue_round.h"

#include <algorithm>
#include <iterator>

namespace {
template <class T> void EraseValue(std::vector<T>& list, const T& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}
} // namespace

void GMapObjectQueues::QueueMovedObject(GMapObjectBase& object) {
    if (object.MoveQueued) return;
    object.MoveQueued = true;
    movedObjects_.push_back(object.ID);
}

void GMapObjectQueues::RefileMovedObjects(GAIMap& map) {
    std::sort(movedObjects_.begin(), movedObjects_.end());
    for (uint32_t id : movedObjects_) {
        GMapObjectBase* object = objectIndex_ ? objectIndex_->Find(id) : nullptr;
        // Skips the entry of a deleted object, also when a later object took its ID, and the second
        // entry of an object queued under an ID whose deleted holder was queued too.
        if (!object || object->Map != &map || !object->MoveQueued) continue;
        object->MoveQueued = false;
        GMapCell& cell = map.CellAt(object->x, object->y);
        object->UnlinkFromCell(*object->CurrentCell);
        object->LinkToCell(cell);
        object->CurrentCell = &cell;
    }
    movedObjects_.clear();
}

void GMapObjectQueues::AddHoverModifier(uint32_t objectId, float startHover, float endHover, float seconds) {
    const int32_t steps = stx::saturate_cast<int32_t>(seconds * 4.0f + 0.5f);
    if (steps <= 0) return;
    hoverModifiers_[objectId] = GHoverModifier{startHover, endHover - startHover, 0, steps};
}

void GMapObjectQueues::ApplyHoverModifiers() {
    for (auto it = hoverModifiers_.begin(); it != hoverModifiers_.end();) {
        GMapObjectBase* object = objectIndex_ ? objectIndex_->Find(it->first) : nullptr;
        GHoverModifier& modifier = it->second;
        if (!object) {
            it = hoverModifiers_.erase(it);
            continue;
        }
        ++modifier.counter;
        object->Hover =
            static_cast<float>(modifier.counter) * modifier.hoverDelta / static_cast<float>(modifier.steps) +
            modifier.startHover;
        it = modifier.counter >= modifier.steps ? hoverModifiers_.erase(it) : std::next(it);
    }
}

void GMapObjectQueues::RunGarrisonQueues(uint32_t writeSceneIndex) {
    GUnitServices* unitServices = UnitServices();
    const stx::queue_round<std::pair<uint32_t, uint32_t>> entries(garrisonEntries_, spareGarrisonEntries_);
    for (const auto& [biId, creatureId] : entries) {
        GMapObjectBase* creature = objectIndex_ ? objectIndex_->Find(creatureId) : nullptr;
        if (!creature || !creature->Is(GObjectKind::Creature)) continue;
        GMapObjectBase* bi = objectIndex_->Find(biId);
        if (bi && !bi->Is(GObjectKind::BI)) bi = nullptr;
        if (!unitServices) continue;
        if (!bi || !unitServices->AddToGarrison(*bi, *creature, writeSceneIndex))
            unitServices->Idle(*creature);
    }

    const stx::queue_round<uint32_t> exits(garrisonExits_, spareGarrisonExits_);
    for (uint32_t id : exits) {
        GMapObjectBase* creature = objectIndex_ ? objectIndex_->Find(id) : nullptr;
        if (creature && creature->Is(GObjectKind::Creature) && unitServices)
            unitServices->Ungarrison(*creature);
    }
}

void GMapObjectQueues::RunPendingCreations(const GAIMap& map, bool fresh, bool reload) {
    GUnitServices* unitServices = UnitServices();
    const stx::queue_round<uint32_t> pending(pendingCreations_, spareCreations_);
    for (uint32_t id : pending) {
        GMapObjectBase* object = objectIndex_ ? objectIndex_->Find(id) : nullptr;
        if (!object || object->Map != &map || !LuaEngineMainState) continue;
        if (reload && unitServices) unitServices->RaiseReload(*object);
        // The reload handler may have deleted it.
        if (objectIndex_->Find(id) != object) continue;
        object->OnCreated(*LuaEngineMainState, fresh);
    }
}

void GMapObjectQueues::Forget(const GMapObjectBase& object) {
    // A later object may take the ID (a saved ID given by a script) while the entries wait: it must
    // not be completed or released in the deleted one's place, nor deleted at take-down. A moved-
    // object entry may stay: the update re-files only objects that are queued.
    EraseValue(pendingCreations_, object.ID);
    EraseValue(garrisonExits_, object.ID);
}

void GMapObjectQueues::DeleteWaitingExits(const GAIMap& map) {
    for (uint32_t id : garrisonExits_) {
        GMapObjectBase* creature = objectIndex_ ? objectIndex_->Find(id) : nullptr;
        if (creature && creature->Map == &map && creature->PrevInCell == UnlinkedMarker()) delete creature;
    }
    garrisonExits_.clear();
}
