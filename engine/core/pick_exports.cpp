// Quellmar_GetObjectUnderMouse and Quellmar_GetLocationUnderMouse: the editor's picks on the drawn
// scene, from window pixels.
#include "base/export_guard.h"
#include "core/export_world.h"
#include "objects/g_object_id_index.h"
#include "quellmar_api.h"
#include "render/gfx_drawn_scene.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_pick.h"
#include "render/gfx_scene.h"
#include "scenario/g_scenario.h"

// Answers what lies under a window pixel in the scene as last drawn. Both picks need a scenario
// and a drawn scene, and first turn the pixel into clip coordinates. The object pick asks the
// scene for a record and resolves its ID to a live object, while the location pick casts a ray
// from the scene's camera at the terrain.
void* Quellmar_GetObjectUnderMouse(int32_t x, int32_t y) {
    void* found = nullptr;
    GuardExport("Quellmar_GetObjectUnderMouse", [&] {
        GScenario* scenario = ExportScenario();
        GFXScene* scene = scenario ? ExportDrawnScene() : nullptr;
        if (!scene) return;
        const auto clip = WindowPixelToClip(static_cast<float>(x), static_cast<float>(y));
        GFXPickRecord picked;
        scene->GetObjectUnderMouse(picked, clip[0], clip[1]);
        // The twin names its object by ID; the object may have gone since the scene was written.
        if (picked.twin) found = scenario->ObjectIndex().Find(picked.objectId);
    });
    return found;
}

int32_t Quellmar_GetLocationUnderMouse(int32_t x, int32_t y, int32_t selector, QuellmarLocation* location) {
    GuardExport("Quellmar_GetLocationUnderMouse", [&] {
        GFXScene* scene = ExportScenario() ? ExportDrawnScene() : nullptr;
        if (!scene || !location) return;
        const auto clip = WindowPixelToClip(static_cast<float>(x), static_cast<float>(y));
        const GFXPickRay ray = MakePickRay(scene->camera, clip[0], clip[1]);
        const float reach = ray.DepthOf(ray.origin) + GFXPickReach;
        // Starts at the farthest depth accepted, so a value still equal to the reach afterwards
        // means that no terrain was hit.
        float best = reach;
        GFXTerrainHit hit;
        scene->IntersectTerrain(ray, selector != 0, hit, best);
        // On a miss the host's location stays untouched.
        if (best < reach) *location = {hit.x, hit.y, hit.walkLevel};
    });
    // The result is 1 with or without a hit, so it does not tell the host whether the location was
    // written.
    return 1;
}
