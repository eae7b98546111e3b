// GMapCell: one 512 x 512-unit object cell of a map, with one intrusive list of objects per kind (and
// per player for the unit kinds), each list with the 2-D box its objects cover.
#pragma once

#include "map/g_creature_dest.h"
#include "map/g_map_cell_bounds.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

class GBattalion;
class GMapObjectBase;
class GMapObjectBaseTemplate;
class gpathmap;
class CLuaObjectRef;
class LuaState;

constexpr uint32_t MapCellPlayerCount = 9;

// One object's position in a cell's dense position copy (g_map_cell_points.h).
struct GCellPoint {
    float x, y;
    GMapObjectBase* object;
};

// What the automatic-target search's circle test reads of one listed creature (g_map_cell_points.h):
// its place, the radius of its footprint's bounding circle, and whether that circle settles the test
// (a rectangle footprint, or an object without one, is asked itself).
struct GCellCreatureRecord {
    float x, y;
    float footprint;
    uint32_t askObject;
};

// Moves on with every change of a unit template's collision radius or shape, so that the creature
// records made before it are made again (the templates do not know the cells their objects stand in).
inline uint32_t FootprintShapeEdits = 0;

// The point-tested lists that keep dense position copies; a player's projectiles are Projectiles +
// player.
namespace GCellPointSlot {
constexpr uint32_t Lights = 0, ParticleEffects = 1, Markers = 2, DeadObjects = 3, Projectiles = 4;
constexpr uint32_t Count = Projectiles + MapCellPlayerCount;
} // namespace GCellPointSlot

// One list; the objects carry the links. Most recently linked first. The box is rebuilt only while
// the list is marked changed, so whatever changes what an object adds to it (a move inside the cell
// included) marks the list.
struct GMapCellList {
    GMapObjectBase* head = nullptr;
    GMapObjectBase* tail = nullptr;
    uint8_t changed = 0;
    // Whether the cell's dense copy of this list's positions is current (g_map_cell_points.h); cleared
    // with every link, unlink and mark.
    uint8_t pointsCurrent = 0;
    uint32_t count = 0;
    GBounds2 bounds = EmptyBounds2;

    // Calls the function with each object of the template, in list order; a failing call clears the
    // handle and ends the walk. The successor is read before each call.
    void CallForEachOfTemplate(LuaState& state, CLuaObjectRef& function,
                               const GMapObjectBaseTemplate* objectTemplate);
    void ResettleElevations(bool withProjectiles = false);
    // Deletes every object (the cell's destruction).
    void DeleteAll();
};

struct GMapCellPlayerLists {
    GMapCellList BIs;
    GMapCellList buildings;
    GMapCellList creatures;
    GMapCellList projectiles;
};

// Battalions by ID, so that whoever walks the set (the save) walks it in the same order everywhere.
using GBattalionSet = std::map<uint32_t, GBattalion*>;

class GMapCell {
public:
    GMapCell() = default;
    // Deletes the objects still linked, dead objects first and unit objects last.
    ~GMapCell();
    GMapCell(const GMapCell&) = delete;
    GMapCell& operator=(const GMapCell&) = delete;

    // Head insertion; sets the list's changed byte and the cell's dirty byte.
    void Link(GMapCellList& list, GMapObjectBase& object);
    // Sets the object's links to all ones.
    void Unlink(GMapCellList& list, GMapObjectBase& object);
    void Mark(GMapCellList& list);
    // Rebuilds the box of each list marked since the last rebuild and, when any was, the cell's box;
    // clears the marks. Each destination bucket's box is rebuilt when the bucket is marked.
    void UpdateBounds();
    // The ID of each object, one per line, list by list.
    void Dump(std::ostream& out) const;
    void ResettleElevations();
    // Deletes every linked object: dead objects, markers, particle effects, lights, then players 8
    // down to 0 (projectiles, creatures, buildings, BIs), unit objects last.
    void DeleteObjects();
    // What the cell's objects put back into a path-map region being rebuilt: the walk meshes that
    // units with path lock have placed, and the collision footprints of markers with collision and
    // of units with collision and path lock.
    void StampWalkMeshes(gpathmap& pathMap);
    void StampCollisions(gpathmap& pathMap);
    // Adds the battalion of every creature of the cell (all players) that belongs to one.
    void CollectBattalions(GBattalionSet& battalions) const;

    bool IsCreatureList(const GMapCellList& list) const {
        for (const GMapCellPlayerLists& player : players)
            if (&list == &player.creatures) return true;
        return false;
    }

    // The lists in the order the bounds are built.
    template <class F> void ForEachList(F&& f) {
        f(unitObjects);
        for (GMapCellPlayerLists& player : players) {
            f(player.BIs);
            f(player.buildings);
            f(player.creatures);
            f(player.projectiles);
        }
        f(lights);
        f(markers);
        f(particleEffects);
        f(deadObjects);
    }

    uint8_t dirty = 1;
    // Moves on with every link and unlink of a creature list, so that what mirrors those lists (the
    // map's creature neighbour index) sees the cell changed.
    uint32_t creatureLinks = 0;
    GBounds2 bounds = EmptyBounds2;
    uint32_t fogSectionIndex = 0xffffffffu;
    GMapCellList unitObjects;
    std::array<GMapCellPlayerLists, MapCellPlayerCount> players;
    GMapCellList lights;
    GMapCellList particleEffects;
    GMapCellList markers;
    GMapCellList deadObjects;
    // The dense position copies of the point-tested lists, slot after slot (slot s is [pointStarts[s],
    // pointStarts[s + 1])), all made again by the first search that reads a list whose copy is not
    // current. Beside the lists they copy, so a search finds them with the list it tests.
    std::vector<GCellPoint> points;
    std::array<uint32_t, GCellPointSlot::Count + 1> pointStarts{};
    // The creature lists' objects in list order, player after player (player p is [creatureStarts[p],
    // creatureStarts[p + 1])), made again by the first search that reads them after a creature list's
    // link or unlink: a search reads the next object's address without waiting for the one before.
    std::vector<GMapObjectBase*> creatureOrder;
    std::array<uint32_t, MapCellPlayerCount + 1> creatureStarts{};
    // Beside each creature of the listing, what the circle test reads of it, made with the listing and
    // kept in step with every change of a listed creature's place or scale (RefreshCreatureRecord);
    // made again when the templates' footprints changed after FootprintShapeEdits was last taken.
    std::vector<GCellCreatureRecord> creatureRecords;
    uint32_t creatureRecordEdits = 0;
    uint8_t creatureOrderCurrent = 0;
    // Per walk level 0 and 1.
    std::array<GCreatureDestBucket, 2> destinations;
};
