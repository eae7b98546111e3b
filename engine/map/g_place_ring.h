// A sure "no" for a one-ring place search before it is walked: GMapSearches::SearchPlaceNear with one
// ring around a unit of the radius finds nothing when the ring is taken whatever the walk's direction.
#pragma once

#include "bindings/g_map_location.h"
#include "map/g_creature_dest.h"
#include "map/g_place_clamps.h"
#include "map/g_ring_verdict.h"

class GAIMap;
class GMapObjectBase;

// What the ring question reads of the creature to be placed, worked out once for all the questions of
// one search: its collision radius made safe and its own destination.
struct GRingAsker {
    bool known = false; // false without unit services: no answer is given
    float cr = 0.0f;
    // The map's diagonal, the bound of every radius.
    float diagonal = 0.0f;
    const GCreatureDest* own = nullptr;
};

GRingAsker RingAskerFor(GAIMap& map, GMapObjectBase& creature);

// The least squared distance of a source from the ring's centre that the question answers for (a
// source on the centre itself is answered too).
constexpr float RingSourceLeast2 = 1e-6f;

// True only when SearchPlaceNear(creature, any walk flag, from, to, radius, 1) would refuse every
// place: every place of its ring is refused by the area test. The answer is kept in `kept` for the
// next asker about the same ring.
bool IsPlaceRingTaken(GAIMap& map, GRingVerdict& kept, GMapObjectBase& creature, const GMapLocation& from,
                      const GMapLocation& to, float radius);
//
// Inline, always: a seek asks it of hundreds of targets, and most answers are one kept verdict's check.
[[gnu::always_inline]] inline bool IsPlaceRingTaken(GMapObjectGrid& map, GRingVerdict& kept,
                                                    const GRingAsker& asker, const GMapLocation& from,
                                                    const GMapLocation& to, float radius) {
    if (!asker.known) return false;
    GMapLocation target = to;
    if (!place_clamps::ClampPlace(map, target)) return false;
    // The ring's walk starts toward the source; from a source this near (or NaN) the direction's
    // length may be off by more than the verdict's margin allows, so no answer is given.
    // The length first: it settles nearly every source.
    const float dx = from.x - target.x, dy = from.y - target.y;
    if (!(dx * dx + dy * dy >= RingSourceLeast2) && !(dx == 0.0f && dy == 0.0f)) return false;
    return map.DestinationIndex().RingTaken(kept, map.Cells(), map.CellsAcross(), map.CellsDown(), target.x,
                                            target.y, target.walkLevel,
                                            place_clamps::FirstNearRing(asker.diagonal, asker.cr, radius),
                                            asker.cr, asker.own ? asker.own->indexSlot : -1);
}
