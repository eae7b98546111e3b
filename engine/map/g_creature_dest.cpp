// Filing, moving and removing creature destinations in the object grid's buckets.
#include "map/g_creature_dest.h"

#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"

#include <cstdint>

namespace {

// The side of an object cell in world units. CellOf divides by the integer 512 as well, so the two
// must change together.
constexpr float CellUnits = 512.0f;

// The cell of a position: trunc(x) / 512 and trunc(y) / 512 toward zero, so (-512, 0) still maps to
// column 0. Null off the grid (NaN included).
GMapCell* CellOf(GAIMap& map, float x, float y) {
    const float across = static_cast<float>(map.CellsAcross()) * CellUnits;
    const float down = static_cast<float>(map.CellsDown()) * CellUnits;
    // The range is tested on the floats first, so the casts below only see values that fit. NaN
    // fails each comparison and the negation turns that into null. An x of -511.5 truncates to
    // -511, and -511 / 512 is 0; an x of 1030.7 gives 1030 / 512 = 2.
    if (!(x > -CellUnits && x < across && y > -CellUnits && y < down)) return nullptr;
    const uint32_t column = static_cast<uint32_t>(static_cast<int32_t>(x) / 512);
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(y) / 512);
    return &map.CellByIndex(row * map.CellsAcross() + column);
}

// Any level but 1 falls to bucket 0, so an unclamped 5 would land there while ClampLevel makes it
// 1. Callers clamp before they store the level.
GCreatureDestBucket& BucketOf(GMapCell& cell, int32_t walkLevel) {
    return cell.destinations[walkLevel == 1 ? 1 : 0];
}

// Walk levels other than 0 and 1 have no bucket: they count as the nearer one.
int32_t ClampLevel(int32_t walkLevel) {
    return walkLevel < 0 ? 0 : walkLevel > 1 ? 1 : walkLevel;
}

} // namespace

void GCreatureDestBucket::Grow(const GCreatureDest& destination) {
    const float r = destination.radius;
    GrowBounds(bounds, {destination.x - r, destination.y - r, destination.x + r, destination.y + r});
}

void GCreatureDestBucket::Link(GCreatureDest& destination) {
    destination.prev = tail;
    destination.next = nullptr;
    if (tail) tail->next = &destination;
    tail = &destination;
    if (!head) head = &destination;
    dirty = Marked;
    Grow(destination);
}

void GCreatureDestBucket::Unlink(GCreatureDest& destination) {
    // The ends move first, while the destination's own links are still intact. For the only one in
    // the chain both links are null, which leaves head and tail null.
    if (head == &destination) head = destination.Next();
    if (tail == &destination) tail = destination.Prev();
    if (destination.prev) destination.prev->next = destination.next;
    if (destination.next) destination.next->prev = destination.prev;
    destination.next = nullptr;
    destination.prev = nullptr;
    dirty = Marked;
}

void GCreatureDestBucket::RecalcBounds() {
    if (!dirty) return;
    // The box was already rebuilt from the index's copies of the discs, so walking the chain again
    // would be wasted work.
    if (dirty == Remade) {
        dirty = 0;
        return;
    }
    bounds = EmptyBounds2;
    for (const GCreatureDest* destination = head; destination; destination = destination->Next())
        Grow(*destination);
    dirty = 0;
}

void GCreatureDestBucket::DeleteAll() {
    while (GCreatureDest* destination = head) {
        // The head moves on before the delete, since the link to the next one goes with the
        // deleted object.
        head = destination->Next();
        destination->cell = nullptr;
        delete destination;
    }
    tail = nullptr;
}

void GCreatureDest::FileInCell(GAIMap& map) {
    // Linking a destination that is already in a chain would overwrite its links and break that
    // chain.
    if (cell) return;
    GMapCell* target = CellOf(map, x, y);
    if (!target) return;
    walkLevel = ClampLevel(walkLevel);
    BucketOf(*target, walkLevel).Link(*this);
    cell = target;
    // Refile takes the column and row from the cell pointer and unfiles a destination without one,
    // so the cell is set first.
    map.DestinationIndex().Refile(map, *this);
}

void GCreatureDest::SetLocation(GAIMap& map, const GMapLocation& location, const GMapObjectBase& creature) {
    GMapCell* target = CellOf(map, location.x, location.y);
    const int32_t level = ClampLevel(location.walkLevel);
    if (target && !cell) {
        // Unfiled (garrisoned, or last placed off the grid): take the place, and file it unless the
        // creature is inside a garrison, which files it again when the creature leaves.
        x = location.x;
        y = location.y;
        walkLevel = level;
        if (!(creature.Flags & GMapObjectFlags::Garrisoned)) FileInCell(map);
    } else if (target && target != cell) {
        // The old bucket is found through the stored cell and level, so the unlinking comes before
        // either is overwritten.
        BucketOf(*cell, walkLevel).Unlink(*this);
        x = location.x;
        y = location.y;
        walkLevel = level;
        BucketOf(*target, walkLevel).Link(*this);
        cell = target;
    } else if (target && level == walkLevel) {
        x = location.x;
        y = location.y;
        GCreatureDestBucket& bucket = BucketOf(*cell, walkLevel);
        // The bucket stays the same, so the chain is left alone. The box grows over the new disc
        // at once and still covers the old place until the mark leads to a rebuild.
        bucket.dirty = GCreatureDestBucket::Marked;
        bucket.Grow(*this);
    } else if (target) {
        // Same cell, other level: the destination changes chains, but its cell pointer stays
        // valid.
        BucketOf(*cell, walkLevel).Unlink(*this);
        x = location.x;
        y = location.y;
        walkLevel = level;
        BucketOf(*cell, walkLevel).Link(*this);
    }
    // After FileInCell has filed it this second call finds the entry unchanged and returns early.
    // A garrisoned creature's unfiled destination has no cell and is skipped.
    if (target && cell) map.DestinationIndex().Refile(map, *this);
    if (calledTo != 0) ReleaseTarget(map, creature.ID);
}

void GCreatureDest::Remove(GAIMap& map, const GMapObjectBase& creature) {
    if (cell) BucketOf(*cell, walkLevel).Unlink(*this);
    cell = nullptr;
    map.DestinationIndex().Unfile(*this);
    ReleaseTarget(map, creature.ID);
}

void GCreatureDest::ReleaseTarget(GAIMap& map, uint32_t creatureId) {
    GObjectIDIndex* index = map.ObjectIndex();
    // The unit is looked up by ID each time, so one that is gone simply gives null. The ID is
    // cleared below whether or not anything was released.
    GMapObjectBase* unit = index && calledTo != 0 ? index->Find(calledTo) : nullptr;
    GUnitServices* services = UnitServices();
    if (unit && unit->Is(GObjectKind::BI) && services) services->ReleaseCalledCreature(*unit, creatureId);
    calledTo = 0;
}
