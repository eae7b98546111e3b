// The minimap image: unit dots, flares and the frustum marker.
#include "render/gfx_minimap.h"

#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_buffer_lock.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_screen_quads.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_raster_objects.h"
#include "render/gfx_scene.h"
#include "units/g_unit_object_template.h"

#include <algorithm>
#include <cmath>

namespace {

// One more than the highest register a point reads.
constexpr uint32_t IndexVertices = 259;

// GFXAddMinimapDots casts the twins of these lists to GFXModeledObject without looking at their
// kind, so a kind added here must be a class derived from it.
constexpr GFXTwinKind UnitKinds[] = {GFXTwinKind::StaticModeled, GFXTwinKind::MaskedModeled,
                                     GFXTwinKind::AnimatedModeled, GFXTwinKind::AnimatedMaskedModeled};

// Twins hidden from the minimap.
constexpr uint32_t HiddenFlags = 0x8 | 0x2000;

} // namespace

// World limits win over the 1000-unit margin. With camera bounds from 400 to 3000 in a world 10000
// wide, x0 is max(0, -600) = 0 and x1 is 4000. Bounds far off the map give x1 <= x0, which callers
// must catch with Empty() before dividing by a side.
GFXMinimapArea GFXMinimapArea::Of(const GFXScene& scene) {
    const GFXCameraState& camera = scene.cameraState;
    GFXMinimapArea area;
    area.x0 = std::max(0.0f, camera.boundsMin.x - 1000.0f);
    area.y0 = std::max(0.0f, camera.boundsMin.y - 1000.0f);
    area.x1 = std::min(scene.worldWidth, camera.boundsMax.x + 1000.0f);
    area.y1 = std::min(scene.worldHeight, camera.boundsMax.y + 1000.0f);
    // ClipX and ClipY divide by this sum. For a square area of side 4000 it is 8000, and x1 maps
    // to 4 * 4000 / 8000 - 1 = 1, the right edge of the image.
    area.scale = (area.x1 - area.x0) + (area.y1 - area.y0);
    return area;
}

void GFXAddMinimapDots(const GFXTwinList& list, const std::array<uint8_t, 9>& showFlags,
                       const GFXMinimapArea& area, GFXConstantBatch& dots) {
    for (const GFXMapObjectBase* twin = list.head; twin; twin = twin->Next()) {
        const auto& modeled = static_cast<const GFXModeledObject&>(*twin);
        const GMapObjectBaseTemplate* objectTemplate = modeled.objectTemplate;
        if (!objectTemplate || !objectTemplate->Is(GObjectKind::BI)) continue;
        // The range test has to come first: an index of 9 or more would read past the flags.
        if (modeled.playerIndex >= showFlags.size() || !showFlags[modeled.playerIndex]) continue;
        if (modeled.flags & HiddenFlags) continue;
        const float x = modeled.matrix[3], y = modeled.matrix[7];
        if (!area.Contains(x, y)) continue;
        const float templateScale = objectTemplate->As<GUnitObjectTemplate>()->CollisionRadius;
        // The dot shrinks as the shown area grows, down to a floor of 6 that keeps small units
        // visible.
        const float size = std::max(6.0f, GFXSectionSize * templateScale * modeled.scale[0] / area.scale);
        const float dot[4] = {area.ClipX(x), area.ClipY(y), size, static_cast<float>(modeled.playerIndex)};
        // Four floats are one register, the record size DrawImage gives the batch.
        dots.Add(dot);
    }
}

void GFXMiniMap::SetUp() {
    GVertexDeclaration* indexDeclaration = Raster().builtIns.declFloat1;
    pointShader_ = RasterLoadVertexShader("minimap_point", indexDeclaration);
    spriteShader_ = RasterLoadVertexShader("minimap_sprite", indexDeclaration);
    // A vertex holds nothing but its own number. Positions, sizes and colours reach the shaders
    // through constant registers, so this one buffer serves dots and flares alike.
    indices_ = new GVertexBuffer(IndexVertices, sizeof(float));
    {
        // The block ends the lock's life as soon as the numbers are written. When the lock yields
        // no data the buffer stays unfilled and set-up goes on.
        GVertexBufferLock lock = indices_->Lock();
        if (auto* data = static_cast<float*>(lock.Data()))
            for (uint32_t i = 0; i < IndexVertices; ++i)
                data[i] = static_cast<float>(i);
    }
    CTextureManager& textures = Raster().textureManager;
    target_ = textures.GetRenderTarget("MiniMapUnitTexture", GFXMinimapSize, GFXMinimapSize, D3DFMT_A8R8G8B8);
    dot_ = textures.Get("Art/Interface/MiniMapDot");
    frustum_ = textures.Get("Art/Minimaps/frustum/1");
}

void GFXMiniMap::TakeDown() {
    ReleaseRasterObject(dot_);
    ReleaseRasterObject(frustum_);
    ReleaseRasterObject(target_);
    ReleaseRasterObject(pointShader_);
    ReleaseRasterObject(spriteShader_);
    ReleaseRasterObject(indices_);
}

// The flag tells a lost image from one that was never drawn. DrawImage sets it and nothing here
// clears it, so after a loss this stays true until the target has a device texture again.
bool GFXMiniMap::ImageLost() const {
    return imageDrawn_ && target_ && target_->base && !target_->base->DeviceTexture();
}

