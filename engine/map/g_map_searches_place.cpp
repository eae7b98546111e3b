// GMapSearches' place finding: free places for a creature on rings around a point or around a unit's
// rectangle. A candidate passes when it lies on the map, the creature can walk there from its source
// (the path map's test, skipped by FindPlaceOnCircle) and no other creature's destination reaches it.
#include "map/g_map_searches.h"

#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "map/g_dest_area_memo.h"
#include "map/g_place_candidates.h"
#include "map/g_place_clamps.h"
#include "map/g_place_ring.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "path/gpathmap.h"
#include "path/path_types.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>

using namespace place_clamps;

namespace {

// Rings of SearchPlaceNear when FindPlaceNear searches.
constexpr int32_t NearRings = 32;
constexpr int32_t CircleRings = 8;
// How much more than the collision radius a neighbour on a circle keeps.
constexpr float RingRadiusMargin = 0.05f;

float ClampSigned(float value, float limit) {
    return std::isnan(value) ? 0.0f : std::clamp(value, -limit, limit);
}

float Diagonal(const GAIMap& map) {
    return std::sqrt(map.WorldWidth() * map.WorldWidth() + map.WorldHeight() * map.WorldHeight());
}

bool OnMap(const GAIMap& map, float x, float y) {
    return x >= 0.0f && y >= 0.0f && x < map.WorldWidth() && y < map.WorldHeight();
}

// What place finding reads of the creature being placed, with its radii made safe to loop over: a
// radius that is NaN, negative or beyond the map counts as 0 or as the map's diagonal.
struct PlaceSeeker {
    float cr = 0.0f;
    float pr = 0.0f;
    float spacing = RingGap;
    uint32_t maskLow = 0, maskHigh = 0;
    int32_t walkFlag = 0;
};

PlaceSeeker SeekerFor(const GAIMap& map, GMapObjectBase& creature, int32_t walkFlag) {
    GUnitServices* services = UnitServices();
    const float diagonal = Diagonal(map);
    PlaceSeeker seeker;
    seeker.cr = ClampDistance(services ? services->CollisionRadius(creature) : 0.0f, diagonal);
    seeker.pr = ClampDistance(services ? services->PathingRadius(creature) : 0.0f, diagonal);
    seeker.spacing = 2.0f * seeker.cr + RingGap;
    seeker.walkFlag = walkFlag;
    // Bit (player) and the sub-type's bit of a 64-bit mask; players outside 0 to 63 set nothing.
    const int32_t player = creature.GetPlayer();
    uint64_t mask = player >= 0 && player < 64 ? uint64_t{1} << player : 0;
    mask |= path_subtype_pass_bit(creature.Template->SubType);
    seeker.maskLow = static_cast<uint32_t>(mask);
    seeker.maskHigh = static_cast<uint32_t>(mask >> 32);
    return seeker;
}

// The path map's straight-walk test; a NaN source walks nowhere.
bool CanWalkStraight(const GAIMap& map, const PlaceSeeker& seeker, const GMapLocation& from,
                     const GMapLocation& to) {
    const std::shared_ptr<gpathmap>& pathMap = map.PathMap();
    if (!pathMap || std::isnan(from.x) || std::isnan(from.y)) return false;
    return pathMap->can_walk_straight({from.x, from.y, from.walkLevel}, {to.x, to.y, to.walkLevel},
                                      seeker.maskLow, seeker.maskHigh, seeker.walkFlag, seeker.pr);
}

} // namespace

GRingAsker RingAskerFor(GAIMap& map, GMapObjectBase& creature) {
    GRingAsker asker;
    GUnitServices* services = UnitServices();
    if (!services) return asker;
    asker.known = true;
    asker.diagonal = Diagonal(map);
    asker.cr = ClampDistance(services->CollisionRadius(creature), asker.diagonal);
    asker.own = services->DestinationOf(creature);
    return asker;
}

bool IsPlaceRingTaken(GAIMap& map, GRingVerdict& kept, GMapObjectBase& creature, const GMapLocation& from,
                      const GMapLocation& to, float radius) {
    return IsPlaceRingTaken(map, kept, RingAskerFor(map, creature), from, to, radius);
}

bool GMapSearches::FindPlaceNear(GMapObjectBase& creature, const GMapLocation& from, GMapLocation& to) {
    const PlaceSeeker seeker = SeekerFor(map_, creature, 0);
    if (!OnMap(map_, to.x, to.y) || !CanWalkStraight(map_, seeker, from, to)) return false;
    if (IsAreaClear(creature, to.x, to.y, to.walkLevel, seeker.cr)) return true;
    return SearchPlaceNear(creature, 0, from, to, seeker.cr, NearRings);
}

