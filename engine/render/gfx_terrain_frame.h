// GFXTerrainFrame: the terrain draw lists of one frame, built from the scene's terrain data, its
// shadow-map target and its splatter textures, and the terrain passes that draw them.
#pragma once

#include "render/gfx_ground_cursors.h"
#include "render/gfx_terrain.h"

#include <array>
#include <cstdint>
#include <span>

class GFXScene;
class GTexture;
class GVertexBuffer;
struct GFXShadowProjector;
struct GFXSplatterTexture;

// Sixteen floats, 1.0 where layer L's weight arrives in the vertex (component z, y, x, w of colour
// L / 4 + 1 for L mod 4 = 0, 1, 2, 3); all zero for a layer outside 0 to 15.
std::array<float, 16> GFXTerrainLayerMask(int32_t layer);

// The sun as the splatter passes light the ground.
struct GFXTerrainSun {
    std::array<float, 3> direction{};
    std::array<float, 3> ambient{};
    std::array<float, 3> colour{};
};

// One view's splatter list: per block one draw of its three highest layers in view, and one blended
// draw for each further layer.
class GFXTerrainList {
public:
    // The storage is emptied; it keeps its capacity from earlier frames.
    GFXTerrainList(const GFXTerrainShaderSet& shaders, uint32_t firstRegister, GTexture* stage0,
                   const GFXSplatterTexture* palette, GFXTerrainListStorage& storage);

    // Layers in ascending order; no layer puts the block into the wireframe set. At most six lights.
    void AddBlock(uint32_t block, std::span<const int32_t> layers, std::span<const GFXLightRecord> lights,
                  float waterLevel);
    // Wireframe blocks first (depth tested, not written), then the draw set in its order, then the
    // extra draws of layer 12 down to 0. Per-pixel lights go to the pixel shader from lightRegister.
    void Draw(const GFXTerrain& terrain, bool perPixelLights, uint32_t lightRegister);

    // Ordered by layer triple (signed, so absent layers first) and block; a record once.
    std::span<const GFXTerrainDraw> Draws();
    std::span<const GFXTerrainExtraDraw> Extras() const { return storage_.extras; }
    // Ascending, each block once.
    std::span<const uint32_t> Wireframe();
    bool HasLayer(uint32_t layer) const { return layer < 16 && layerFlags_[layer]; }
    bool Empty() const {
        return storage_.draws.empty() && storage_.extras.empty() && storage_.wireframe.empty();
    }

    const uint32_t firstRegister;

private:
    void Order();
    float Stretch(int32_t layer) const;
    GTexture* Texture(int32_t layer) const;
    void SetShaders(GFXTerrainLightVariant variant, uint32_t shaderIndex, uint32_t layerShader,
                    bool perPixelLights, std::span<const float> vertexConstants, uint32_t vertexRegister,
                    const std::array<GFXLightRecord, GFXLightSetMaxRecords>& lights, uint32_t lightRegister);
    void DrawRecord(const GFXTerrainDraw& draw, bool perPixelLights, uint32_t lightRegister);
    void DrawExtra(const GFXTerrainExtraDraw& extra, uint32_t layer, bool perPixelLights,
                   uint32_t lightRegister);

    GFXTerrainShaderSet shaders_;
    GTexture* stage0_;
    const GFXSplatterTexture* palette_;
    GFXTerrainListStorage& storage_;
    std::array<uint8_t, 16> layerFlags_{};
    bool ordered_ = true;
};

class GFXTerrainFrame {
public:
    // The shadow map is the scene's before this frame's culling hands it a newer one; it becomes
    // stage 0 of every list.
    GFXTerrainFrame(GFXScene& scene, GFXTerrain& terrain, GTexture* shadowMap);

    GFXTerrainList& List(GFXTerrainView view) { return lists_[view]; }
    GFXReflectionVolume& ReflectionVolume() { return terrain_.ReflectionVolume(); }

    // The splatter passes with what the pass sequence gives them.
    void DrawAboveWater(std::span<const float, 16> viewProjection, const GFXShadowProjector& projector,
                        const GFXTerrainSun& sun);
    void DrawBelowWater(std::span<const float, 16> viewProjection, const GFXShadowProjector& projector,
                        const std::array<float, 3>& eye, const GFXTerrainSun& sun);
    void DrawReflection(std::span<const float, 16> viewProjection, const GFXShadowProjector& projector,
                        const GFXTerrainSun& sun);
    // The same with the scene's camera, projector and sun; nothing for a scene without terrain.
    void DrawAboveWater();
    void DrawBelowWater();
    void DrawReflection();

    // The shadow, water, fog-of-war and overlay lists the culling fills.
    GFXTerrainPassLists& PassLists() { return passLists_; }

    // The terrain into the shadow map, with the projector's clip rows.
    void DrawShadow(std::span<const std::array<float, 4>, 3> clipRows);
    // The frame multiplied by the fog textures, or with mask the fog value written over the target.
    void DrawFogofWar(std::span<const float, 16> viewProjection, bool mask);
    // The water surface over the blocks whose water is in view.
    void DrawWater(GTexture* normalMap, GTexture* belowImage, GTexture* reflectImage,
                   std::span<const float, 16> viewProjection, const std::array<float, 3>& eye);
    // The circle cursor over the blocks it touches; nothing for a radius of 0 or less.
    void DrawCursorCircle(std::span<const float, 16> viewProjection, uint32_t sectionsAcross,
                          uint32_t sectionsDown, float radius, bool flag, float x, float y);
    // The rectangle cursor's outline along the grid lines between cell corners (x0, y0) and (x1, y1);
    // nothing when they are the same corner.
    void DrawRectCursor(const GFXScene& view, std::span<const float, 16> viewProjection, int32_t x0,
                        int32_t y0, int32_t x1, int32_t y1);
    // The path-grid overlay texture spread over the square from (left, top), right - left wide.
    void DrawPathGridOverlay(std::span<const float, 16> viewProjection, uint32_t sectionsAcross,
                             GTexture* texture, float left, float top, float right, float bottom);
    // The same with the scene's camera, projector and overlay; nothing for a scene without terrain.
    void DrawShadow();
    void DrawFogofWar(bool mask);
    void DrawWater(GTexture* normalMap, GTexture* belowImage, GTexture* reflectImage);
    void DrawCursors(const GFXGroundCursors& cursors);
    void DrawPathGridOverlay();

    GFXScene& scene;
    GTexture* const shadowMap;

private:
    void BindBlocks(uint32_t cullMode);
    // Draws the entries in order, two consecutive blocks in one draw; with sameView only when both
    // have the same fog view. onView runs before the first entry of every new view.
    template <class OnView>
    void DrawPaired(std::span<const GFXViewedBlock> entries, bool sameView, OnView onView);
    GFXTerrainSun SceneSun() const;
    std::span<const float, 16> SceneViewProjection() const;

    GFXTerrain& terrain_;
    GVertexBuffer* vertices_;
    std::array<GFXTerrainList, TerrainViews> lists_;
    GFXTerrainPassLists& passLists_;
};
