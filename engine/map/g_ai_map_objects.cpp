// GAIMap: object creation and deletion, the per-step update of the object grid (its queues, the fog,
// the cell bounds), and the object dumps.
#include "map/g_ai_map.h"
#include "map/g_ai_map_script.h"
#include "objects/creation_switch.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"
#include "script/global_state.h"
#include "script/state.h"

#include <algorithm>
#include <ostream>

GMapObjectBase* GAIMap::NewObject(LuaState& state, GMapObjectBaseTemplate* objectTemplate, uint32_t id,
                                  GMapLocation location, float hover, std::array<float, 3> forward,
                                  std::array<float, 3> up, int32_t player) {
    if (!objectTemplate) return nullptr;
    if (PlacementTransform.active) {
        const std::array<float, 2> placed = PlacementTransform.Point(location.x, location.y);
        location.x = placed[0];
        location.y = placed[1];
        for (std::array<float, 3>* v : {&forward, &up}) {
            const std::array<float, 2> turned = PlacementTransform.Direction((*v)[0], (*v)[1]);
            (*v)[0] = turned[0];
            (*v)[1] = turned[1];
        }
    }
    GMapObjectBase* object = objectTemplate->CreateObject(*this, id, location, hover, forward, up, player);
    if (!object) return nullptr;
    object->LinkToCell(*object->CurrentCell);
    if (!CreationSwitchTop()) {
        objectQueues_.QueueCreation(object->ID);
        return object;
    }
    const uint32_t madeId = object->ID;
    object->OnCreated(state, true);
    // A creation handler may have deleted the object; the caller must not get a freed pointer.
    return objectIndex_ && objectIndex_->Find(madeId) != object ? nullptr : object;
}

void GAIMap::DeleteObject(GMapObjectBase* object) {
    if (!object) return;
    object->UnlinkFromCell(*object->CurrentCell);
    object->OnRemoved();
    // Its destruction handler may have moved it, which files it in a cell again.
    object->UnlinkFromCell(*object->CurrentCell);
    if (objectIndex_) objectIndex_->EraseObject(object->ID, object);
    if (LuaEngineMainState) object->SetScriptName(*LuaEngineMainState, CLuaObjectRef());
    objectQueues_.Forget(*object);
    delete object;
}

void GAIMap::Update(uint32_t writeSceneIndex) {
    objectQueues_.ApplyHoverModifiers();
    UpdateFogofWar();
    objectQueues_.RefileMovedObjects(*this);
    destinationIndex_.RemakeBucketBounds(cells_, blocksAcross_);
    for (GMapCell& cell : cells_)
        cell.UpdateBounds();
    // The largest collision radius taken again at the step's first search, whatever changed a size
    // without telling it.
    creatureIndex_.Recheck();
    objectQueues_.RunGarrisonQueues(writeSceneIndex);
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
    objectQueues_.DeleteWaitingExits(*this);
    // Every object goes before any cell: a creature unfiles its destination, which may lie in
    // another cell, whose buckets would otherwise delete it first.
    for (GMapCell& cell : cells_)
        cell.DeleteObjects();
    cells_.clear();
    creatureIndex_.Reset();
    spareCell_.DeleteObjects();
    RevokeMapScriptValues(*this);
}
