// GMapSearches: the searches over one map's object grid: the circle and rectangle searches, the
// creature searches and area tests, the nearest drop-off, and place finding for a creature. Code
// that only searches a map (units, creatures, the script search methods) holds this, not the map.
//
// It keeps nothing of its own: every search reads the map's cells and indexes, so searches may run
// on several threads at once, as the map's queries may.
#pragma once

#include "bindings/g_map_location.h"
#include "map/g_map_search_types.h"
#include "map/g_search_filter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class GAIMap;
class GMapObjectBase;
class GMapObjectGrid;
class LuaState;
struct GCreatureDest;
class GDestAreaMemo;

class GMapSearches {
public:
    explicit GMapSearches(GAIMap& map) : map_(map) {}
    GMapSearches(const GMapSearches&) = delete;
    GMapSearches& operator=(const GMapSearches&) = delete;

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
    // Appends the objects whose position lies in the rectangle (edges included) to the list; dead
    // objects are left out.
    void StartObjectsInRectEnum(float x0, float y0, float x1, float y1, std::deque<GMapObjectBase*>& list);

    // The enemies (players 1 to 8) of the unit's player inside the circle, inserted into every list by
    // squared distance from the list's point (with defendAllies no BIs or buildings), in the walk's
    // order, the target rule (IsAutoTarget) left to the lists' readers: a reader that stops at a near
    // candidate never loads what the rule reads of the far ones. A reader wanting every target settles
    // the rule on the candidates it keeps (GTargetsByDistance::KeepUnread).
    void CollectAutoTargetCandidates(GMapObjectBase& unit, float x, float y, bool defendAllies,
                                     std::vector<GAutoTargetList>& lists, float radius);
    // The target rule of the automatic-target search: the unit may target the candidate on its own
    // and, with defendAllies, the candidate attacks an ally of the unit's player. Only answers.
    bool IsAutoTarget(GMapObjectBase& unit, GMapObjectBase& candidate, bool defendAllies) const;
    // The nearest unit of the player (-1: any) that takes the resource (0-15) in, searched ring of
    // cells by ring outward and ending with the first ring that holds one. A negative radius searches
    // the whole map; 0 and NaN find nothing.
    GMapObjectBase* FindNearestDropOff(int32_t player, int32_t resource, float x, float y, float radius);

    // Area tests over the filed destinations (GMapObjectGrid::DestinationIndex).
    // No destination of another creature on the walk level touches the circle.
    bool IsAreaClear(const GMapObjectBase& creature, float x, float y, int32_t walkLevel, float radius);
    bool IsAreaClearExcept(const GDestinationSet& excluded, float x, float y, int32_t walkLevel,
                           float radius) const;
    // The same leaving out one destination (or none for null), without a set to build.
    bool IsAreaClearExcept(const GCreatureDest* excluded, float x, float y, int32_t walkLevel,
                           float radius) const;
    // The same for a candidate of a place search whose earlier candidates' reading `memo` keeps (the
    // same walk level, radius and destination left out for all of them).
    bool IsAreaClearExcept(GDestAreaMemo& memo, const GCreatureDest* excluded, float x, float y,
                           int32_t walkLevel, float radius) const;

    // Place finding for a creature (its collision radius cr, pathing radius pr and path mask from the
    // unit services). A candidate passes when it lies on the map, the creature can walk straight to
    // it from the source (path map) and, after that, no other creature's destination reaches within
    // cr of it. Each returns false and leaves its in-out location as it was when nothing passes.
    // Centres that are NaN find nothing, others are clamped onto the map; radii that are NaN or
    // negative count as 0 and radii beyond the map's diagonal as the diagonal; rings beyond the
    // diagonal are not walked.
    //
    // True at once when the creature can walk to `to` and it is clear; a search of 32 rings from
    // 2 cr + 0.1 around it when it can walk there but it is taken; false when it cannot walk there.
    bool FindPlaceNear(GMapObjectBase& creature, const GMapLocation& from, GMapLocation& to);
    // Rings from cr + radius + 0.1 outward by 2 cr + 0.1, each starting toward `from` and turning
    // alternately counter-clockwise and clockwise; the creature's own destination never blocks.
    bool SearchPlaceNear(GMapObjectBase& creature, int32_t walkFlag, const GMapLocation& from,
                         GMapLocation& to, float radius, int32_t rings);
    // Rings from the outer radius inward, (outer - inner) / (2 cr + 0.1) of them, on from's level.
    bool FindPlaceAroundTarget(GMapObjectBase& creature, int32_t walkFlag, const GMapLocation& from,
                               GMapLocation& target, float inner, float outer);
    // Eight full circles from angle 0, clear test only, for the collision radius given.
    bool FindPlaceOnCircle(GMapObjectBase& creature, GMapLocation& centre, float radius,
                           float collisionRadius);
    // One ring around a unit's collision rectangle (forward direction, offset of its centre in its
    // own frame, half width along forward, half length along the side) at `place`, nearest to `from`
    // first.
    bool FindSpawnPlace(GMapObjectBase& creature, int32_t walkFlag, const GMapLocation& from,
                        GMapLocation& place, std::array<float, 2> forward, std::array<float, 2> offset,
                        float width, float length);

private:
    GMapObjectGrid& Grid() const;

    GAIMap& map_;
};
