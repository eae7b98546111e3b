// The terrain part of the frame's culling: which blocks, with which of their splatter layers, the
// main view, the water below it and its reflection see.
#pragma once

class GFXScene;
class GFXTerrainFrame;

struct GFXTerrainGatherSwitches {
    // Gather each block's point lights.
    bool pointLights = true;
    // Gather the blocks seen in the water's reflection.
    bool localReflections = true;
};

// Main thread, on the drawn scene after its camera is updated: walks the sections row by row; each
// block in the camera's view goes into the above-water list, or, where its water is in view, into the
// below-water list and (unless the water covers it wholly) the above-water list too. Sets the scene's
// borderVisible and waterVisible from what is seen. Then, with reflections on and water in view, the
// blocks seen in the reflection go into the reflection list with their layers above the water. A scene
// without terrain is left as it is.
void GFXGatherTerrain(GFXScene& scene, GFXTerrainFrame& frame, const GFXTerrainGatherSwitches& switches);
