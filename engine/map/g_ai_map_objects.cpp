// GAIMap: the object grid's per-step bookkeeping (hover changes, re-filing, bounds, garrisons), object
// creation and deletion, and the object dumps.
#include "map/g_ai_map.h"
#include "map/g_ai_map_script.h"
#include "map/g_unit_services.h"
#include "objects/creation_switch.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "stx/queue_round.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {
template <class T> void EraseValue(std::vector<T>& list, const T& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}
} // namespace

GMapObjectBase* GAIMap::NewObject(LuaState& state, GMapObjectBaseTemplate* objectTemplate, uint32_t id,
                                  GMapLocation location, float hover, std::array<float, 3> forward,
                                  std::array<float, 3> up, int32_t player) {
    if (!objectTemplate) return nullptr;
    if (PlacementTransform.active) {
        const std::array<float, 2> placed = PlacePoint(location.x, location.y);
        location.x = placed[0];
        location.y = placed[1];
        for (std::array<float, 3>* v : {&forward, &up}) {
            const std::array<float, 2> turned = PlaceDirection((*v)[0], (*v)[1]);
            (*v)[0] = turned[0];
            (*v)[1] = turned[1];
        }
    }
    GMapObjectBase* object = objectTemplate->CreateObject(*this, id, location, hover, forward, up, player);
    if (!object) return nullptr;
    object->LinkToCell(*object->CurrentCell);
    if (!CreationSwitchTop()) {
        pendingCreations_.push_back(object->ID);
        return object;
    }
    const uint32_t madeId = object->ID;
    object->OnCreated(state, true);
    // A creation handler may have deleted the object; the caller must not get a freed pointer.
    return objectIndex_ && objectIndex_->Find(madeId) != object ? nullptr : object;
}

std::array<float, 2> GAIMap::PlacePoint(float x, float y) const {
    const GPlacementTransform& t = PlacementTransform;
    return {t.a * x + t.b * y + t.tx, t.c * x + t.d * y + t.ty};
}

std::array<float, 2> GAIMap::PlaceDirection(float x, float y) const {
    const GPlacementTransform& t = PlacementTransform;
    return {t.a * x + t.b * y, t.c * x + t.d * y};
}

void GAIMap::ForgetObject(const GMapObjectBase& object) {
    // A later object may take the ID (a saved ID given by a script) while the entries wait: it must
    // not be completed or released in the deleted one's place, nor deleted at take-down. A moved-
    // object entry may stay: the update re-files only objects that are queued.
    EraseValue(pendingCreations_, object.ID);
    EraseValue(garrisonExits_, object.ID);
}

void GAIMap::DeleteObject(GMapObjectBase* object) {
    if (!object) return;
    object->UnlinkFromCell(*object->CurrentCell);
    object->OnRemoved();
    // Its destruction handler may have moved it, which files it in a cell again.
    object->UnlinkFromCell(*object->CurrentCell);
    if (objectIndex_) objectIndex_->EraseObject(object->ID, object);
    if (LuaEngineMainState) object->SetScriptName(*LuaEngineMainState, CLuaObjectRef());
    ForgetObject(*object);
    delete object;
}

void GAIMap::RunPendingCreations(bool fresh, bool reload) {
    GUnitServices* unitServices = UnitServices();
    const stx::queue_round<uint32_t> pending(pendingCreations_, spareCreations_);
    for (uint32_t id : pending) {
        GMapObjectBase* object = objectIndex_ ? objectIndex_->Find(id) : nullptr;
        if (!object || object->Map != this || !LuaEngineMainState) continue;
        if (reload && unitServices) unitServices->RaiseReload(*object);
        // The reload handler may have deleted it.
        if (objectIndex_->Find(id) != object) continue;
        object->OnCreated(*LuaEngineMainState, fresh);
    }
}

void GAIMap::QueueMovedObject(GMapObjectBase& object) {
    if (object.MoveQueued) return;
    object.MoveQueued = true;
    movedObjects_.push_back(object.ID);
}

void GAIMap::AddHoverModifier(uint32_t objectId, float startHover, float endHover, float seconds) {
    const int32_t steps = stx::saturate_cast<int32_t>(seconds * 4.0f + 0.5f);
    if (steps <= 0) return;
    hoverModifiers_[objectId] = GHoverModifier{startHover, endHover - startHover, 0, steps};
}

void GAIMap::ApplyHoverModifiers() {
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

void GAIMap::Update(uint32_t writeSceneIndex) {
    ApplyHoverModifiers();
    UpdateFogofWar();

    std::sort(movedObjects_.begin(), movedObjects_.end());
    for (uint32_t id : movedObjects_) {
        GMapObjectBase* object = objectIndex_ ? objectIndex_->Find(id) : nullptr;
        // Skips the entry of a deleted object, also when a later object took its ID, and the second
        // entry of an object queued under an ID whose deleted holder was queued too.
        if (!object || object->Map != this || !object->MoveQueued) continue;
        object->MoveQueued = false;
        GMapCell& cell = CellAt(object->x, object->y);
        object->UnlinkFromCell(*object->CurrentCell);
        object->LinkToCell(cell);
        object->CurrentCell = &cell;
    }
    movedObjects_.clear();

    for (GMapCell& cell : cells_)
        cell.UpdateBounds();
    // Built afresh at the step's first search, whatever moved without telling it.
    creatureIndex_.Invalidate();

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

void GAIMap::RefreshAllCells() {
    for (GMapCell& cell : cells_)
        cell.ResettleElevations();
}

void GAIMap::DumpObjects(std::ostream& out) {
    if (!objectIndex_) return;
    std::vector<GMapObjectBase*> mine;
    objectIndex_->ForEach([&](GMapObjectBase* object) {
        if (object->Map == this) mine.push_back(object);
    });
    std::sort(mine.begin(), mine.end(),
              [](const GMapObjectBase* a, const GMapObjectBase* b) { return a->ID < b->ID; });
    for (GMapObjectBase* object : mine)
        object->DebugDump(out);
}

void GAIMap::DumpCells(std::ostream& out) const {
    for (const GMapCell& cell : cells_)
        cell.Dump(out);
}

void GAIMap::DeleteObjectsOnTakeDown() {
    // Creatures waiting to leave a garrison are linked in no cell, so the cells cannot delete them.
    for (uint32_t id : garrisonExits_) {
        GMapObjectBase* creature = objectIndex_ ? objectIndex_->Find(id) : nullptr;
        if (creature && creature->Map == this && creature->PrevInCell == UnlinkedMarker()) delete creature;
    }
    garrisonExits_.clear();
    // Every object goes before any cell: a creature unfiles its destination, which may lie in
    // another cell, whose buckets would otherwise delete it first.
    for (GMapCell& cell : cells_)
        cell.DeleteObjects();
    cells_.clear();
    spareCell_.DeleteObjects();
    RevokeMapScriptValues(*this);
}
