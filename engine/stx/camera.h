// The camera record of a scene: view basis, projection rows, corner rays and frustum planes, with
// the visibility tests the renderer runs against it every frame.
#pragma once

#include "stx/plane_tests.h"

#include <cstdint>

// World axes: x and y span the ground, z points up. A plain record of 86 floats; Update reads the
// fields marked input and recomputes the rest. A forward vector without a horizontal part has no
// side vector (the normalisation divides by zero), so callers keep the camera off the vertical.
struct GCamera {
    using vec3 = stx::geometry::vec3;
    using plane = stx::geometry::plane;

    enum FrustumPlane { MinusSide = 0, Upper = 1, PlusSide = 2, Lower = 3, Far = 4, Near = 5 };

    vec3 position; // input
    vec3 forward;  // input, unit length
    vec3 side;     // horizontal
    vec3 up;
    float farDistance = 0;  // input
    float nearDistance = 0; // input
    float fieldOfView = 0;  // input, degrees
    float xScale = 0;
    float yScale = 0;
    // A point's projected x, y, z and w are the dot products of (P, 1) with these rows; together
    // they are the view-projection matrix, and the w row is the view-depth plane.
    plane xRow, yRow, zRow, wRow;
    float cornerOffsetLength = 0;
    vec3 cornerRays[4];     // (-side, +up), (+side, +up), (-side, -up), (+side, -up)
    plane frustumPlanes[6]; // in FrustumPlane order, normals inward and unit length
    plane cornerPlanes[4];  // one along each corner ray

    void Update(uint32_t screenWidth, uint32_t screenHeight);

    const plane* ViewProjection() const { return &xRow; }
    const plane& ViewDepthPlane() const { return wRow; }
    // The view matrix's rows: side, up and forward with the eye moved to the origin, then (0, 0, 0, 1).
    void ViewMatrix(plane rows[4]) const;

    // A point on a plane is outside.
    bool IsPointVisible(const vec3& point) const;
    bool IsSphereVisible(const vec3& centre, float radius) const;
    // True at once when the box holds the eye (min ≤ eye < max); false when it lies wholly behind one
    // plane; true otherwise, also for boxes outside the frustum near an edge.
    bool IsBoxVisible(const vec3& boxMin, const vec3& boxMax) const;
    bool IsBoxVisibleWithSphere(const vec3& boxMin, const vec3& boxMax, const vec3& centre,
                                float radius) const;
    // 0 outside, 1 partly inside (or holding the eye), 2 wholly inside.
    int ClassifyBox(const vec3& boxMin, const vec3& boxMax, const vec3& centre, float radius) const;
    bool IsHullVisible8(const vec3 points[8]) const;
    bool IsHullVisible6(const vec3 points[6]) const;
    bool IsHullVisible4(const vec3 points[4]) const;

    static plane MakeCornerPlane(const vec3& eye, const vec3& forward, const vec3& ray, const plane& a,
                                 const plane& b);

private:
    bool EyeInBox(const vec3& boxMin, const vec3& boxMax) const;
};

static_assert(sizeof(GCamera) == 86 * sizeof(float), "the camera record is 86 floats");
