// The terrain module: its declaration, shaders, block indices and cursor texture.
#include "render/gfx_terrain.h"

#include "raster/g_index_buffer.h"
#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "render/gfx_raster_objects.h"

#include <string>

namespace {

// Builds and hands out the resources shared by the terrain passes. SetUp loads the textures and
// shaders and fills one index buffer that serves every block, since the draw functions pick a
// block by its base vertex. Shaders are stored by light variant and layer count, and Shaders
// arranges them into one uniform table per view, so a list can look them up without knowing
// whether the vertex or the pixel shader carries the lights. These suffixes are indexed by
// GFXTerrainLightVariant and must keep its order.
constexpr const char* LightSuffixes[TerrainLightVariants] = {"_l0", "_l3", "_l6"};

std::string Layers(uint32_t n) {
    return "_t" + std::to_string(n);
}

} // namespace

GFXTerrainLightVariant GFXTerrainLightVariantOf(uint32_t lightCount) {
    if (lightCount == 0) return TerrainLightsNone;
    // Three lights still take the middle variant and four take the largest; any count above six
    // takes the largest too.
    return lightCount <= 3 ? TerrainLightsThree : TerrainLightsSix;
}

void GFXFillTerrainIndices(std::span<uint16_t, GFXTerrainIndexCount> indices) {
    size_t at = 0;
    for (uint32_t half = 0; half < 2; ++half)
        for (uint32_t r = 0; r < 16; ++r)
            for (uint32_t c = 0; c < 16; ++c) {
                // A row holds 17 vertices but only 16 cells, so the step between rows is 17. The
                // largest index, 559 + 18 = 577, is the last vertex of the second block and fits
                // in 16 bits.
                const auto v = static_cast<uint16_t>(half * GFXTerrainBlockVertices + 17 * r + c);
                // Both triangles share the diagonal from v to v + 18. For row 2, column 3 of the
                // first half, v is 37 and they are (37, 38, 56) and (37, 56, 55).
                const uint16_t triangles[6] = {
                    v, static_cast<uint16_t>(v + 1),  static_cast<uint16_t>(v + 18),
                    v, static_cast<uint16_t>(v + 18), static_cast<uint16_t>(v + 17)};
                for (uint16_t index : triangles)
                    indices[at++] = index;
            }
}

void GFXDrawTerrainBlock(uint32_t block) {
    // The base vertex is added to each index, so block 5 starts at vertex 1445 with the same
    // indices.
    RasterDrawIndexedPrimitive(static_cast<INT>(block * GFXTerrainBlockVertices), GFXTerrainBlockVertices,
                               GFXTerrainBlockTriangles);
}

void GFXDrawTerrainBlockPair(uint32_t block) {
    // Covers 578 vertices and 1024 triangles, which uses the whole index buffer; the two blocks
    // must lie next to each other in the vertex buffer.
    RasterDrawIndexedPrimitive(static_cast<INT>(block * GFXTerrainBlockVertices), 2 * GFXTerrainBlockVertices,
                               2 * GFXTerrainBlockTriangles);
}

