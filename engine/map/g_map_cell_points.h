// Dense copies of the positions held by a cell's point-tested lists (lights, particle effects, markers,
// dead objects and each player's projectiles), so that a circle search tests contiguous positions and
// reads an object only when it passes. The copies are made by the first search that reads a list
// after it last changed (an object linked, unlinked or marked: every write of a position marks its
// list) and kept until a list changes again, so the step itself pays one byte store a mark. The
// creature lists, whose positions change every step, are listed without positions: the objects in
// list order, made again only when a creature is linked or unlinked, each with a record of what the
// automatic-target search tests, kept in step as the creature moves.
#pragma once

#include "map/g_map_cell.h"

#include <cstdint>
#include <span>

// Copies the positions of every point-tested list of the cell, list by list in list order, and marks
// every copy current.
void RemakeCellPoints(GMapCell& cell);

// The positions of the list's objects in list order, as they are now. The list must be the cell's list
// of that slot.
inline std::span<const GCellPoint> CellListPoints(GMapCell& cell, const GMapCellList& list, uint32_t slot) {
    if (!list.pointsCurrent) RemakeCellPoints(cell);
    return {cell.points.data() + cell.pointStarts[slot], cell.points.data() + cell.pointStarts[slot + 1]};
}

// Lists the creatures of every player's creature list of the cell in list order, with their records,
// and marks the listing current.
void RemakeCellCreatures(GMapCell& cell);

// Brings the record of a creature listed in its current cell's listing up to its place and footprint;
// every write of a listed creature's place or scale calls it. Does nothing for an object not listed
// there (or while the listing is to be made again anyway).
void RefreshCreatureRecord(GMapObjectBase& object);

// The objects of the player's creature list in list order, as linked now.
inline std::span<GMapObjectBase* const> CellCreatures(GMapCell& cell, uint32_t player) {
    if (!cell.creatureOrderCurrent) RemakeCellCreatures(cell);
    return {cell.creatureOrder.data() + cell.creatureStarts[player],
            cell.creatureOrder.data() + cell.creatureStarts[player + 1]};
}

// The records of the player's creature list, at the same places as CellCreatures gives the objects.
inline std::span<const GCellCreatureRecord> CellCreatureRecords(GMapCell& cell, uint32_t player) {
    if (!cell.creatureOrderCurrent || cell.creatureRecordEdits != FootprintShapeEdits)
        RemakeCellCreatures(cell);
    return {cell.creatureRecords.data() + cell.creatureStarts[player],
            cell.creatureRecords.data() + cell.creatureStarts[player + 1]};
}
