// The scene's frame and its pass sequence.
#include "render/gfx_scene_passes.h"

#include "raster/g_surface.h"
#include "raster/g_texture.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_screen_quads.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_cull.h"
#include "render/gfx_fog_textures.h"
#include "render/gfx_orm_frame.h"
#include "render/gfx_scene.h"
#include "render/gfx_scene_frame.h"
#include "render/gfx_terrain_frame.h"
#include "userdata/local_saved_data.h"

namespace {

constexpr DWORD ColourWriteAlpha = 0x8, ColourWriteAll = 0xF;

// Draws with whatever blend, depth and pixel shader state is current, so callers set that first.
// Coordinates from -1 to 1 span the whole target, with y pointing up.
void DrawScreenQuad(float x0, float y0, float x1, float y1, const RasterColor& colour, GTexture* texture,
                    float depth) {
    const RasterPoint2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    RasterDrawTexturedQuad(texture, corners, depth, colour);
}

} // namespace

void GFXRenderModules::SetUp() {
    hdr.SetUp();
    orm.SetUp();
    terrain.SetUp();
    water.SetUp();
    sky.SetUp();
    fogOfWar.SetUp();
    miniMap.SetUp();
    targets.SetUp();
}

// The exact reverse of SetUp; a new module belongs at mirrored places in both lists.
void GFXRenderModules::TakeDown() {
    targets.TakeDown();
    miniMap.TakeDown();
    fogOfWar.TakeDown();
    sky.TakeDown();
    water.TakeDown();
    terrain.TakeDown();
    orm.TakeDown();
    hdr.TakeDown();
}

void GFXRenderModules::OnResolutionChanged() {
    hdr.ResizeTargets();
    targets.OnResolutionChanged();
}

bool GFXDisplaySetting(const char* key) {
    bool value = true;
    // Setting true again makes the default hold whatever a failed read left in value; without a
    // store the first true stands.
    if (local_saved_data_store.exists() && !local_saved_data_store->get_bool(key, value)) value = true;
    return value;
}

float GFXFadeLevel(float previous, float next, float t) {
    // Going from 0.2 to 0.6 at t = 0.25 gives 0.15 + 0.15 = 0.3.
    return (1.0f - t) * previous + t * next;
}

void GFXScenePasses::RenderFrame(const GFXFrameInputs& frameInputs) {
    // A copy, so the pause values below do not reach the caller's inputs.
    GFXFrameInputs inputs = frameInputs;
    if (scene_.paused) {
        inputs.stepFraction = 1.0f;
        // With no frame time the highlights' timers stand still during a pause.
        inputs.frameSeconds = 0.0f;
    }
    PrepareSceneFrame(scene_, inputs);
    const bool normalMapUnits = GFXDisplaySetting("NormalMapUnits");
    GFXTerrainFrame terrainFrame(scene_, modules_.terrain, scene_.shadowProjector.shadowMap);
    GFXORMFrame ormFrame(modules_.orm, normalMapUnits);
    // The culling hands the scene's projector the shadow map of the render targets.
    scene_.shadowProjector.shadowMap = modules_.targets.ShadowMap();
    scene_.shadowProjector.shadowDepth = modules_.targets.ShadowDepth();
    GFXCullSettings cull;
    cull.pointLights = GFXDisplaySetting("PointLights");
    cull.localReflections = GFXDisplaySetting("LocalReflections");
    cull.zoomedOutFarPlane = switches_.zoomedOutFarPlane;
    cull.selectionColour = switches_.selectionColour;
    cull.walkMeshes = switches_.drawWalkMesh;
    // Needs the camera that PrepareSceneFrame has just set, and must run before DrawPasses, which
    // draws from these two frame objects.
    GFXCullAndGather(scene_, terrainFrame, ormFrame, inputs.stepFraction, cull);
    Raster().animationManager.TrimFrameCaches(scene_.stepCount);
    RasterWaitForGpu();
    DrawPasses(terrainFrame, ormFrame, inputs.stepFraction, inputs.frameSeconds);
}