bool GMapSearches::SearchPlaceNear(GMapObjectBase& creature, int32_t walkFlag, const GMapLocation& from,
                                   GMapLocation& to, float radius, int32_t rings) {
    GMapLocation target = to;
    if (!ClampPlace(map_, target)) return false;
    const PlaceSeeker seeker = SeekerFor(map_, creature, walkFlag);
    GUnitServices* services = UnitServices();
    const GCreatureDest* excluded = services ? services->DestinationOf(creature) : nullptr;
    const GPlacePoint d = DirectionToward(target.x, target.y, from.x, from.y);
    const float diagonal = Diagonal(map_);
    float r = FirstNearRing(diagonal, seeker.cr, radius);
    GMapLocation found = target;
    // The candidates' area tests share what they read of the destinations near them.
    GDestAreaMemo memo;
    // The area test before the straight-walk test: both only answer, and in a crowd the area test
    // refuses most candidates for less.
    auto passes = [&](float x, float y) {
        found = {x, y, target.walkLevel};
        return OnMap(map_, x, y) && IsAreaClearExcept(memo, excluded, x, y, target.walkLevel, seeker.cr) &&
               CanWalkStraight(map_, seeker, from, found);
    };
    // The target lies on the map, so a ring wider than the map's diagonal holds no place.
    for (int32_t k = 0; k < rings && r <= diagonal; ++k, r += seeker.spacing)
        if (ForEachRingCandidate(target.x, target.y, d, r, seeker.spacing, passes)) {
            to = found;
            return true;
        }
    return false;
}

bool GMapSearches::FindPlaceAroundTarget(GMapObjectBase& creature, int32_t walkFlag, const GMapLocation& from,
                                         GMapLocation& target, float inner, float outer) {
    GMapLocation centre = target;
    if (!ClampPlace(map_, centre)) return false;
    const PlaceSeeker seeker = SeekerFor(map_, creature, walkFlag);
    const float diagonal = Diagonal(map_);
    const int64_t rings = stx::saturate_cast<int64_t>((outer - inner) / seeker.spacing);
    // Rings beyond the map's diagonal hold no place: the walk starts at the first that may.
    const int64_t first =
        outer > diagonal ? stx::saturate_cast<int64_t>(std::ceil((outer - diagonal) / seeker.spacing)) : 0;
    const GPlacePoint d = DirectionToward(centre.x, centre.y, from.x, from.y);
    GMapLocation found = centre;
    auto passes = [&](float x, float y) {
        found = {x, y, from.walkLevel};
        return OnMap(map_, x, y) && CanWalkStraight(map_, seeker, from, found) &&
               IsAreaClear(creature, x, y, from.walkLevel, seeker.cr);
    };
    for (int64_t k = first; k < rings; ++k) {
        const float r = outer - static_cast<float>(k) * seeker.spacing;
        if (!(r > 0.0f)) break;
        if (ForEachRingCandidate(centre.x, centre.y, d, r, seeker.spacing, passes)) {
            target = found;
            return true;
        }
    }
    return false;
}

bool GMapSearches::FindPlaceOnCircle(GMapObjectBase& creature, GMapLocation& centre, float radius,
                                     float collisionRadius) {
    GMapLocation c = centre;
    if (!ClampPlace(map_, c)) return false;
    const float diagonal = Diagonal(map_);
    const float cr = ClampDistance(collisionRadius, diagonal);
    const float spacing = 2.0f * cr + RingGap;
    float r = cr + ClampDistance(radius, diagonal) + RingGap;
    GMapLocation found = c;
    auto passes = [&](float x, float y) {
        found = {x, y, c.walkLevel};
        return OnMap(map_, x, y) && IsAreaClear(creature, x, y, c.walkLevel, cr);
    };
    for (int32_t k = 0; k < CircleRings && r <= diagonal; ++k, r += spacing)
        if (ForEachCircleCandidate(c.x, c.y, r, cr + RingRadiusMargin, passes)) {
            centre = found;
            return true;
        }
    return false;
}

bool GMapSearches::FindSpawnPlace(GMapObjectBase& creature, int32_t walkFlag, const GMapLocation& from,
                                  GMapLocation& place, std::array<float, 2> forward,
                                  std::array<float, 2> offset, float width, float length) {
    GMapLocation unit = place;
    if (!ClampPlace(map_, unit) || std::isnan(from.x) || std::isnan(from.y)) return false;
    if (!std::isfinite(forward[0]) || !std::isfinite(forward[1])) return false;
    const PlaceSeeker seeker = SeekerFor(map_, creature, walkFlag);
    const float diagonal = Diagonal(map_);
    GSpawnRect rect;
    rect.position = {unit.x, unit.y};
    rect.forward = forward;
    rect.offset = {ClampSigned(offset[0], diagonal), ClampSigned(offset[1], diagonal)};
    rect.width = ClampDistance(width, diagonal);
    rect.length = ClampDistance(length, diagonal);
    const float fromX = std::clamp(from.x, -diagonal, map_.WorldWidth() + diagonal);
    const float fromY = std::clamp(from.y, -diagonal, map_.WorldHeight() + diagonal);
    for (const GPlacePoint& point : SpawnCandidates(rect, seeker.cr, seeker.spacing, fromX, fromY)) {
        const GMapLocation candidate{point[0], point[1], unit.walkLevel};
        if (OnMap(map_, candidate.x, candidate.y) && CanWalkStraight(map_, seeker, from, candidate) &&
            IsAreaClear(creature, candidate.x, candidate.y, candidate.walkLevel, seeker.cr)) {
            place = candidate;
            return true;
        }
    }
    return false;
}
