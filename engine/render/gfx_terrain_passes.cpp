// The terrain into the shadow map, the water surface and the fog-of-war darkening.
#include "render/gfx_terrain_frame.h"

#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_fog_section_view.h"
#include "render/gfx_scene.h"

#include <algorithm>

namespace {

using Register = std::array<float, 4>;

} // namespace

// Walks entries sorted by view and draws runs of consecutive block numbers two at a time. onView
// is called whenever the view changes, to set up that view's state, and returns false if its
// entries should be skipped. With sameView, two blocks are paired only if they share a view,
// because one draw call cannot change state halfway.
template <class OnView>
void GFXTerrainFrame::DrawPaired(std::span<const GFXViewedBlock> entries, bool sameView, OnView onView) {
    const GFXFogSectionView* current = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        const GFXViewedBlock& entry = entries[i];
        // The i == 0 test is needed because current starts as null, and a first entry without a
        // view would otherwise never reach onView.
        if (i == 0 || entry.view != current) {
            current = entry.view;
            if (!onView(entry.view)) {
                // A view that cannot be drawn: skip its entries.
                while (i + 1 < entries.size() && entries[i + 1].view == current)
                    ++i;
                // The inner loop stops on the last entry of the skipped view, so the outer ++i
                // lands on the first entry of the next one.
                continue;
            }
        }
        // Blocks 4, 5, 6 and 9 are drawn as the pair 4 and 5, then 6 alone, then 9 alone. The
        // bounds test comes first so the last entry never looks past the span.
        const bool paired = i + 1 < entries.size() && entries[i + 1].block == entry.block + 1 &&
                            (!sameView || entries[i + 1].view == entry.view);
        if (paired) {
            GFXDrawTerrainBlockPair(entry.block);
            ++i;
        } else {
            GFXDrawTerrainBlock(entry.block);
        }
    }
}

void GFXTerrainFrame::DrawShadow(std::span<const std::array<float, 4>, 3> clipRows) {
    RasterEnableZBuffer();
    RasterDisableAlphaBlendAndTest();
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelTexToDepth]);
    // The three clip rows fill registers 0 to 2, and the fixed fourth row goes in register 3 with
    // the same upload.
    Register constants[4] = {clipRows[0], clipRows[1], clipRows[2], {-6.0f, 1.0f, 0.0f, 256.0f}};
    RasterSetVertexShaderConstantF(0, constants[0].data(), 4);
    RasterSetVertexShader(terrain_.ShadowShader());
    BindBlocks(D3DCULL_CCW);
    for (uint32_t block : passLists_.Shadow())
        GFXDrawTerrainBlock(block);
}

// Draws the fogged blocks again with depth tested but not written. With mask the fog value
// replaces what is in the target; otherwise it is multiplied into the colours already there.
void GFXTerrainFrame::DrawFogofWar(std::span<const float, 16> viewProjection, bool mask) {
    RasterEnableZTestNoWrite();
    BindBlocks(D3DCULL_CCW);
    RasterSetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    RasterSetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    RasterSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    RasterDisableAlphaTest();
    RasterSetVertexShaderConstantF(0, viewProjection.data(), 4);
    RasterSetVertexShader(terrain_.FogofWarShader());
    const RasterBuiltIns& builtIns = Raster().builtIns;
    if (mask) {
        RasterDisableAlphaBlend();
        RasterSetPixelShader(builtIns.pixelShaders[PixelRedToAll]);
    } else {
        // The frame times the fog value.
        RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_SRCCOLOR, D3DBLEND_ZERO);
        RasterSetPixelShader(builtIns.pixelShaders[PixelTextureOnly]);
    }
    // Pairs must share a view here, since each view brings its own texture and mapping.
    DrawPaired(passLists_.Fog(), true, [](const GFXFogSectionView* view) {
        // A section outside every fog section, or a fog section of no size, has no texture to map.
        if (!view || view->width == 0 || view->height == 0) return false;
        RasterSetTexture(0, view->texture.Get());
        const auto width = static_cast<float>(view->width), height = static_cast<float>(view->height);
        // The first two values scale a world position and the last two offset it, giving 0 to 1
        // across the fog section. With a width of 4 and x of 8, a point 10 sections along maps to
        // 10/4 - 8/4 = 0.5.
        const Register mapping{1.0f / (GFXSectionSize * width), 1.0f / (GFXSectionSize * height),
                               -static_cast<float>(view->x) / width, -static_cast<float>(view->y) / height};
        // Register 5 lies beyond the four registers of the view-projection matrix, so changing the
        // view leaves the matrix in place.
        RasterSetVertexShaderConstantF(5, mapping.data(), 1);
        return true;
    });
}

void GFXTerrainFrame::DrawWater(GTexture* normalMap, GTexture* belowImage, GTexture* reflectImage,
                                std::span<const float, 16> viewProjection, const std::array<float, 3>& eye) {
    // Leaves before any raster state is touched when no water is in view.
    if (passLists_.Water().empty()) return;
    RasterEnableZBuffer();
    BindBlocks(D3DCULL_CCW);
    RasterDisableAlphaBlendAndTest();
    RasterSetPixelShader(terrain_.WaterPixelShader());
    RasterSetTexture(0, normalMap);
    RasterSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    RasterSetTexture(1, belowImage);
    RasterSetSamplerAddress(1, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    RasterSetTexture(2, reflectImage);
    RasterSetSamplerAddress(2, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    RasterSetSamplerAddress(3, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    // Seven registers of four floats: the matrix takes 0 to 15, the eye 16 to 18, and the two
    // single values start registers 5 and 6. The initializer makes all remaining floats zero,
    // including the eye's fourth component.
    float constants[7 * 4] = {};
    std::copy(viewProjection.begin(), viewProjection.end(), constants);
    std::copy(eye.begin(), eye.end(), constants + 16);
    constants[20] = 0.1f;
    constants[24] = 1.0f / 256.0f;
    RasterSetVertexShaderConstantF(0, constants, 7);
    RasterSetVertexShader(terrain_.WaterVertexShader());
    // Pairs go by block alone: the water does not sample the fog textures.
    DrawPaired(passLists_.Water(), false, [](const GFXFogSectionView*) { return true; });
}

// This overload and the two below supply the scene's own matrices and camera, and draw nothing
// while there is no vertex buffer to bind.
void GFXTerrainFrame::DrawShadow() {
    if (vertices_) DrawShadow(scene.shadowProjector.clipRows);
}

void GFXTerrainFrame::DrawFogofWar(bool mask) {
    if (vertices_) DrawFogofWar(SceneViewProjection(), mask);
}

void GFXTerrainFrame::DrawWater(GTexture* normalMap, GTexture* belowImage, GTexture* reflectImage) {
    const auto& eye = scene.camera.position;
    if (vertices_)
        DrawWater(normalMap, belowImage, reflectImage, SceneViewProjection(), {eye.x, eye.y, eye.z});
}
