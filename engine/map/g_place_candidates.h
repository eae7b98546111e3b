// The candidate places of the map's place finding, in the order they are tried: rings around a
// point, starting toward a direction and turning alternately counter-clockwise and clockwise; full
// circles starting on the positive x axis; and one ring around a unit's collision rectangle, nearest
// to a source first. Every angle comes from the deterministic trigonometry, so peers agree.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

using GPlacePoint = std::array<float, 2>;
// Called with each candidate; returns true to stop the walk.
using GPlaceVisitor = std::function<bool(float x, float y)>;

// (from - target) normalised; (1, 0) when the two coincide or the difference is not finite.
GPlacePoint DirectionToward(float targetX, float targetY, float fromX, float fromY);

// One ring of radius r around (tx, ty) for neighbours `spacing` apart: the candidate along d, then
// for each angular step below pi the candidate turned by +a and by -a, then the one opposite d.
// Only the two along d are tried when spacing / (2 r) exceeds 1. True when the visitor stopped.
bool ForEachRingCandidate(float tx, float ty, const GPlacePoint& d, float r, float spacing,
                          const GPlaceVisitor& visit);

// A full circle of radius r around (cx, cy) for neighbours of radius `halfSpacing`, from angle 0
// counter-clockwise. True when the visitor stopped.
bool ForEachCircleCandidate(float cx, float cy, float r, float halfSpacing, const GPlaceVisitor& visit);

// The rectangle a unit collides with, as the spawn search sees it.
struct GSpawnRect {
    GPlacePoint position{};
    GPlacePoint forward{};
    GPlacePoint offset{};
    // Half extents along the forward direction and along the side.
    float width = 0.0f;
    float length = 0.0f;
};

// The candidates one ring around the rectangle for a creature of collision radius cr, spaced by
// `spacing`, ordered by squared distance to (fromX, fromY) (equal distances in the order made):
// along the forward sides, then along the ends.
std::vector<GPlacePoint> SpawnCandidates(const GSpawnRect& rect, float cr, float spacing, float fromX,
                                         float fromY);
