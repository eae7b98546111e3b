// The view the picking and selection tests share: a camera looking down at 45 degrees over flat
// ground, and a small box mesh for the twins standing on it.
#pragma once

#include "raster/g_mesh.h"
#include "stx/camera.h"
#include "stx/math_vector.h"

namespace test {

// From (0, 300, 400) towards (400, 300, 0) on an 800 x 600 screen: the centre pixel meets z = 0 at
// (400, 300) and a height h at x = 400 - h.
inline void LookDownAt45Degrees(GCamera& camera) {
    camera.position = {0, 300, 400};
    camera.forward = stx::math::normalize(GCamera::vec3{400, 0, -400});
    camera.nearDistance = 10.0f;
    camera.farDistance = 5000.0f;
    camera.fieldOfView = 60.0f;
    camera.Update(800, 600);
}

// Bounds of a box from (-1, -1, 0) to (1, 1, 1) with a sphere of 0.5 about its centre.
inline void SetSmallBoxBounds(GMesh& mesh) {
    mesh.bounds.boxMinimum = {-1, -1, 0};
    mesh.bounds.boxMaximum = {1, 1, 1};
    mesh.bounds.centre = {0, 0, 0.5f};
    mesh.bounds.sphereRadius = 0.5f;
    mesh.boundsStale = false;
}

} // namespace test
