// GFXTerrainFrame: the terrain draw lists of one frame, built from the scene's terrain data, its
// shadow-map target and its splatter textures, and the terrain passes that draw them.
#pragma once

class GFXScene;
class GTexture;

class GFXTerrainFrame {
public:
    // The shadow map is the scene's before this frame's culling hands it a newer one.
    GFXTerrainFrame(GFXScene& scene, GTexture* shadowMap) : scene(scene), shadowMap(shadowMap) {}

    // The main splatter pass, the water surface, the off-screen images and the shadow map.
    void DrawAboveWater() {}
    void DrawWater(GTexture* /*normalMap*/, GTexture* /*belowImage*/, GTexture* /*reflectImage*/) {}
    void DrawBelowWater() {}
    void DrawReflection() {}
    void DrawShadow() {}
    // Overlays on the ground: the map cursors (under the interface's cursor lock), the path grid.
    void DrawCursors() {}
    void DrawPathGridOverlay() {}
    // Colour form multiplies the image by the fog value, alpha form writes it into alpha.
    void DrawFogofWar(bool /*alphaForm*/) {}

    GFXScene& scene;
    GTexture* const shadowMap;
};
