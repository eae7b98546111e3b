// The terrain pass lists of a frame from what the splatter gather found in view: the blocks whose
// water is in view, the blocks under the fog of war, the overlay's sections, the blocks the shadow
// map sees and the walk meshes in view.
#pragma once

class GFXScene;
class GFXTerrainFrame;

// Main thread, after the splatter lists are filled. Every block of the above-water or below-water
// list is in the camera's view: with fog of war on it goes into the fog list, inside the path-grid
// overlay's placement into the overlay sections; the below-water list's blocks (their water is in
// view) go into the water list. With a shadow map and its depth surface, every section the shadow
// projector sees goes into the shadow list. With walkMeshes, the walk meshes of the modeled twins
// in those blocks' sections that are not detached and have one go into the walk-mesh overlay.
void GFXGatherTerrainPasses(GFXScene& scene, GFXTerrainFrame& frame, bool walkMeshes);
