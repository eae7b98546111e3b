// GFXTerrain: what every terrain pass needs that does not depend on a map: the terrain vertex
// declaration, the terrain shaders, the index buffer of a render block and the cursor-circle texture;
// and the storage the frame's terrain lists reuse, so that building them allocates nothing.
#pragma once

#include "render/gfx_light_set.h"
#include "render/gfx_reflection_volume.h"
#include "render/gfx_terrain_pass_lists.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class GIndexBuffer;
class GTexture;
struct GPixelShader;
struct GVertexDeclaration;
struct GVertexShader;

// A block: 17 x 17 grid vertices, 16 x 16 cells of two triangles.
constexpr uint32_t GFXTerrainBlockVertices = 289;
constexpr uint32_t GFXTerrainBlockTriangles = 512;
// Two blocks' triangles, the second half 289 vertices on, so one draw can cover two stored blocks.
constexpr uint32_t GFXTerrainIndexCount = 3072;

// The light variants of the splatter shaders: no point light, up to three, up to six.
enum GFXTerrainLightVariant : uint32_t {
    TerrainLightsNone,
    TerrainLightsThree,
    TerrainLightsSix,
    TerrainLightVariants
};
// The variant for a number of lights.
GFXTerrainLightVariant GFXTerrainLightVariantOf(uint32_t lightCount);

// The splatter shaders one terrain list draws with, by light variant: vertex shaders by layer count
// - 1, pixel shaders by layer count - 1 with index 3 the extra-layer shader.
struct GFXTerrainShaderSet {
    std::array<std::array<GVertexShader*, 3>, TerrainLightVariants> vertex{};
    std::array<std::array<GPixelShader*, 4>, TerrainLightVariants> pixel{};
};

// One block with up to three layers in one draw; absent layers are -1.
struct GFXTerrainDraw {
    std::array<int32_t, 3> layers{-1, -1, -1};
    int32_t layerCount = 0;
    uint32_t block = 0;
    float waterLevel = 0.0f;
    std::array<GFXLightRecord, GFXLightSetMaxRecords> lights{};
    int32_t lightCount = 0;
};

// One block's further layers, each drawn over the first three in a blended draw of its own.
struct GFXTerrainExtraDraw {
    std::array<uint32_t, 16> layerFlags{};
    uint32_t block = 0;
    float waterLevel = 0.0f;
    std::array<GFXLightRecord, GFXLightSetMaxRecords> lights{};
    int32_t lightCount = 0;
};

// What one terrain list fills in a frame; kept by the module between frames for its capacity.
struct GFXTerrainListStorage {
    std::vector<GFXTerrainDraw> draws;
    std::vector<GFXTerrainExtraDraw> extras;
    std::vector<uint32_t> wireframe;

    void Clear() {
        draws.clear();
        extras.clear();
        wireframe.clear();
    }
};

enum GFXTerrainView : uint32_t { TerrainAboveWater, TerrainBelowWater, TerrainReflection, TerrainViews };

// The 3072 indices: for every cell (row r, column c) the triangles (17r + c, 17r + c + 1, 17r + c + 18)
// and (17r + c, 17r + c + 18, 17r + c + 17), then the same again 289 vertices on.
void GFXFillTerrainIndices(std::span<uint16_t, GFXTerrainIndexCount> indices);
// One block from the bound vertex buffer and terrain indices.
void GFXDrawTerrainBlock(uint32_t block);
// Blocks b and b + 1 in one draw, through the second half of the indices.
void GFXDrawTerrainBlockPair(uint32_t block);

class GFXTerrain {
public:
    GFXTerrain() = default;
    GFXTerrain(const GFXTerrain&) = delete;
    GFXTerrain& operator=(const GFXTerrain&) = delete;

    // Render thread. A shader or texture that cannot be loaded is logged by the loader and left empty;
    // set-up goes on with the next.
    void SetUp();
    // Gives back the cursor texture's use and releases every shader, the declaration and the indices.
    void TakeDown();

    // The shaders of a view's list, in the places the list looks them up.
    GFXTerrainShaderSet Shaders(GFXTerrainView view) const;
    GIndexBuffer* Indices() const { return indices_; }
    GVertexDeclaration* Declaration() const { return declaration_; }
    GVertexShader* WireframeShader() const { return wireframe_; }
    GVertexShader* ShadowShader() const { return shadow_; }
    GVertexShader* FogofWarShader() const { return fogofwar_; }
    GVertexShader* CursorShader() const { return cursor_; }
    GVertexShader* WaterVertexShader() const { return waterVertex_; }
    GPixelShader* WaterPixelShader() const { return waterPixel_; }
    GTexture* CursorTexture() const { return cursorTexture_; }
    // Lent to one frame at a time (the frames are drawn one after another on the main thread).
    GFXTerrainListStorage& ListStorage(GFXTerrainView view) { return storage_[view]; }
    GFXTerrainPassLists& PassLists() { return passLists_; }
    // The volume the terrain's reflection walk builds, lent the same way.
    GFXReflectionVolume& ReflectionVolume() { return reflectionVolume_; }

private:
    GTexture* cursorTexture_ = nullptr;
    GIndexBuffer* indices_ = nullptr;
    GVertexDeclaration* declaration_ = nullptr;
    GVertexShader* wireframe_ = nullptr;
    GVertexShader* shadow_ = nullptr;
    GVertexShader* fogofwar_ = nullptr;
    GVertexShader* cursor_ = nullptr;
    // Above water the pixel shaders carry the lights, below water and in the reflection the vertex
    // shaders do.
    std::array<GVertexShader*, 3> aboveVertex_{};
    std::array<std::array<GPixelShader*, 4>, TerrainLightVariants> abovePixel_{};
    std::array<std::array<GVertexShader*, 3>, TerrainLightVariants> belowVertex_{}, reflectVertex_{};
    std::array<GPixelShader*, 4> belowPixel_{}, reflectPixel_{};
    GVertexShader* waterVertex_ = nullptr;
    GPixelShader* waterPixel_ = nullptr;
    std::array<GFXTerrainListStorage, TerrainViews> storage_;
    GFXTerrainPassLists passLists_;
    GFXReflectionVolume reflectionVolume_{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.0f};
};
