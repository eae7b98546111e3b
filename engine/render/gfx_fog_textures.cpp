// The fog-of-war textures of a scene.
#include "render/gfx_fog_textures.h"

#include "map/g_timed_revealer.h"
#include "raster/g_texture.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_screen_quads.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_fog_of_war.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"

#include <algorithm>

namespace {

// The lists whose twins see: the four modeled kinds.
constexpr GFXTwinKind ViewingKinds[] = {GFXTwinKind::StaticModeled, GFXTwinKind::MaskedModeled,
                                        GFXTwinKind::AnimatedModeled, GFXTwinKind::AnimatedMaskedModeled};

// The device texture is made when the target is first set; a texture without a base (never made, or
// unloaded once its last user let go) is not drawn into.
bool Drawable(GTexture* texture) {
    return texture && texture->base;
}

// The target must already be set by the caller; these states stay in force for each circle drawn
// into it, those of the revealers included.
void SetCircleStates(const GFXFogofWar& fog) {
    RasterDisableZBuffer();
    RasterDisableAlphaTest();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // MAX keeps the larger of source and target per channel, so overlapping circles do not add up
    // and the cleared intensity acts as a floor. Direct3D ignores the two blend factors for this
    // operation.
    RasterEnableAlphaBlend(D3DBLENDOP_MAX, D3DBLEND_ONE, D3DBLEND_ONE);
    RasterSetVertexShader(fog.CircleShader());
    RasterSetStreamSourceAndFreq(0, fog.Quads(), 1);
    RasterSetTexture(0, fog.ViewCircle());
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelTextureOnly]);
}

} // namespace

// Maps each twin from world units to clip space, flipping y. With ox = oy = 0 and a 1024-unit
// square, a twin at (256, 256) with radius 128 gives centre (-0.5, 0.5) and radii 0.25, 0.25.
void GFXAddViewCircles(const GFXTwinList& list, GFXConstantBatch& circles, float ox, float oy, float width,
                       float height) {
    for (const GFXMapObjectBase* twin = list.head; twin; twin = twin->Next()) {
        const auto& modeled = static_cast<const GFXModeledObject&>(*twin);
        // Written as a negated comparison so that a NaN radius is skipped along with zero and
        // negative ones.
        if ((modeled.flags & GFXTwinFlags::Detached) || !(modeled.groundRadius > 0.0f)) continue;
        const float x = modeled.matrix[3], y = modeled.matrix[7], r = modeled.groundRadius;
        const float circle[4] = {2.0f * (x - ox) / width - 1.0f, 1.0f - 2.0f * (y - oy) / height,
                                 2.0f * r / width, 2.0f * r / height};
        circles.Add(circle);
    }
}

// One batch serves all views, so every view must end with its own flush before the next one
// changes the target.
void GFXDrawFogofWarTextures(GFXScene& scene, const GFXFogofWar& fog, float intensity) {
    GRevealerQuadBuffer registers;
    GFXConstantBatch circles(registers, 0, D3DPT_TRIANGLELIST, 0, 1, 2);
    for (const GFXFogSectionView& view : scene.FogSections()) {
        GTexture* texture = view.texture.Get();
        // A zero width or height would become a divisor in the circle mapping.
        if (!Drawable(texture) || view.width == 0 || view.height == 0) continue;
        // Direct3D 9 cannot sample a texture while rendering into it, so the stages are emptied in
        // case this one is still bound from an earlier draw.
        for (DWORD stage = 0; stage < 4; ++stage)
            RasterSetTexture(stage, nullptr);
        RasterSetRenderTarget(texture);
        SetCircleStates(fog);
        RasterClearTarget(RasterColor{intensity, intensity, intensity, intensity});
        const float ox = GFXSectionSize * static_cast<float>(view.x);
        const float oy = GFXSectionSize * static_cast<float>(view.y);
        const float width = GFXSectionSize * static_cast<float>(view.width);
        const float height = GFXSectionSize * static_cast<float>(view.height);
        // Twins up to three sections outside the view still shine into it.
        const uint32_t row0 = view.y > 3 ? view.y - 3 : 0, column0 = view.x > 3 ? view.x - 3 : 0;
        // The sum is taken in 64 bits so it cannot wrap, then cut to the scene. A view at y = 10
        // with height 4 covers rows 7 to 16, or 7 to 15 when the scene has 16 rows.
        const uint32_t row1 = std::min<uint64_t>(scene.sectionsDown, uint64_t{view.y} + view.height + 3);
        const uint32_t column1 = std::min<uint64_t>(scene.sectionsAcross, uint64_t{view.x} + view.width + 3);
        for (uint32_t row = row0; row < row1; ++row)
            for (uint32_t column = column0; column < column1; ++column) {
                GFXSceneSection& section = scene.Section(column, row);
                const GFXRect& rect = section.rect;
                // A section whose rectangle has no width is passed over before the camera test.
                if (!(rect.maxX > rect.minX)) continue;
                const GCamera::vec3 low{rect.minX, rect.minY, static_cast<float>(section.minElevation)};
                const GCamera::vec3 high{rect.maxX, rect.maxY, static_cast<float>(section.maxElevation)};
                if (!scene.camera.IsBoxVisible(low, high)) continue;
                for (GFXTwinKind kind : ViewingKinds)
                    GFXAddViewCircles(section.List(kind), circles, ox, oy, width, height);
            }
        DrawTimedRevealerQuads(scene.revealers, registers, circles.count, ox, oy, width, height);
        // Draws the partly filled batch while this view's texture is still the target; left over,
        // its circles would land in the next view's texture.
        circles.Flush();
    }
}
