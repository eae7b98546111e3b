// The object grid's cells and lists: linking, bounds, dumps, elevation resettling and destruction.
#include "map/g_map_cell.h"

#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "script/state.h"

#include <ostream>

// Threads map objects into a cell's lists through the links the objects carry, and keeps the 2-D
// boxes over those lists up to date lazily. Linking, unlinking and marking raise flags on the list
// and the cell, and UpdateBounds later remakes the flagged lists' boxes and merges them into the
// cell's. Linking or unlinking a creature also drops the creature listing, which the box rebuild
// reads instead of the links while it is current. The cell owns what is linked: its destruction
// deletes the objects list by list.
void GMapCell::Link(GMapCellList& list, GMapObjectBase& object) {
    object.NextInCell = list.head;
    object.PrevInCell = nullptr;
    if (list.head)
        list.head->PrevInCell = &object;
    else
        list.tail = &object;
    list.head = &object;
    ++list.count;
    list.changed = 1;
    list.pointsCurrent = 0;
    dirty = 1;
    if (IsCreatureList(list)) {
        ++creatureLinks;
        creatureOrderCurrent = 0;
    }
}

// Does nothing for an object already unlinked, or for one without a predecessor that is not this
// list's head. An object further down another list passes that test, so the caller must name the
// list that really holds it.
void GMapCell::Unlink(GMapCellList& list, GMapObjectBase& object) {
    if (object.PrevInCell == UnlinkedMarker() || (object.PrevInCell == nullptr && list.head != &object))
        return;
    if (object.PrevInCell)
        object.PrevInCell->NextInCell = object.NextInCell;
    else
        list.head = object.NextInCell;
    if (object.NextInCell)
        object.NextInCell->PrevInCell = object.PrevInCell;
    else
        list.tail = object.PrevInCell;
    // The marker, unlike null, tells an unlinked object from one at the end of a list; the test at
    // the top relies on it when Unlink is called twice.
    object.NextInCell = UnlinkedMarker();
    object.PrevInCell = UnlinkedMarker();
    --list.count;
    list.changed = 1;
    list.pointsCurrent = 0;
    dirty = 1;
    if (IsCreatureList(list)) {
        ++creatureLinks;
        creatureOrderCurrent = 0;
    }
}

// For a change that leaves membership and order alone, such as a move inside the cell. The
// creature listing therefore stays current and creatureLinks does not move.
void GMapCell::Mark(GMapCellList& list) {
    list.changed = 1;
    list.pointsCurrent = 0;
    dirty = 1;
}

namespace {

// How many objects ahead a listing's walk starts loading an object's first line.
constexpr uint32_t FetchAhead = 8;

// The box of a changed list, its objects grown in list order. A creature list whose listing is current
// (g_map_cell_points.h) is read from the listing, which names the objects ahead so their first lines
// load while earlier ones are grown in; the list's own links name each object only once the one before
// has loaded.
void RemakeListBounds(GMapCell& cell, GMapCellList& list) {
    // Starting from the empty box lets the result shrink when an object at the edge has moved
    // inward or left.
    list.bounds = EmptyBounds2;
    if (cell.creatureOrderCurrent)
        for (uint32_t p = 0; p < MapCellPlayerCount; ++p) {
            // The player is found by the list's address. A list of another kind matches none and
            // falls through to the walk over the links.
            if (&list != &cell.players[p].creatures) continue;
            GMapObjectBase* const* objects = cell.creatureOrder.data();
            const uint32_t begin = cell.creatureStarts[p], end = cell.creatureStarts[p + 1];
            for (uint32_t k = begin; k < end; ++k) {
                // The test keeps the index inside this player's part: with begin 0 and end 20, k =
                // 11 fetches object 19 and k = 12 fetches nothing.
                if (k + FetchAhead < end) __builtin_prefetch(objects[k + FetchAhead]);
                objects[k]->AddToCellBounds(list.bounds);
            }
            return;
        }
    for (GMapObjectBase* object = list.head; object; object = object->NextInCell)
        object->AddToCellBounds(list.bounds);
}

} // namespace