// The shadow map, the two water images and the water normal map are made before the main image,
// because the main image's draws use them. Fog of war, post-processing, fade and debug view then
// follow on the finished image, in that order.
void GFXScenePasses::DrawPasses(GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t, float dt) {
    const std::shared_ptr<GSurface>& backBuffer = modules_.targets.BackBuffer();
    const std::shared_ptr<GSurface>& depthStencil = modules_.targets.MainDepth();
    const bool toneMaping = GFXDisplaySetting("ToneMaping");
    const bool bloom = GFXDisplaySetting("Bloom");
    // Bloom alone also switches the processing on, even with tone mapping off.
    GFXHDRFrame hdrFrame(modules_.hdr, toneMaping || bloom, bloom, scene_.hdrSettings, scene_.hdrReset != 0);
    // Without a scene target (one the device could not make) the image goes straight to the back buffer.
    GTexture* hdrScene = modules_.hdr.Created() ? modules_.hdr.Target(HDRScene) : nullptr;
    // Depends on the target alone, not on the two settings: with both off the image still goes
    // through the scene target and Combine.
    const bool hdr = hdrScene && hdrScene->base;

    if (!scene_.cinematic) {
        // A device reset drops the image with its target; it is drawn again at once, not after the
        // next step, which never comes while the game is paused.
        if (scene_.minimapBasePending || modules_.miniMap.ImageLost()) {
            modules_.miniMap.DrawImage(scene_);
            scene_.minimapBasePending = 0;
        }
        if (scene_.minimapRedraw || scene_.cameraState.moved) {
            // A redraw request is passed on, so the base image is drawn by the check above on the
            // next frame outside a cinematic. A mere camera move passes on 0 and only refreshes
            // the fog textures. Nothing pending is lost, as the check above has already cleared
            // it.
            scene_.minimapBasePending = scene_.minimapRedraw;
            scene_.minimapRedraw = 0;
            if (scene_.fogOfWarOn)
                GFXDrawFogofWarTextures(scene_, modules_.fogOfWar, switches_.fogOfWarIntensity);
        }
    }

    DrawShadowPass(terrainFrame, ormFrame, t);
    // The shadow pass binds its own depth surface, so the main one is bound again for all passes
    // that follow.
    RasterSetDepthStencilSurface(depthStencil);
    // Stays null without visible water; DrawWater and the debug view then receive null.
    GTexture* waterNormalMap = nullptr;
    if (scene_.waterVisible) {
        DrawBelowWaterPass(terrainFrame, ormFrame, t);
        DrawReflectionPass(terrainFrame, ormFrame, t);
        waterNormalMap = modules_.water.UpdateNormalMap(scene_.stepCount, t);
    }

    if (hdr)
        RasterSetRenderTarget(hdrScene);
    else
        RasterSetRenderTarget0(backBuffer);
    // The below-water and reflection passes used this same depth surface, so their depths must go
    // before the main image is drawn.
    RasterClear(1, RasterColor{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f);
    DrawSky(false);
    ormFrame.DrawAboveWaterOpaque(scene_, t);
    terrainFrame.DrawAboveWater();
    terrainFrame.DrawWater(waterNormalMap, modules_.targets.BelowImage(), modules_.targets.ReflectImage());
    // Transparent objects come after the terrain and water so that they blend over what is already
    // there.
    ormFrame.DrawAboveWaterTransparent(scene_, t, !scene_.cinematic);
    if (GFXGroundCursorSource* cursors = ground_cursors.get())
        cursors->DrawGroundCursors([&](const GFXGroundCursors& ground) { terrainFrame.DrawCursors(ground); });
    if (scene_.overlayTexture.Get()) terrainFrame.DrawPathGridOverlay();
    if (switches_.drawWalkMesh)
        DrawWalkMeshOverlay(terrainFrame.PassLists().walkMeshes, scene_.ViewProjection(),
                            modules_.orm.walkMeshVertexShader);

    // Without the scene target, fog of war is drawn straight onto the visible image. With it, fog
    // goes into the target's alpha only and the colour stays untouched until the post-process.
    if (!hdr) {
        if (scene_.fogOfWarOn) {
            terrainFrame.DrawFogofWar(false);
            ormFrame.DrawFogOfWar(scene_, false, t);
        }
    } else {
        RasterSetRenderState(D3DRS_COLORWRITEENABLE, ColourWriteAlpha);
        if (scene_.fogOfWarOn) {
            terrainFrame.DrawFogofWar(true);
            ormFrame.DrawFogOfWar(scene_, true, t);
        } else {
            // With fog of war off, alpha is filled with 1 across the whole target, replacing what
            // earlier draws left there. Depth is off so that no scene geometry can reject the
            // quad.
            RasterDisableZBuffer();
            RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelNoTexture]);
            DrawScreenQuad(-1.0f, -1.0f, 1.0f, 1.0f, RasterColor{0.0f, 0.0f, 0.0f, 1.0f}, nullptr, 0.0f);
        }
        // Left at alpha only, the mask would drop the colour of every later draw.
        RasterSetRenderState(D3DRS_COLORWRITEENABLE, ColourWriteAll);
        hdrFrame.Process(dt);
        RasterSetRenderTarget0(backBuffer);
        const D3DPRESENT_PARAMETERS& parameters = Raster().presentParameters;
        hdrFrame.Combine(parameters.BackBufferWidth, parameters.BackBufferHeight, switches_.hdrDebugCounter);
    }

    // Drawn after Combine, so the fade covers the final back buffer on both paths and is not tone
    // mapped.
    DrawFade(t);
    if (switches_.debugViewMode != 0) DrawDebugView(waterNormalMap);
    // The reset was handed to hdrFrame at its construction, so a request lasts for one frame.
    scene_.hdrReset = 0;
}

