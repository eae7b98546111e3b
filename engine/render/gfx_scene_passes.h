// The frame of one scene: its preparation, the frame-local lists and the fixed sequence of passes
// (shadow map, below-water and reflection images, water normal map, main image, HDR post-process,
// fade and debug view).
#pragma once

#include "render/gfx_fog_of_war.h"
#include "render/gfx_hdr.h"
#include "render/gfx_minimap.h"
#include "render/gfx_orm.h"
#include "render/gfx_render_targets.h"
#include "render/gfx_sky.h"
#include "render/gfx_terrain.h"
#include "render/gfx_water.h"

#include <array>
#include <cstdint>
#include <memory>

class GFXScene;
class GFXORMFrame;
class GFXTerrainFrame;
class GTexture;
struct GFXFrameInputs;
struct GSurface;

// The render modules the engine sets up once and every frame uses.
struct GFXRenderModules {
    GFXRenderTargets targets;
    GFXHDR hdr;
    GFXORM orm;
    GFXTerrain terrain;
    GFXWater water;
    GFXSky sky;
    GFXFogofWar fogOfWar;
    GFXMiniMap miniMap;

    void SetUp();
    void TakeDown();
    void OnResolutionChanged();
};

// The engine's debug displays and switches, read every frame.
struct GFXFrameSwitches {
    // 0 off, 1 to 6 a target shown in the lower-left quarter.
    int32_t debugViewMode = 0;
    int32_t hdrDebugCounter = 0;
    bool drawWalkMesh = false;
    // The far plane when nothing is in view, and the outline colour of selected twins.
    float zoomedOutFarPlane = 2000.0f;
    std::array<float, 3> selectionColour{1.0f, 1.0f, 0.0f};
    // The fog textures' value where no circle of vision reaches.
    float fogOfWarIntensity = 0.75f;
};

// Local display settings: a missing key or a value of another type counts as true.
bool GFXDisplaySetting(const char* key);

// The fade level between the last step's and the next step's: (1 - t) x previous + t x next.
float GFXFadeLevel(float previous, float next, float t);

class GFXScenePasses {
public:
    GFXScenePasses(GFXScene& scene, GFXRenderModules& modules, const GFXFrameSwitches& switches)
        : scene_(scene), modules_(modules), switches_(switches) {}

    // The whole frame of the drawn scene; a paused scene draws at t = 1 with no frame time.
    void RenderFrame(const GFXFrameInputs& inputs);
    void DrawPasses(GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t, float dt);
    void DrawShadowPass(GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t);
    void DrawBelowWaterPass(GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t);
    void DrawReflectionPass(GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t);

private:
    void DrawFade(float t);
    void DrawDebugView(GTexture* waterNormalMap);
    void DrawSky(bool reflected);

    GFXScene& scene_;
    GFXRenderModules& modules_;
    const GFXFrameSwitches& switches_;
};
