// Dense copies of the positions in a cell's point-tested lists, and the creature listings with their
// records.
#include "map/g_map_cell_points.h"

#include "objects/g_map_object_base.h"

namespace {

// Flattens a cell's linked lists into contiguous arrays for searches, with a table of starts that
// marks each list's part. One set holds the positions of the point-tested lists, the other the
// creatures with a record each. Both are remade whole, since their lists share one array, and then
// flagged current. Between remakes a creature's record is refreshed in place through the index
// stored in the object.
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
        // With 2 lights, no particle effects and 3 markers, the starts run 0, 2, 2, 5: an empty
        // list has the same start as the one after it.
        cell.pointStarts[slot] = static_cast<uint32_t>(cell.points.size());
        for (GMapObjectBase* object = list.head; object; object = object->NextInCell)
            cell.points.push_back({object->x, object->y, object});
        list.pointsCurrent = 1;
    });
    // The extra last start closes the final slot, so a reader can take start s + 1 for any slot.
    cell.pointStarts[GCellPointSlot::Count] = static_cast<uint32_t>(cell.points.size());
}

namespace {

GCellCreatureRecord RecordOf(const GMapObjectBase& object) {
    GCellCreatureRecord record{object.x, object.y, 0.0f, 0};
    // When SearchFootprint returns false the radius does not settle the test, and the search has
    // to ask the object.
    record.askObject = object.SearchFootprint(record.footprint) ? 0u : 1u;
    return record;
}

} // namespace

void RemakeCellCreatures(GMapCell& cell) {
    cell.creatureOrder.clear();
    cell.creatureRecords.clear();
    for (uint32_t p = 0; p < MapCellPlayerCount; ++p) {
        cell.creatureStarts[p] = static_cast<uint32_t>(cell.creatureOrder.size());
        for (GMapObjectBase* object = cell.players[p].creatures.head; object; object = object->NextInCell) {
            // The index counts through the whole cell, not per player, so it serves creatureOrder
            // and creatureRecords alike.
            object->CellRecord = static_cast<uint32_t>(cell.creatureOrder.size());
            cell.creatureOrder.push_back(object);
            cell.creatureRecords.push_back(RecordOf(*object));
        }
    }
    cell.creatureStarts[MapCellPlayerCount] = static_cast<uint32_t>(cell.creatureOrder.size());
    // Remembers the edit count the records were made under; CellCreatureRecords remakes them once
    // the count has moved on.
    cell.creatureRecordEdits = FootprintShapeEdits;
    cell.creatureOrderCurrent = 1;
}

void RefreshCreatureRecord(GMapObjectBase& object) {
    GMapCell* cell = object.CurrentCell;
    if (!cell || !cell->creatureOrderCurrent) return;
    const uint32_t k = object.CellRecord;
    // CellRecord may be left over from another listing, so it counts only if that place in this
    // listing holds this very object.
    if (k >= cell->creatureOrder.size() || cell->creatureOrder[k] != &object) return;
    cell->creatureRecords[k] = RecordOf(object);
}