void GFXScenePasses::DrawShadowPass(GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t) {
    GFXShadowProjector& projector = scene_.shadowProjector;
    // Without both surfaces the pass is skipped and the render target and depth surface stay as
    // they were.
    if (!projector.shadowMap || !projector.shadowDepth) return;
    // Direct3D 9 does not allow a texture to be sampled while it is the render target, so its
    // stage is emptied first. The below-water and reflection passes do the same with stages 1 and
    // 2.
    RasterSetTexture(0, nullptr);
    RasterSetRenderTarget(projector.shadowMap);
    RasterSetDepthStencilSurface(projector.shadowDepth);
    RasterClearTargetAndDepth(RasterColor{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f);
    ormFrame.DrawShadow(scene_, t);
    terrainFrame.DrawShadow();
}

void GFXScenePasses::DrawBelowWaterPass(GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t) {
    RasterSetTexture(1, nullptr);
    RasterSetRenderTarget(modules_.targets.BelowImage());
    // Without a border in view the image keeps its colour from earlier frames.
    if (scene_.borderVisible)
        RasterClear(1, RasterColor{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f);
    else
        RasterClearDepthStencil(1, 1.0f);
    ormFrame.DrawBelowWaterOpaque(scene_, t);
    terrainFrame.DrawBelowWater();
}

void GFXScenePasses::DrawReflectionPass(GFXTerrainFrame& terrainFrame, GFXORMFrame& ormFrame, float t) {
    RasterSetTexture(2, nullptr);
    RasterSetRenderTarget(modules_.targets.ReflectImage());
    // Only depth is cleared, since the below-water pass wrote to the same surface; colour from the
    // previous image stays until it is drawn over.
    RasterClearDepthStencil(1, 1.0f);
    ormFrame.DrawReflectionOpaque(scene_, t);
    terrainFrame.DrawReflection();
    // Here the sky comes after the terrain; in the main image it comes first.
    DrawSky(true);
}

void GFXScenePasses::DrawSky(bool reflected) {
    const auto& eye = scene_.camera.position;
    modules_.sky.Draw(scene_.sky, scene_.ViewProjection(), {eye.x, eye.y, eye.z}, scene_.sunDirection,
                      reflected);
}

void GFXScenePasses::DrawFade(float t) {
    const GFXCameraTrackState& track = scene_.trackState;
    const float fade = GFXFadeLevel(track.fade0, track.fade1, t);
    // Negated so that a NaN level, like 0 or less, draws no fade.
    if (!(fade > 0.0f)) return;
    RasterDisableZBuffer();
    RasterDisableAlphaTest();
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelNoTexture]);
    const GFXCameraVec3& colour = track.fadeColour;
    // The quad reaches a little past the edges at -1 and 1, so no border is left uncovered. The
    // fade level travels in the colour's alpha, which the blend uses as its weight.
    DrawScreenQuad(-1.1f, -1.1f, 1.1f, 1.1f, RasterColor{colour.x, colour.y, colour.z, fade}, nullptr, 0.0f);
}

void GFXScenePasses::DrawDebugView(GTexture* waterNormalMap) {
    // Stays null for an unlisted mode or a target that was not made, and then no quad is drawn.
    GTexture* shown = nullptr;
    RasterPixelShader shader = PixelSimpleTexture;
    switch (switches_.debugViewMode) {
    case 1:
        shown = scene_.shadowProjector.shadowMap;
        break;
    case 2:
        shown = modules_.targets.BelowImage();
        break;
    case 3:
        shown = modules_.targets.ReflectImage();
        break;
    case 4:
        shown = waterNormalMap;
        shader = PixelSimpleSignedTexture;
        break;
    case 5:
        shown = modules_.miniMap.Target();
        break;
    case 6:
        shown = modules_.hdr.Created() ? modules_.hdr.Target(HDRScene) : nullptr;
        break;
    default:
        break;
    }
    // Saved because the quad must be filled even when the scene is drawn in another fill mode.
    // Only this state is put back at the end; culling, blending, depth and sampler settings stay
    // as set here.
    const DWORD fillMode = RasterGetFillMode();
    RasterSetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RasterDisableAlphaBlendAndTest();
    RasterDisableZBuffer();
    RasterSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    // A target that does not exist is not shown; the stage is never bound to a released one.
    if (shown && shown->base) {
        RasterSetPixelShader(Raster().builtIns.pixelShaders[shader]);
        DrawScreenQuad(-1.0f, 0.0f, 0.0f, -1.0f, RasterColor{1.0f, 1.0f, 1.0f, 1.0f}, shown, 0.0f);
    }
    RasterSetRenderState(D3DRS_FILLMODE, fillMode);
}
