// GFXBox and GFXRect: the bounding boxes and ground rectangles that twin lists and sections grow.
#pragma once

#include <array>
#include <cfloat>

using GFXVec3 = std::array<float, 3>;

// Empty is min +FLT_MAX, max -FLT_MAX on every axis, so the first point grown by sets both.
struct GFXBox {
    GFXVec3 min{FLT_MAX, FLT_MAX, FLT_MAX};
    GFXVec3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};

    void Clear() { *this = GFXBox{}; }
    void Grow(const GFXVec3& point) {
        for (int i = 0; i < 3; ++i) {
            if (point[i] < min[i]) min[i] = point[i];
            if (point[i] > max[i]) max[i] = point[i];
        }
    }
    void Grow(const GFXBox& other) {
        for (int i = 0; i < 3; ++i) {
            if (other.min[i] < min[i]) min[i] = other.min[i];
            if (other.max[i] > max[i]) max[i] = other.max[i];
        }
    }
};

// A section's cull box with its bounding sphere as the views test it.
struct GFXSectionCullBounds {
    GFXBox box;
    GFXVec3 centre{};
    float radius = 0.0f;
};

// The share of the magnitudes in a point's test against a plane left as room for the rounding of the
// point's transform and of the test's sums (a few units in the last place, with a wide margin).
constexpr float GFXRoundingRoom = 1e-5f;

struct GFXRect {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;

    void Clear() { *this = GFXRect{}; }
    void Grow(const GFXRect& other) {
        if (other.minX < minX) minX = other.minX;
        if (other.minY < minY) minY = other.minY;
        if (other.maxX > maxX) maxX = other.maxX;
        if (other.maxY > maxY) maxY = other.maxY;
    }
};

// Centre of the box and half the length of its diagonal.
void BoxCentreAndRadius(const GFXBox& box, GFXVec3& centre, float& radius);
