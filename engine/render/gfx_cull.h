// The frame's culling: which sections, terrain blocks and twins the main view, the water's reflection
// and the sun's shadow see, filed into the terrain frame and the object frame; the camera's near and
// far planes fitted to what is seen and the shadow projector fitted to it.
#pragma once

#include "render/gfx_bounds.h"

#include <array>

class GFXORMFrame;
class GFXReflectionVolume;
class GFXScene;
class GFXTerrainFrame;
class GFXTwinBoundsCache;
struct GFXSceneSection;

// The settings the culling reads, taken once per frame.
struct GFXCullSettings {
    // Gather the point lights of drawn twins and blocks.
    bool pointLights = true;
    // Build the reflection view when water is in view.
    bool localReflections = true;
    // The far plane when nothing is in view.
    float zoomedOutFarPlane = 2000.0f;
    // The outline of selected twins (alpha 1).
    std::array<float, 3> selectionColour{1.0f, 1.0f, 0.0f};
    // File the walk meshes of the drawn twins for the walk-mesh overlay.
    bool walkMeshes = false;
};

// A section's terrain block: its square over the terrain's height range (the section's own range while
// the scene has no terrain of its size).
GFXBox GFXBlockBox(const GFXSceneSection& section);
// What the views test a section by: its block grown by the box of its twins.
GFXBox GFXSectionCullBox(const GFXSceneSection& section);

// What one call's section walks share.
struct GFXCullContext {
    GFXScene& scene;
    GFXTerrainFrame& terrain;
    GFXORMFrame& orm;
    const GFXCullSettings& settings;
    float stepFraction;
    GFXReflectionVolume& reflection;
    // The settings' point lights, off while the scene links no light twin (nothing to gather).
    bool pointLights;
    // Every section's bounds by section index, worked out by the main walk for the later walks: they
    // test all sections again, and this keeps them from reading each section and its terrain block.
    GFXSectionCullBounds* sectionBounds;
    // The twins' mesh bounds, shared by the three walks.
    GFXTwinBoundsCache& twinBounds;
};

// Main thread, on the drawn scene after its camera update: the main walk, the reflection walk (with
// reflections on and water in view), the near and far planes, the projector's fit and the shadow walk
// (when the projector has its shadow map and depth surface). Besides the splatter lists the walks file
// the terrain frame's pass lists: the water and fog-of-war blocks and the overlay sections of the main
// view, the walk meshes of its drawn twins, and the blocks of the shadow view. Every twin of a section
// some view sees is interpolated once, by the first view that sees it.
void GFXCullAndGather(GFXScene& scene, GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float stepFraction,
                      const GFXCullSettings& settings);
