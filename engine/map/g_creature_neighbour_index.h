// GCreatureNeighbourIndex: a map's creatures filed by where they are going (their PositionEnd) in a
// uniform grid of 32-unit squares held in flat arrays, so that the creature neighbour search reads
// only the squares its circle reaches instead of every creature of the 512-unit cells around it.
//
// It gives exactly what the walk over the cells' creature lists gives: the creatures whose list lies
// in the cell range of the circle and whose list box touches it, on the walk level, other than the
// asking one, whose collision circle around their PositionEnd reaches into the circle; handed over in
// the walk's order (cells row by row, players 0 to 8, each list from its head), which each entry
// carries as a key, so nothing depends on addresses or on the order squares are read in.
//
// Upkeep: a creature whose PositionEnd changed calls Refile; a cell whose creature lists changed
// (its creatureLinks count moved on) makes the next search touching it rebuild the index; the map's
// update drops the index once a step, so it is built from scratch at the step's first search.
#pragma once

#include <cstdint>
#include <vector>

#include "map/g_map_search_types.h"
#include "map/g_square_chains.h"
#include "stx/id_slot_table.h"

class GMapObjectGrid;
class GMapObjectBase;
class GUnitServices;

struct GCreatureNeighbour {
    uint64_t order = 0; // the walk order: cell, player, place in the list
    float d2 = 0.0f;    // squared distance from the centre to its PositionEnd
    GMapObjectBase* object = nullptr;
};

class GCreatureNeighbourIndex {
public:
    // Replaces `out` with the creatures found that `wanted` (when not null) takes, in walk order. The
    // caller has checked the centre and radius for NaN.
    void Collect(GMapObjectGrid& map, GUnitServices& services, const GMapObjectBase& asking, float x, float y,
                 int32_t walkLevel, float radius, GNeighbourWanted wanted,
                 std::vector<GCreatureNeighbour>& out);
    // Moves the creature to the square of its present PositionEnd.
    void Refile(const GMapObjectBase& creature, GUnitServices& services);
    void Invalidate() { built_ = false; }

private:
    struct Entry {
        GMapObjectBase* object;
        uint64_t order;
        int32_t column, row; // the object cell whose list holds it
        uint32_t cell;
        uint32_t player;
        int32_t square;
        int32_t next, prev; // in the square's chain
    };
    void Rebuild(GMapObjectGrid& map, GUnitServices& services);
    bool CellsChanged(const GMapObjectGrid& map, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const;

    bool built_ = false;
    GSquareChains<Entry> squares_;
    std::vector<uint32_t> cellLinks_;
    stx::id_slot_table byId_;
};
