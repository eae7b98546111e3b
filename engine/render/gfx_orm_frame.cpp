// The four object passes: render states, the five kind draws of the pass's view, instancing off.
#include "render/gfx_orm_frame.h"

#include "raster/raster_built_ins.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_orm.h"
#include "render/gfx_scene.h"

#include <string>

namespace {

bool AllHalvesEmpty(const GFXORMBatchSet& set, bool transparent) {
    for (uint32_t group = 0; group < GFXORMGroupCount; ++group)
        if (!set.IsHalfEmpty(static_cast<GFXORMGroup>(group), transparent)) return false;
    return true;
}

void SetPassStates(const GFXScene& scene, const GFXORMPass& pass) {
    // The reflection blends too, but as a pass that is not transparent it still writes depth and
    // keeps the alpha test value of 127.
    const bool blend = pass.transparent || pass.reflection;
    if (pass.transparent)
        RasterEnableZTestNoWrite();
    else
        RasterEnableZBuffer();
    if (blend)
        RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    else
        RasterDisableAlphaBlend();
    RasterEnableAlphaTest(pass.transparent ? 0 : 127);
    // The reflection is not shadowed.
    RasterSetTexture(0, pass.reflection ? Raster().builtIns.colorTextures[ColorWhite]
                                        : scene.shadowProjector.shadowMap);
    RasterSetSamplerAddress(0, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR);
    // Wrapping lets texture coordinates outside 0 to 1 repeat on these samplers, while sampler 0
    // mirrors them.
    for (DWORD sampler = 1; sampler <= 4; ++sampler)
        RasterSetSamplerAddress(sampler, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
}

} // namespace

// The frame holds references to the module's own sets and empties them here, so a second frame on
// the same module would wipe what the first had filed. The normal map flag has to be in place
// before any twin is filed, since GroupOf reads it.
GFXORMFrame::GFXORMFrame(GFXORM& module, bool normalMapUnits)
    : module(module), mainSet(module.mainSet), belowSet(module.belowSet), reflectionSet(module.reflectionSet),
      shadowSet(module.shadowSet), fogSet(module.fogSet), normalMapUnits(normalMapUnits) {
    for (GFXORMBatchSet* set : {&mainSet, &belowSet, &reflectionSet})
        set->Begin(normalMapUnits);
    shadowSet.Clear();
    fogSet.Clear();
}

GFXORMFrame::~GFXORMFrame() {
    // Nothing filed outlives the frame: the twins may be gone by the next one.
    fogSet.Clear();
    shadowSet.Clear();
    // Begin serves as the clearing step and keeps the pools. The flag passed here has no lasting
    // effect, as the next frame's constructor sets its own.
    for (GFXORMBatchSet* set : {&reflectionSet, &belowSet, &mainSet})
        set->Begin(normalMapUnits);
}

void GFXORMFrame::DrawShadow(GFXScene& scene, float t) {
    shadowSet.DrawShadow(module, scene, t);
}

void GFXORMFrame::DrawFogOfWar(GFXScene& scene, bool alphaForm, float t) {
    fogSet.DrawFogOfWar(module, scene, alphaForm, t);
}

// The view selects a block in each shader array: view 1 starts at vertex shader 6, at pixel shader
// 2 for the plain, vegetation and overlay draws, and at pixel shader 6 for the bump kinds. Only
// the half matching pass.transparent is drawn.
void GFXORMFrame::DrawPass(std::string_view label, GFXScene& scene, GFXORMBatchSet& set, uint32_t view,
                           const GFXORMPass& pass, float t) {
    // Returning before any state is set leaves the device as it was, so callers cannot count on
    // this pass's states for what they draw next.
    if (AllHalvesEmpty(set, pass.transparent)) return;
    SetPassStates(scene, pass);
    const std::string name(label);
    const GFXORM& m = module;
    set.DrawPlain(name + ".Pln", scene, pass, {&m.nrmVertexSet[view * 6], &m.nrmPixelSet[view * 2]}, t);
    // Vegetation has its own vertex shaders but shares the plain pixel shaders; the overlay draw
    // does the reverse.
    set.DrawVegetation(name + ".Veg", scene, pass, {&m.vegVertexSet[view * 6], &m.nrmPixelSet[view * 2]}, t);
    set.DrawOverlay(name + ".Ovr", scene, pass, {&m.nrmVertexSet[view * 6], &m.ovrPixelSet[view * 2]}, t);
    set.DrawBump(name + ".Bmp", scene, pass, {&m.bmpVertexSet[view * 6], &m.bmpPixelSet[view * 6]}, t);
    set.DrawBumpOverlay(name + ".Ovb", scene, pass, {&m.bmpVertexSet[view * 6], &m.ovbPixelSet[view * 6]}, t);
    // Instancing off for the draws that follow.
    RasterSetStreamSourceAndFreq(0, nullptr, 1);
    // Stream frequencies persist between draws in Direct3D 9, so both streams the instanced draws
    // may have changed go back to 1.
    RasterSetStreamSourceAndFreq(1, nullptr, 1);
}

void GFXORMFrame::DrawAboveWaterOpaque(GFXScene& scene, float t) {
    GFXORMPass pass;
    pass.aboveWater = true;
    pass.cullMode = D3DCULL_CCW;
    DrawPass("GFXORM.DrawAboveWater.Opaque", scene, mainSet, GFXViewAbove, pass, t);
    // The icons are kept apart from the trees, so they are drawn even when DrawPass found no twins
    // and returned early.
    mainSet.DrawSphereIcons(module, scene.camera);
}

// The order matters for blending: transparent twins come first, then particles, highlights and
// labels on top. This reads the transparent half of the same mainSet whose opaque half
// DrawAboveWaterOpaque draws, so the set is filled once for both.
void GFXORMFrame::DrawAboveWaterTransparent(GFXScene& scene, float t, bool outsideCinematic) {
    GFXORMPass pass;
    pass.transparent = true;
    pass.aboveWater = true;
    pass.cullMode = D3DCULL_CCW;
    DrawPass("GFXORM.DrawAboveWater.Transparent", scene, mainSet, GFXViewAbove, pass, t);
    const GFXVec3& ambient = scene.ambientColour;
    const GFXVec3& sun = scene.sunColour;
    // The sum is not clamped: ambient 0.5 and sun 0.8 pass 1.3 on.
    mainSet.DrawParticles(scene.camera, {ambient[0] + sun[0], ambient[1] + sun[1], ambient[2] + sun[2]}, t);
    if (outsideCinematic) mainSet.DrawHighlights(module, scene, t);
    mainSet.DrawTextLabels(module, scene.camera);
}

// Leaving aboveWater false gives the plain and overlay controls an upload start of 3 instead of 2,
// so their largest animated block is 256 - 3 - 1 = 252 registers rather than 253.
void GFXORMFrame::DrawBelowWaterOpaque(GFXScene& scene, float t) {
    GFXORMPass pass;
    pass.clipped = true;
    pass.belowWater = true;
    pass.cullMode = D3DCULL_CCW;
    pass.clipOffset = 4.0f;
    pass.clipSign = -1.0f;
    DrawPass("GFXORM.DrawBelowWater.Opaque", scene, belowSet, GFXViewBelow, pass, t);
    belowSet.DrawSphereIcons(module, scene.camera);
}

void GFXORMFrame::DrawReflectionOpaque(GFXScene& scene, float t) {
    GFXORMPass pass;
    pass.clipped = true;
    pass.reflection = true;
    // Mirroring reverses the winding of triangles, so the reflection culls the opposite side from
    // the other passes.
    pass.cullMode = D3DCULL_CW;
    pass.clipOffset = -4.0f;
    pass.clipSign = 1.0f;
    DrawPass("GFXORM.DrawReflection.Opaque", scene, reflectionSet, GFXViewReflect, pass, t);
}
