// GCreatureDest and GCreatureDestBucket: the disc a creature is going to (or stands on), filed per
// object cell and walk level, so that placing a creature can keep clear of the others' places. The
// creature owns its destination; the cell's buckets only link it.
#pragma once

#include "bindings/g_map_location.h"
#include "map/g_map_cell_bounds.h"
#include "stx/linked_list_child.h"

#include <cstdint>

class GAIMap;
class GMapCell;
class GMapObjectBase;

struct GCreatureDest : stx::linked_list_child {
    GCreatureDest() = default;
    GCreatureDest(float atX, float atY, int32_t level, float discRadius)
        : x(atX), y(atY), walkLevel(level), radius(discRadius) {}

    GCreatureDest* Next() const { return static_cast<GCreatureDest*>(next); }
    GCreatureDest* Prev() const { return static_cast<GCreatureDest*>(prev); }

    // Files an unfiled destination in the bucket of its place; a place off the grid leaves it unfiled.
    void FileInCell(GAIMap& map);
    // Moves the destination; a place off the grid leaves it where it was. An unfiled destination
    // takes the place and is filed there, unless the creature sits in a garrison. A called-to unit is
    // released in every case.
    void SetLocation(GAIMap& map, const GMapLocation& location, const GMapObjectBase& creature);
    // Unfiles the destination (a no-op for the cell when it is not filed) and releases the called-to unit.
    void Remove(GAIMap& map, const GMapObjectBase& creature);
    // Takes the creature out of its called-to unit's called-creature set and forgets the unit.
    void ReleaseTarget(GAIMap& map, uint32_t creatureId);

    float x = 0.0f;
    float y = 0.0f;
    // 0 terrain, 1 walk mesh: chooses the bucket.
    int32_t walkLevel = 0;
    float radius = 0.0f;
    uint32_t calledTo = 0;
    // The cell whose bucket holds the destination; null while it is not filed.
    GMapCell* cell = nullptr;
    // Its entry in the map's destination index, -1 for none.
    int32_t indexSlot = -1;
};

struct GCreatureDestBucket {
    GCreatureDestBucket() = default;
    GCreatureDestBucket(const GCreatureDestBucket&) = delete;
    GCreatureDestBucket& operator=(const GCreatureDestBucket&) = delete;

    bool Empty() const { return head == nullptr; }
    // Appends at the tail, marks the bucket and grows the box by the disc.
    void Link(GCreatureDest& destination);
    // Takes the destination out and marks the bucket; the box keeps its size.
    void Unlink(GCreatureDest& destination);
    // Grows the box by a disc.
    void Grow(const GCreatureDest& destination);
    // When marked: the box covering every destination's disc, from head to tail. A box the map's
    // destination index has remade (marked Remade) only drops its mark.
    void RecalcBounds();
    // Deletes every destination still linked, head first (the cell's destruction).
    void DeleteAll();

    // The values of `dirty`: a linked, unlinked or moved destination marks the bucket.
    static constexpr uint8_t Marked = 1, Remade = 2;

    GCreatureDest* head = nullptr;
    GCreatureDest* tail = nullptr;
    uint8_t dirty = 0;
    GBounds2 bounds = EmptyBounds2;
};
