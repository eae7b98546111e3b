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

// The cosine and sine of each turn below pi of a ring for one ratio of spacing to diameter, held for
// the time of a ring's walk: the turns this thread keeps for the ratio, or (when a visitor walks a
// ring of its own meanwhile) turns computed afresh.
class GRingTurnsHeld {
public:
    explicit GRingTurnsHeld(float ratio);
    ~GRingTurnsHeld();
    GRingTurnsHeld(const GRingTurnsHeld&) = delete;
    GRingTurnsHeld& operator=(const GRingTurnsHeld&) = delete;

    const std::vector<std::array<float, 2>>& Turns() const { return *turns_; }

private:
    const std::vector<std::array<float, 2>>* turns_ = nullptr;
    std::vector<std::array<float, 2>> own_;
    bool holdsKept_ = false;
};

// One ring of radius r around (tx, ty) for neighbours `spacing` apart: the candidate along d, then
// for each angular step below pi the candidate turned by +a and by -a, then the one opposite d.
// Only the two along d are tried when spacing / (2 r) exceeds 1. visit(x, y) returns true to stop
// the walk; true when it stopped.
template <class Visit>
bool ForEachRingCandidate(float tx, float ty, const GPlacePoint& d, float r, float spacing, Visit&& visit) {
    const float dx = d[0], dy = d[1];
    if (visit(tx + r * dx, ty + r * dy)) return true;
    const float ratio = spacing / (2.0f * r);
    if (ratio <= 1.0f) {
        const GRingTurnsHeld held(ratio);
        for (const auto& [c, s] : held.Turns())
            if (visit(tx + r * (dx * c - dy * s), ty + r * (dx * s + dy * c)) ||
                visit(tx + r * (dx * c + dy * s), ty + r * (dy * c - dx * s)))
                return true;
    }
    return visit(tx - r * dx, ty - r * dy);
}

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
