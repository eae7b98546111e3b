// GFXORM: the object render manager's engine-wide resources (every object shader variant, the walk-mesh
// and icon shaders, the label font) and the batch sets each frame files its twins into.
#pragma once

#include "render/gfx_orm_batch_set.h"
#include "render/gfx_orm_object_sets.h"
#include "render/gfx_orm_twin_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class GFont;
struct GPixelShader;
struct GVertexDeclaration;
struct GVertexShader;

// Vertex sets: three views (above, below, reflect) of six: static then animated, each for 0, 3, 6 lights.
using GFXVertexShaderSet = std::array<GVertexShader*, 18>;
// View pixel sets: three views of two (plain, masked).
using GFXViewPixelShaderSet = std::array<GPixelShader*, 6>;
// View-and-light pixel sets: three views of six (0, 3, 6 lights, each plain then masked).
using GFXLightPixelShaderSet = std::array<GPixelShader*, 18>;
using GFXVertexShaderPair = std::array<GVertexShader*, 2>;

constexpr uint32_t GFXViewAbove = 0, GFXViewBelow = 1, GFXViewReflect = 2;

// The vertex-set entry of a twin: its view group's start, then 3 more for animated meshes and the light
// index (0, 1, 2 for 0, 3, 6 lights).
constexpr size_t GFXVertexEntry(uint32_t view, bool animated, uint32_t lightIndex) {
    return view * 6 + (animated ? 3 : 0) + lightIndex;
}

struct GFXORM {
    GVertexShader* iconVertexShader = nullptr;
    GFXVertexShaderSet nrmVertexSet{};
    GFXViewPixelShaderSet nrmPixelSet{};
    GFXVertexShaderSet vegVertexSet{};
    GFXVertexShaderSet bmpVertexSet{};
    GFXViewPixelShaderSet ovrPixelSet{};
    GFXLightPixelShaderSet ovbPixelSet{};
    GFXLightPixelShaderSet bmpPixelSet{};
    GFXVertexShaderPair shdPair{};
    GFXVertexShaderPair plnPair{};
    GFXVertexShaderPair fowPair{};
    GVertexShader* walkMeshVertexShader = nullptr;
    // The raster's font cache owns it.
    GFont* labelFont = nullptr;

    // The batch sets of the main, below-water and reflection views: kept between frames so that their
    // trees and leaves are cleared and refilled, never freed, while the engine runs.
    // What the sets' passes read of their twins, one record per twin and frame whichever sets file it.
    GFXORMTwinRecords twinRecords;
    GFXORMBatchSet mainSet{twinRecords}, belowSet{twinRecords}, reflectionSet{twinRecords};
    GFXORMShadowSet shadowSet{twinRecords};
    GFXORMFogSet fogSet{twinRecords};

    // Render thread. Each shader that cannot be loaded is logged once by the loader and its entry stays
    // empty; set-up goes on with the next name.
    void SetUp();
    // Releases the entries that exist and empties them.
    void TakeDown();

    static GVertexShader* LoadVertexShader(const std::string& name, GVertexDeclaration* layout);
    static void LoadVertexShaderPair(GFXVertexShaderPair& pair, const std::string& base,
                                     GVertexDeclaration* staticLayout, GVertexDeclaration* animatedLayout);
    static void LoadViewLightVertexShaders(GFXVertexShaderSet& set, const std::string& base,
                                           GVertexDeclaration* staticLayout,
                                           GVertexDeclaration* animatedLayout);
    static void LoadViewPixelShaders(GFXViewPixelShaderSet& set, const std::string& base);
    static void LoadViewLightPixelShaders(GFXLightPixelShaderSet& set, const std::string& base);
};
