// Dense copies of the positions in a cell's point-tested lists.
#include "map/g_map_cell_points.h"

#include "objects/g_map_object_base.h"

namespace {

template <class F> void ForEachPointList(GMapCell& cell, F&& f) {
    f(cell.lights, GCellPointSlot::Lights);
    f(cell.particleEffects, GCellPointSlot::ParticleEffects);
    f(cell.markers, GCellPointSlot::Markers);
    f(cell.deadObjects, GCellPointSlot::DeadObjects);
    for (uint32_t p = 0; p < MapCellPlayerCount; ++p)
        f(cell.players[p].projectiles, GCellPointSlot::Projectiles + p);
}

} // namespace

void RemakeCellPoints(GMapCell& cell) {
    cell.points.clear();
    ForEachPointList(cell, [&cell](GMapCellList& list, uint32_t slot) {
        cell.pointStarts[slot] = static_cast<uint32_t>(cell.points.size());
        for (GMapObjectBase* object = list.head; object; object = object->NextInCell)
            cell.points.push_back({object->x, object->y, object});
        list.pointsCurrent = 1;
    });
    cell.pointStarts[GCellPointSlot::Count] = static_cast<uint32_t>(cell.points.size());
}

void RemakeCellCreatures(GMapCell& cell) {
    cell.creatureOrder.clear();
    for (uint32_t p = 0; p < MapCellPlayerCount; ++p) {
        cell.creatureStarts[p] = static_cast<uint32_t>(cell.creatureOrder.size());
        for (GMapObjectBase* object = cell.players[p].creatures.head; object; object = object->NextInCell)
            cell.creatureOrder.push_back(object);
    }
    cell.creatureStarts[MapCellPlayerCount] = static_cast<uint32_t>(cell.creatureOrder.size());
    cell.creatureOrderCurrent = 1;
}
