// The frame's steps that belong to other render modules: sky, water normal map, minimap and
// fog textures, walk-mesh overlay. Each is a fixed step of the pass sequence; until its module is
// built it draws nothing.
#pragma once

#include <cstdint>

class GFXScene;
class GTexture;

void GFXDrawSky(GFXScene& scene, bool reflected);
// Redraws the water normal map for the step count and t; the map, or null while there is none.
GTexture* GFXUpdateWaterNormalMap(GFXScene& scene, float t);
void GFXDrawMinimapImage(GFXScene& scene);
void GFXDrawFogofWarTextures(GFXScene& scene);
void GFXDrawWalkMeshOverlay(GFXScene& scene);
// The minimap's render target, or null while there is none.
GTexture* GFXMinimapTarget();
