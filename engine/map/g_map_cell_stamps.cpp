// The cell's part of a path-map rebuild: walk meshes first, collision footprints in a second pass.
#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"

namespace {

// The unit lists that stamp into the path map: unit objects, then per player BIs, buildings and
// creatures.
template <class F> void ForEachUnitList(GMapCell& cell, F&& f) {
    f(cell.unitObjects);
    for (GMapCellPlayerLists& lists : cell.players) {
        f(lists.BIs);
        f(lists.buildings);
        f(lists.creatures);
    }
}

template <class F> void ForEachWithFlags(const GMapCellList& list, uint32_t flags, F&& f) {
    for (GMapObjectBase* object = list.head; object && object != UnlinkedMarker();
         object = object->NextInCell)
        if ((object->Flags & flags) == flags) f(*object);
}

} // namespace

void GMapCell::StampWalkMeshes(gpathmap& pathMap) {
    ForEachUnitList(*this, [&](const GMapCellList& list) {
        ForEachWithFlags(list, GMapObjectFlags::WalkMeshPlaced | GMapObjectFlags::PathLock,
                         [&](GMapObjectBase& object) {
                             if (const auto mesh = object.GetWalkMesh().lock())
                                 mesh->stamp_footprint(path_clearance_cap, pathMap);
                         });
    });
}

void GMapCell::StampCollisions(gpathmap& pathMap) {
    ForEachWithFlags(markers, GMapObjectFlags::HasCollision,
                     [&](GMapObjectBase& object) { object.StampCollision(pathMap); });
    ForEachUnitList(*this, [&](const GMapCellList& list) {
        ForEachWithFlags(list, GMapObjectFlags::HasCollision | GMapObjectFlags::PathLock,
                         [&](GMapObjectBase& object) { object.StampCollision(pathMap); });
    });
}