void GFXTerrain::SetUp() {
    cursorTexture_ = Raster().textureManager.Get("Resource/Other/CircleCursor");

    indices_ = new GIndexBuffer(GFXTerrainIndexCount);
    {
        // The inner scope ends the lock before the rest of set-up runs.
        GVertexBufferLock lock = indices_->Lock(GFXTerrainIndexCount);
        if (auto* data = static_cast<uint16_t*>(lock.Data()))
            GFXFillTerrainIndices(std::span<uint16_t, GFXTerrainIndexCount>(data, GFXTerrainIndexCount));
    }

    // A vertex takes 48 bytes: 8 of position, 12 of normal, 8 of depth values and five packed
    // colours of 4. The terrain vertex data must match these offsets.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_SHORT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 8, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_DEPTH, 0},
        {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 32, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
        {0, 36, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 2},
        {0, 40, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 3},
        {0, 44, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 4},
        D3DDECL_END(),
    };
    // Has to exist before the first call of the vertex lambda, which passes it to each load.
    declaration_ = RasterCreateVertexDeclaration(elements);

    const auto vertex = [this](const std::string& name) {
        return RasterLoadVertexShader(name, declaration_);
    };
    wireframe_ = vertex("terrain_wireframe");
    shadow_ = vertex("terrain_shadow");
    fogofwar_ = vertex("terrain_fogofwar");
    cursor_ = vertex("terrain_cursor");

    // Above water one vertex shader per layer count serves all light variants, while each variant
    // has its own pixel shader, such as terrain_splatter_above_t2_l3.
    for (uint32_t n = 1; n <= 3; ++n) {
        const std::string base = "terrain_splatter_above" + Layers(n);
        for (uint32_t v = 0; v < TerrainLightVariants; ++v)
            abovePixel_[v][n - 1] = RasterLoadPixelShader(base + LightSuffixes[v]);
        aboveVertex_[n - 1] = vertex(base);
    }
    // Slot 3 holds the extra-layer shader; it has no vertex shader of its own, as the vertex
    // arrays end at three layers.
    for (uint32_t v = 0; v < TerrainLightVariants; ++v)
        abovePixel_[v][3] =
            RasterLoadPixelShader(std::string("terrain_splatter_above_ext") + LightSuffixes[v]);

    // The reverse of the arrangement above water: the light suffix goes on the vertex shader, as
    // in terrain_splatter_below_t2_l3, and one pixel shader per layer count serves all variants.
    const auto perVertexLights =
        [&](const std::string& family, std::array<GPixelShader*, 4>& pixel,
            std::array<std::array<GVertexShader*, 3>, TerrainLightVariants>& vertices) {
            for (uint32_t n = 1; n <= 3; ++n) {
                const std::string base = "terrain_splatter_" + family + Layers(n);
                pixel[n - 1] = RasterLoadPixelShader(base);
                for (uint32_t v = 0; v < TerrainLightVariants; ++v)
                    vertices[v][n - 1] = vertex(base + LightSuffixes[v]);
            }
            pixel[3] = RasterLoadPixelShader("terrain_splatter_" + family + "_ext");
        };
    perVertexLights("below", belowPixel_, belowVertex_);
    perVertexLights("reflect", reflectPixel_, reflectVertex_);

    waterVertex_ = vertex("water_toscene");
    waterPixel_ = RasterLoadPixelShader("water_toscene");
}

void GFXTerrain::TakeDown() {
    ReleaseRasterObject(cursorTexture_);
    // The list holds the addresses of the fields, so the release is given the members themselves
    // and not copies.
    for (GVertexShader** shader : {&wireframe_, &shadow_, &fogofwar_, &cursor_, &waterVertex_})
        ReleaseRasterObject(*shader);
    for (GVertexShader*& shader : aboveVertex_)
        ReleaseRasterObject(shader);
    for (auto* variants : {&belowVertex_, &reflectVertex_})
        for (auto& shaders : *variants)
            for (GVertexShader*& shader : shaders)
                ReleaseRasterObject(shader);
    for (auto& shaders : abovePixel_)
        for (GPixelShader*& shader : shaders)
            ReleaseRasterObject(shader);
    for (auto* shaders : {&belowPixel_, &reflectPixel_})
        for (GPixelShader*& shader : *shaders)
            ReleaseRasterObject(shader);
    ReleaseRasterObject(waterPixel_);
    ReleaseRasterObject(declaration_);
    delete indices_;
    // Cleared so that Indices returns null after take-down and a repeated call deletes nothing.
    indices_ = nullptr;
}

GFXTerrainShaderSet GFXTerrain::Shaders(GFXTerrainView view) const {
    // The set copies plain pointers and owns nothing, so it must not be used after TakeDown.
    GFXTerrainShaderSet set;
    for (uint32_t v = 0; v < TerrainLightVariants; ++v)
        switch (view) {
        case TerrainAboveWater:
            // The same vertex shaders are repeated for every light variant; only the pixel shaders
            // differ.
            set.vertex[v] = aboveVertex_;
            set.pixel[v] = abovePixel_[v];
            break;
        case TerrainBelowWater:
            // Here the vertex shaders differ by variant and the pixel shaders repeat; the
            // reflection below follows the same pattern.
            set.vertex[v] = belowVertex_[v];
            set.pixel[v] = belowPixel_;
            break;
        default:
            set.vertex[v] = reflectVertex_[v];
            set.pixel[v] = reflectPixel_;
            break;
        }
    return set;
}
