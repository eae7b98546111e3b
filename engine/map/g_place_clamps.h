// How the place searches make a caller's centres and radii safe to loop over, shared by the searches
// and by the ring question that stands in for one of them.
#pragma once

#include "bindings/g_map_location.h"
#include "map/g_map_object_grid.h"

#include <algorithm>
#include <cmath>

namespace place_clamps {

// The gap between neighbouring rings of a place search, and between a unit and its first ring.
constexpr float RingGap = 0.1f;

// A distance from a caller: NaN and negatives give 0, anything beyond the limit the limit.
inline float ClampDistance(float value, float limit) {
    return std::isnan(value) || value < 0.0f ? 0.0f : std::min(value, limit);
}

// A centre from a caller: false for NaN, otherwise clamped onto the map.
inline bool ClampPlace(const GMapObjectGrid& map, GMapLocation& location) {
    if (std::isnan(location.x) || std::isnan(location.y)) return false;
    location.x = std::clamp(location.x, 0.0f, map.WorldWidth());
    location.y = std::clamp(location.y, 0.0f, map.WorldHeight());
    return true;
}

// The radius of the first ring of SearchPlaceNear around a unit of the radius, on a map of the diagonal.
inline float FirstNearRing(float diagonal, float cr, float radius) {
    return cr + ClampDistance(radius, diagonal) + RingGap;
}

} // namespace place_clamps