void GMapCell::UpdateBounds() {
    // Most cells change nothing in a step: their flags are tested here, without a call per bucket.
    for (GCreatureDestBucket& bucket : destinations)
        if (bucket.dirty) bucket.RecalcBounds();
    if (!dirty) return;
    // The cell's box is merged again from every list's box, the unchanged ones included, because
    // growing the old box could never make it smaller. An empty list holds the inverted box, which
    // passes none of the strict comparisons and so adds nothing.
    bounds = EmptyBounds2;
    ForEachList([this](GMapCellList& list) {
        if (list.changed) {
            RemakeListBounds(*this, list);
            list.changed = 0;
        }
        GrowBounds(bounds, list.bounds);
    });
    dirty = 0;
}

void GMapCell::Dump(std::ostream& out) const {
    auto dumpList = [&out](const GMapCellList& list) {
        for (const GMapObjectBase* object = list.head; object; object = object->NextInCell)
            out << object->ID << "\n";
    };
    dumpList(unitObjects);
    for (const GMapCellPlayerLists& player : players) {
        dumpList(player.BIs);
        dumpList(player.buildings);
        dumpList(player.creatures);
        dumpList(player.projectiles);
    }
    dumpList(lights);
    dumpList(particleEffects);
    dumpList(markers);
    dumpList(deadObjects);
}

// The players' projectiles are the one kind left out here.
void GMapCell::ResettleElevations() {
    unitObjects.ResettleElevations();
    for (GMapCellPlayerLists& player : players) {
        player.BIs.ResettleElevations();
        player.buildings.ResettleElevations();
        player.creatures.ResettleElevations();
    }
    lights.ResettleElevations();
    particleEffects.ResettleElevations();
    markers.ResettleElevations();
    deadObjects.ResettleElevations();
}

void GMapCellList::ResettleElevations(bool) {
    for (GMapObjectBase* object = head; object; object = object->NextInCell)
        object->UpdateElevation();
}

void GMapCellList::CallForEachOfTemplate(LuaState& state, CLuaObjectRef& function,
                                         const GMapObjectBaseTemplate* objectTemplate) {
    for (GMapObjectBase* object = head; object && !function.IsEmpty();) {
        // Read before the call, because the script may unlink this object and so overwrite its
        // link with the marker.
        GMapObjectBase* next = object->NextInCell;
        if (object->Template == objectTemplate) {
            // The stack goes back to this height after the call, so nothing the call leaves behind
            // piles up over a long list.
            const int top = state.FrameCount();
            state.PushObject(function);
            object->PushToScript(state);
            const int failed = state.CallFunction(1);
            state.SetTopIndex(top);
            if (failed) {
                // The handle is the caller's own, so a later walk with the same handle finds it
                // empty and calls nothing.
                function.Reset();
                return;
            }
        }
        // The marker turns up when an earlier call unlinked the object now visited; there is no
        // way on from it, so the walk ends.
        object = next == UnlinkedMarker() ? nullptr : next;
    }
}

void GMapCellList::DeleteAll() {
    while (GMapObjectBase* object = head) {
        // The head moves on before the delete, since the link to the next object lies inside the
        // one being deleted.
        head = object->NextInCell;
        delete object;
    }
    tail = nullptr;
    count = 0;
    pointsCurrent = 0;
}

GMapCell::~GMapCell() {
    DeleteObjects();
    for (GCreatureDestBucket& bucket : destinations)
        bucket.DeleteAll();
}

void GMapCell::DeleteObjects() {
    // The listing holds plain pointers to the creatures deleted below, so it must not count as
    // current any longer.
    creatureOrderCurrent = 0;
    deadObjects.DeleteAll();
    markers.DeleteAll();
    particleEffects.DeleteAll();
    lights.DeleteAll();
    for (auto player = players.rbegin(); player != players.rend(); ++player) {
        player->projectiles.DeleteAll();
        player->creatures.DeleteAll();
        player->buildings.DeleteAll();
        player->BIs.DeleteAll();
    }
    unitObjects.DeleteAll();
}

void GMapCell::CollectBattalions(GBattalionSet& battalions) const {
    GUnitServices* services = UnitServices();
    if (!services) return;
    for (const GMapCellPlayerLists& player : players)
        for (GMapObjectBase* creature = player.creatures.head; creature; creature = creature->NextInCell) {
            uint32_t battalionId = 0;
            // Many creatures may share a battalion; emplace keeps the first entry for an ID, so
            // each battalion ID appears once.
            if (GBattalion* battalion = services->BattalionOf(*creature, battalionId))
                battalions.emplace(battalionId, battalion);
        }
}
