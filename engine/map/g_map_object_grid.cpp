// The object grid's cell lookup, creature index upkeep and the neighbour search's buffer.
#include "map/g_map_object_grid.h"

#include "map/g_unit_services.h"
#include "map/map_units.h"
#include "objects/g_map_object_base.h"
#include "stx/number_cast.h"

#include <algorithm>

namespace {
// The cell column or row of a coordinate, inside [0, count - 1] whatever the coordinate.
uint32_t CellCoordinate(float value, uint32_t count) {
    const int32_t whole = stx::saturate_cast<int32_t>(value); // NaN gives 0
    const int32_t cell = whole / BlockSize;
    if (cell < 0 || count == 0) return 0;
    return std::min(static_cast<uint32_t>(cell), count - 1);
}
} // namespace

uint32_t GMapObjectGrid::CellIndexOf(float x, float y) const {
    return CellCoordinate(y, blocksDown_) * blocksAcross_ + CellCoordinate(x, blocksAcross_);
}

void GMapObjectGrid::RefileCreature(const GMapObjectBase& creature) {
    if (GUnitServices* services = UnitServices()) creatureIndex_.Refile(creature, *services);
}

void GMapObjectGrid::RemarkCreature(const GMapObjectBase& creature) {
    creatureIndex_.Remark(creature);
}

GUnitServices* GMapObjectGrid::NeighbourSearchServices(const GMapObjectBase& asking) const {
    return (asking.Flags & GMapObjectFlags::HasCollision) ? UnitServices() : nullptr;
}

std::vector<GCreatureNeighbour>& CreatureNeighbourScratch() {
    static thread_local std::vector<GCreatureNeighbour> scratch;
    return scratch;
}