void GFXMiniMap::DrawImage(const GFXScene& scene) {
    if (!target_) return;
    // Set ahead of the empty-area return below, so an image that was merely cleared counts as
    // drawn too.
    imageDrawn_ = true;
    RasterSetRenderTarget(target_);
    RasterClearTarget(RasterColor{0.0f, 0.0f, 0.0f, 0.0f});
    // Bound once for both point passes; DrawFlares relies on this stream and on the pixel shader
    // set below.
    RasterSetStreamSourceAndFreq(0, indices_, 1);
    RasterDisableZBuffer();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RasterDisableAlphaTest();
    // MAX keeps the larger value of each channel, so overlapping dots neither add up nor depend on
    // drawing order: 0.4 and 0.6 give 0.6 either way.
    RasterEnableAlphaBlend(D3DBLENDOP_MAX, D3DBLEND_ONE, D3DBLEND_ONE);
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelSimpleTexture]);
    for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MIPFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER})
        RasterSetSamplerState(0, filter, D3DTEXF_LINEAR);
    const GFXMinimapArea area = GFXMinimapArea::Of(scene);
    // Nothing of the map lies in an area of no size: the image stays clear.
    if (area.Empty()) return;

    RasterSetVertexShaderConstantF(0, scene.playerMinimapColours[0].data(), GFXPlayerSlots);
    RasterSetTexture(0, dot_);
    RasterSetVertexShader(pointShader_);
    std::array<float, GFXMinimapDotsPerDraw * 4> registers;
    GFXConstantBatch dots(registers, GFXMinimapDotRegister, D3DPT_POINTLIST, GFXMinimapDotRegister, 1, 1);
    for (const GFXSceneSection& section : scene.Sections())
        for (GFXTwinKind kind : UnitKinds)
            GFXAddMinimapDots(section.twinLists[static_cast<uint32_t>(kind)], scene.playerShowOnMinimap, area,
                              dots);
    // Draws the dots left in a part-filled batch. This must happen before DrawFlares changes the
    // shader, the blending and the texture they need.
    dots.Flush();

    // The flares fill registers from 0 and so overwrite the player colours; they can only follow
    // the last dot. The frustum marker comes last and lies over both.
    DrawFlares(scene, area);
    DrawFrustum(scene, area);
}

void GFXMiniMap::DrawFlares(const GFXScene& scene, const GFXMinimapArea& area) const {
    RasterSetVertexShader(spriteShader_);
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
    std::array<float, GFXMinimapFlareRegisters * 4> registers;
    // At two registers a flare, the 250 registers hold 125 flares for one draw.
    GFXConstantBatch flares(registers, 0, D3DPT_POINTLIST, 0, 2, 1);
    for (const GFXFlareList& list : scene.minimapFlares) {
        RasterSetTexture(0, list.texture.Get());
        for (const GFXFlare& flare : list.flares) {
            if (!area.Contains(flare.x, flare.y)) continue;
            const float record[8] = {area.ClipX(flare.x), area.ClipY(flare.y), flare.size,      1.0f,
                                     flare.colour[0],     flare.colour[1],     flare.colour[2], 1.0f};
            flares.Add(record);
        }
        // Flushed per list, because the next list binds another texture and waiting flares would
        // be drawn with it.
        flares.Flush();
    }
}

void GFXMiniMap::DrawFrustum(const GFXScene& scene, const GFXMinimapArea& area) const {
    // Without its texture the marker is left out. The target needs no test: DrawImage has already
    // returned when it is null, and also when the area is empty, so the divisions below have a
    // nonzero side.
    if (!frustum_ || !frustum_->base) return;
    const auto tw = static_cast<float>(target_->GetWidth()), th = static_cast<float>(target_->GetHeight());
    const auto fw = static_cast<float>(frustum_->GetWidth()), fh = static_cast<float>(frustum_->GetHeight());
    const GFXCameraState& camera = scene.cameraState;
    // The camera target in target texels: with x0 = 0, x1 = 4000 and a width of 256, a target at
    // 1000 lands on 64.
    const float cx = (camera.target.x - area.x0) * tw / (area.x1 - area.x0);
    const float cy = (camera.target.y - area.y0) * th / (area.y1 - area.y0);
    const float a = camera.angle * 0.0174533f;
    // A and B are the quad's perpendicular axes along the texture's width and height, already
    // halved here. At 90 degrees A is (-fw/2, 0) and B is (0, -fh/2), so the first corner is the
    // top left and the texture stands upright. The lengths come from the texture alone, so the
    // marker keeps its size whatever the area.
    const float ax = -fw * std::sin(a) * 0.5f, ay = fw * std::cos(a) * 0.5f;
    const float bx = -fh * std::cos(a) * 0.5f, by = -fh * std::sin(a) * 0.5f;
    // Texels count down from the top while clip space points up, hence the flipped y: row 0
    // becomes 1 and row th becomes -1.
    const auto clip = [&](float px, float py) {
        return RasterPoint2{2.0f * px / tw - 1.0f, 1.0f - 2.0f * py / th};
    };
    // Around the quad: c + A/2 + B/2, c - A/2 + B/2, c - A/2 - B/2, c + A/2 - B/2.
    const RasterPoint2 corners[4] = {clip(cx + ax + bx, cy + ay + by), clip(cx - ax + bx, cy - ay + by),
                                     clip(cx - ax - bx, cy - ay - by), clip(cx + ax - bx, cy + ay - by)};
    const RasterPoint2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    RasterDrawTexturedQuadUV(frustum_, corners, 0.0f, uv, RasterColor{1.0f, 1.0f, 1.0f, 1.0f});
}
