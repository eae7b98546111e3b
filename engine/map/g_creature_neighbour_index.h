// GCreatureNeighbourIndex: a map's creatures filed by where they are going (their PositionEnd) in a
// uniform grid of squares held in flat arrays, so that the creature neighbour search reads
// only the squares its circle reaches instead of every creature of the 512-unit cells around it.
//
// It gives exactly what the walk over the cells' creature lists gives: the creatures whose list lies
// in the cell range of the circle and whose list box touches it, on the walk level, other than the
// asking one, whose collision circle around their PositionEnd reaches into the circle; handed over in
// the walk's order (cells row by row, players 0 to 8, each list from its head), which each entry
// carries as a key, so nothing depends on addresses or on the order squares are read in.
//
// Each entry keeps a copy of its creature's PositionEnd and neighbour marks beside what a search
// hands over, so a search rejects the entries out of reach or not wanted without reading their
// creatures; a square's entries lie grouped by their marks, and a search for marked creatures reads only
// the groups bearing a mark it wants. The squares are 16 units a side, and a square's entries lie side by
// side in one run (GSquareRuns), kept so as they are filed again, so that a search scans a few runs of
// neighbouring records; once a step (when the largest radius is taken again) the runs are laid out afresh in
// the order of the squares. Neither changes what a search hands over, which is sorted by the walk-order keys.
//
// Upkeep, cell by cell: a creature whose PositionEnd changed calls Refile, one whose marks changed
// Remark, which find its record through the entry number filing wrote into the creature (the creatures
// call them in ID order, which a table by ID would scatter over memory); a cell whose creature lists
// changed (its creatureLinks count moved on) has its entries filed again, from its lists as they are,
// by the first search whose cell range holds it. The entries of a cell outside a search's range may be
// out of date (a creature that left it or was deleted), so they are never looked into. Once a step the
// map's update calls Recheck, so the largest collision radius filed is taken again from the creatures,
// whatever changed their size without telling the index.
#pragma once

#include <cstdint>
#include <vector>

#include "map/g_map_search_types.h"
#include "map/g_square_runs.h"

class GMapObjectGrid;
class GMapObjectBase;
class GUnitServices;

struct GCreatureNeighbour {
    uint64_t order = 0; // the walk order: cell, player, place in the list (and the marks below them)
    float d2 = 0.0f;    // squared distance from the centre to its PositionEnd
    GMapObjectBase* object = nullptr;
};

class GCreatureNeighbourIndex {
public:
    // Replaces `out` with the creatures found that `wanted` takes, in walk order. The caller has checked
    // the centre and radius for NaN.
    void Collect(GMapObjectGrid& map, GUnitServices& services, const GMapObjectBase& asking, float x, float y,
                 int32_t walkLevel, float radius, GNeighbourWanted wanted,
                 std::vector<GCreatureNeighbour>& out);
    // Moves the creature's entry to its present PositionEnd.
    void Refile(const GMapObjectBase& creature, GUnitServices& services);
    // Takes the creature's neighbour marks again.
    void Remark(const GMapObjectBase& creature);
    // The largest collision radius is taken again at the next search.
    void Recheck() { radiiChecked_ = false; }
    // Drops every entry: the next search files all cells afresh.
    void Reset() { built_ = false; }

private:
    // One creature's filing, with everything a search reads of it in one record.
    struct Slot {
        float x, y;           // the creature's PositionEnd
        uint16_t column, row; // the object cell whose list holds it
        int32_t entry;
        uint64_t order; // also names the cell and the player; its low byte holds the creature's marks
        GMapObjectBase* object;
    };
    void Rebuild(GMapObjectGrid& map, GUnitServices& services);
    void FileCell(GMapObjectGrid& map, GUnitServices& services, uint32_t cell);
    void RefileCell(GMapObjectGrid& map, GUnitServices& services, uint32_t cell);
    void RefileChangedCells(GMapObjectGrid& map, GUnitServices& services, int32_t x0, int32_t x1, int32_t y0,
                            int32_t y1);
    // The record of the creature's entry (GMapObjectBase::NeighbourEntryHolder), or null when it has
    // none.
    Slot* FiledSlot(const GMapObjectBase& creature);
    void CheckRadii(const GMapObjectGrid& map, GUnitServices& services);
    // Stops the debug build when a filed creature of the cells' range has other marks than its entry.
    void CheckMarks(const GMapObjectGrid& map, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const;

    bool built_ = false;
    bool radiiChecked_ = false;
    // Filed in four groups by their marks: none, moving, both, fighting in place; so a search for either
    // mark reads only the neighbouring groups that bear it, not the records of the many that bear none.
    GSquareRuns<Slot, 4> squares_;
    // The entry numbers given so far (0 to entryCount_ - 1), and those free to give again.
    int32_t entryCount_ = 0;
    std::vector<int32_t> freeEntries_;
    // Per object cell: its creatureLinks when it was last filed, and its entries.
    std::vector<uint32_t> cellLinks_;
    std::vector<std::vector<int32_t>> cellEntries_;
};
