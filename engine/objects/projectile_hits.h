// The path segment one projectile step tests, and the terrain test over it.
#pragma once

#include <array>

class GAIMap;

struct GStepSegment {
    std::array<float, 3> start{};
    std::array<float, 3> end{};
    std::array<float, 3> boxMin{};
    std::array<float, 3> boxMax{};
    // Unit direction from start to end.
    std::array<float, 3> direction{};
    float horizontalSquared = 0.0f;
    float length = 0.0f;
};

// The segment from start to end; false for one of no length (no direction to test along).
bool MakeStepSegment(const std::array<float, 3>& start, const std::array<float, 3>& end, GStepSegment& out);
// Walks the 32-unit terrain cells under the segment and tests their two triangles; true when the
// segment meets the ground nearer than best, which then holds the distance from the start.
bool SegmentHitsTerrain(const GAIMap& map, const GStepSegment& segment, float& best);
