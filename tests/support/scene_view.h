// The view the picking and selection tests share: a camera looking down at 45 degrees over flat
// ground, a small box mesh, and twins standing on the ground with it.
#pragma once

#include "raster/g_mesh.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"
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

// A twin of the player's standing upright at (x, y) on the ground, filed in its section.
inline GFXModeledObject& StandingTwin(GFXScene& scene, uint32_t id,
                                      const GMapObjectBaseTemplate* objectTemplate, GMesh& mesh,
                                      uint32_t flags, uint32_t player, float x, float y) {
    auto* twin = scene.NewTwin<GFXModeledObject>(id, objectTemplate, 1.0f);
    twin->SetMesh(&mesh);
    twin->matrix = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0};
    twin->flags |= flags;
    twin->playerIndex = player;
    twin->PlaceInSection(scene, x, y);
    return *twin;
}

} // namespace test
