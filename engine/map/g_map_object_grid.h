// GMapObjectGrid: a map's object grid (cells of 512 units, one per terrain block) with the indexes of
// creatures and their destinations. GAIMap is the grid of its terrain; it sizes the grid when it
// builds its grids and keeps the cells' objects. The searches over the grid are GMapSearches.
#pragma once

#include "map/g_creature_dest_index.h"
#include "map/g_creature_neighbour_index.h"
#include "map/g_map_cell.h"

#include <cmath>
#include <cstdint>
#include <vector>

class GMapObjectBase;
class GUnitServices;

class GMapObjectGrid {
public:
    GMapObjectGrid(const GMapObjectGrid&) = delete;
    GMapObjectGrid& operator=(const GMapObjectGrid&) = delete;

    // A cell is computed from a point clamped into the grid, so positions off the world (or NaN)
    // name an edge cell, never one outside the array.
    uint32_t CellIndexOf(float x, float y) const;
    GMapCell& CellAt(float x, float y) { return CellByIndex(CellIndexOf(x, y)); }
    GMapCell& CellByIndex(uint32_t index) { return cells_.empty() ? spareCell_ : cells_[index]; }
    uint32_t CellsAcross() const { return blocksAcross_; }
    uint32_t CellsDown() const { return blocksDown_; }
    // The map's extent in world units.
    float WorldWidth() const { return worldWidth_; }
    float WorldHeight() const { return worldHeight_; }
    const std::vector<GMapCell>& Cells() const { return cells_; }

    // Keeps the creature neighbour index in step; a creature calls it when its PositionEnd changes.
    void RefileCreature(const GMapObjectBase& creature);
    // Keeps the index's copy of the creature's neighbour marks in step; a creature calls it when what
    // its marks follow changed.
    void RemarkCreature(const GMapObjectBase& creature);
    // The creature neighbour search: calls visit(creature, squared distance) for each other creature
    // on the walk level that `wanted` takes and whose collision circle around where
    // it is going reaches into the circle, in the walk order of the cells' creature lists. Answers
    // false, visiting nothing, when the asking object has no collision or there are no unit services;
    // a NaN circle visits nothing. A visit may start another search.
    template <class Visit>
    bool ForEachCreatureNear(const GMapObjectBase& asking, float x, float y, int32_t walkLevel, float radius,
                             GNeighbourWanted wanted, Visit&& visit);
    // The filed destinations in squares, kept in step by GCreatureDest as it is filed, moved and
    // unfiled; the area tests read it.
    GCreatureDestIndex& DestinationIndex() { return destinationIndex_; }

protected:
    friend class GMapSearches;

    // Empty: the map sizes the cells and sets the counts when it builds its grids.
    GMapObjectGrid() = default;
    ~GMapObjectGrid() = default;

    // Before the cells, so they outlive the objects and destinations the cells delete last.
    GCreatureNeighbourIndex creatureIndex_;
    GCreatureDestIndex destinationIndex_;
    std::vector<GMapCell> cells_;
    uint32_t blocksAcross_ = 0, blocksDown_ = 0;
    float worldWidth_ = 0.0f, worldHeight_ = 0.0f;
    // Stands in for the grid on a map too small to have a cell.
    GMapCell spareCell_;

private:
    GUnitServices* NeighbourSearchServices(const GMapObjectBase& asking) const;
};

// The buffer of an earlier search of this thread, taken over so that no search allocates once it has
// grown (a search started by a visit finds it gone and grows its own).
std::vector<GCreatureNeighbour>& CreatureNeighbourScratch();

template <class Visit>
bool GMapObjectGrid::ForEachCreatureNear(const GMapObjectBase& asking, float x, float y, int32_t walkLevel,
                                         float radius, GNeighbourWanted wanted, Visit&& visit) {
    GUnitServices* services = NeighbourSearchServices(asking);
    if (!services) return false;
    if (std::isnan(x) || std::isnan(y) || std::isnan(radius)) return true;
    std::vector<GCreatureNeighbour> found;
    found.swap(CreatureNeighbourScratch());
    creatureIndex_.Collect(*this, *services, asking, x, y, walkLevel, radius, wanted, found);
    for (const GCreatureNeighbour& neighbour : found)
        visit(*neighbour.object, neighbour.d2);
    CreatureNeighbourScratch().swap(found);
    return true;
}
