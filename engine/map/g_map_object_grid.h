// GMapObjectGrid: a map's object grid (cells of 512 units, one per terrain block) with the indexes of
// creatures and their destinations, and the searches over them that units, creatures and scripts run.
// GAIMap is the grid of its terrain; it sizes the grid when it builds its grids and keeps the cells'
// objects.
#pragma once

#include "map/g_creature_dest_index.h"
#include "map/g_creature_neighbour_index.h"
#include "map/g_map_cell.h"
#include "map/g_map_search_types.h"
#include "map/g_search_filter.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class GMapObjectBase;
class LuaState;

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

    // Each search walks a range of cells row by row, tests a list's box before its objects and visits
    // objects most recently linked first, the same on every peer. Centres and radii from scripts may
    // be anything: cells saturate and are clipped to the grid, and a NaN centre or radius finds
    // nothing.
    //
    // The objects of the filter inside the circle (GMapObjectBase::InsideCircle), stored at keys 1, 2,
    // ... of the table on top of the script stack; creatures of a battalion are stored as their
    // battalion once, after everything else, by increasing battalion ID. Returns the count. Player -1
    // searches players 0 to 8, a player above 8 none of the player lists.
    int32_t SearchCircle(LuaState& state, int32_t player, const GSearchFilter& filter, float x, float y,
                         float radius);
    // The same objects appended to the list unsorted, creatures one by one.
    void SearchCircleSorted(int32_t player, const GSearchFilter& filter, std::vector<GMapObjectBase*>& out,
                            float x, float y, float radius);
    // Orders the objects by their distance (the square root, in floats) from the point; equal
    // distances keep their order.
    static void SortByDistance(std::vector<GMapObjectBase*>& objects, float x, float y);
    // The enemies (players 1 to 8) of the unit's player inside the circle that the unit may target
    // on its own, inserted into every list by squared distance from the list's point. With
    // defendAllies only creatures attacking an ally of the unit's player, and no BIs or buildings.
    void SearchAutoTargets(GMapObjectBase& unit, float x, float y, bool defendAllies,
                           std::vector<GAutoTargetList>& lists, float radius);
    // The other creatures on the walk level whose collision circle reaches into the circle around
    // where they are going and which pass the test, by squared distance; returns the size of out.
    // Nothing for a creature without collision.
    // The test sees only creatures within reach, in the walk order. The search reads the creature
    // neighbour index, which a creature keeps in step by RefileCreature when its PositionEnd changes.
    size_t CollectUnitsInRadius(GMapObjectBase& creature, float x, float y, int32_t walkLevel,
                                const GNeighbourTest& test, GObjectsByDistance& out, float radius);
    void RefileCreature(const GMapObjectBase& creature);
    // The filed destinations in squares, kept in step by GCreatureDest as it is filed, moved and
    // unfiled; the area tests read it.
    GCreatureDestIndex& DestinationIndex() { return destinationIndex_; }
    // No destination of another creature on the walk level touches the circle.
    bool IsAreaClear(const GMapObjectBase& creature, float x, float y, int32_t walkLevel, float radius);
    bool IsAreaClearExcept(const GDestinationSet& excluded, float x, float y, int32_t walkLevel,
                           float radius) const;
    // The same leaving out one destination (or none for null), without a set to build.
    bool IsAreaClearExcept(const GCreatureDest* excluded, float x, float y, int32_t walkLevel,
                           float radius) const;
    // Whether the area test refuses a disc of the radius at every place on the ring of radius r around
    // (x, y), leaving out the destination `excluded`; false when not sure. The answer is kept in
    // `kept` for the next asker (GCreatureDestIndex::RingTaken).
    bool IsRingTaken(GRingVerdict& kept, const GCreatureDest* excluded, float x, float y, int32_t walkLevel,
                     float r, float radius) const;
    // The nearest unit of the player (-1: any) that takes the resource (0-15) in, searched ring of
    // cells by ring outward and ending with the first ring that holds one. A negative radius searches
    // the whole map; 0 and NaN find nothing.
    GMapObjectBase* FindNearestDropOff(int32_t player, int32_t resource, float x, float y, float radius);
    // Appends the objects whose position lies in the rectangle (edges included) to the list; dead
    // objects are left out.
    void StartObjectsInRectEnum(float x0, float y0, float x1, float y1, std::deque<GMapObjectBase*>& list);

protected:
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
};
