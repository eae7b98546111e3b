// The kind draws of a batch set: shared constants, streams and the walk of a half's four trees, which
// binds each texture once per run of equal keys, each mesh once per leaf, and hands every light map
// of a leaf to a batch control.
#include "render/gfx_orm_batch_controls.h"

#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_bindings.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"

namespace {

// Texture stages of the key levels; -1 where the kind does not bind that level.
struct StageMap {
    int mask, overlay, normalMap, diffuse;
};

// Diffuse sits at stage 1 in every group, while the mask moves from stage 2 to 3 when a normal map
// occupies 2. Stage 0 is not bound from the key. These numbers have to match the samplers of the
// group's pixel shaders.
StageMap StagesOf(GFXORMGroup group) {
    switch (group) {
    case GFXORMGroup::Overlay:
        return {2, 3, -1, 1};
    case GFXORMGroup::Bump:
        return {3, -1, 2, 1};
    case GFXORMGroup::BumpOverlay:
        return {3, 4, 2, 1};
    default:
        return {2, -1, -1, 1};
    }
}

// Buffers and counts are both checked, so a mesh that is null, has no buffers or is empty costs
// its leaf's draws and nothing else.
bool Drawable(const GMesh* mesh) {
    return mesh && mesh->vertexBuffer && mesh->indexBuffer && mesh->vertexCount > 0 &&
           mesh->triangleCount > 0;
}

// Binds the levels of the leaf's key from the first that differs from the previous leaf's downwards.
void BindKey(GFXORMGroup group, bool masked, const GFXORMLeafKey& key, const GFXORMLeafKey* previous) {
    const StageMap stages = StagesOf(group);
    // Once set, the flag stays set for the remaining levels. If two leaves share the mask but
    // differ in overlay, the mask is left alone and the normal map and diffuse are bound again
    // even when equal. The first leaf of a tree has no previous key and binds every level its
    // group uses.
    bool changed = !previous;
    const auto level = [&](GTexture* texture, GTexture* before, int stage, GTexture* fallback = nullptr) {
        changed = changed || texture != before;
        // A level with stage -1 still takes part in the comparison; it only skips the bind.
        if (changed && stage >= 0) RasterSetTexture(stage, texture ? texture : fallback);
    };
    const GFXORMLeafKey none;
    const GFXORMLeafKey& prior = previous ? *previous : none;
    // Unmasked trees neither bind nor compare the mask, so the mask stage keeps whatever texture
    // it had.
    if (masked) level(key.mask, prior.mask, stages.mask);
    level(key.overlay, prior.overlay, stages.overlay);
    // A Bump leaf with no normal map gets the built-in ColorUpNormal texture in its place, so its
    // stage is not left without one.
    if (group == GFXORMGroup::Bump)
        level(key.normalMap, prior.normalMap, stages.normalMap,
              Raster().builtIns.colorTextures[ColorUpNormal]);
    else
        level(key.normalMap, prior.normalMap, stages.normalMap);
    level(key.diffuse, prior.diffuse, stages.diffuse);
}

void BindMesh(GMesh& mesh, bool bump) {
    RasterSetStreamSource(0, mesh.vertexBuffer.get());
    if (bump) {
        // Tangents are prepared before the buffer pointer is fetched, because the next line reads
        // tangentBuffer. Only the single-draw path uses stream 1 this way; in the instanced path
        // it carries the instance indices.
        mesh.PrepareTangents();
        RasterSetStreamSource(1, mesh.tangentBuffer.get());
    }
    RasterSetIndices(mesh.indexBuffer.get());
}

void SetVertexConstants(std::initializer_list<GFXConstantRegister> registers) {
    // The list is uploaded as one contiguous float array from register 0, so the order of the
    // braces is the register order. The count is in registers, not floats.
    RasterSetVertexShaderConstantF(0, registers.begin()->data(), static_cast<UINT>(registers.size()));
}

void SetPixelConstants(std::initializer_list<GFXConstantRegister> registers) {
    RasterSetPixelShaderConstantF(0, registers.begin()->data(), static_cast<UINT>(registers.size()));
}

// (1 - s) C and s C from the shadow strength and the sun colour.
struct SunParts {
    GFXConstantRegister lit, shadowed;
};

// The two parts add up to the sun colour. With strength 0.25 and colour (1, 0.8, 0.4), lit is
// (0.75, 0.6, 0.3) and shadowed is (0.25, 0.2, 0.1).
SunParts SunPartsOf(const GFXScene& scene) {
    const float s = scene.shadowProjector.strength;
    const GFXVec3& c = scene.sunColour;
    return {{(1 - s) * c[0], (1 - s) * c[1], (1 - s) * c[2], 0.0f}, {s * c[0], s * c[1], s * c[2], 0.0f}};
}

// Only the width is read, and the result is 0 when there is no shadow map.
float ShadowMapSize(const GFXScene& scene) {
    return scene.shadowProjector.shadowMap ? static_cast<float>(scene.shadowProjector.shadowMap->GetWidth())
                                           : 0.0f;
}

GFXConstantRegister Vec(const GFXVec3& v, float w = 0.0f) {
    return {v[0], v[1], v[2], w};
}

// The walk shared by every kind: the unmasked trees, then the masked, each pair animated first.
template <class DrawTree>
void WalkHalf(const GFXORMBatchSet& set, GFXORMGroup group, bool transparent, DrawTree drawTree) {
    for (const GFXORMSlot slot :
         {GFXORMSlot::Animated, GFXORMSlot::Static, GFXORMSlot::AnimatedMasked, GFXORMSlot::Masked}) {
        const std::vector<uint32_t>& tree = set.Tree(group, transparent, slot);
        if (tree.empty()) continue;
        const bool masked = slot == GFXORMSlot::Masked || slot == GFXORMSlot::AnimatedMasked;
        const bool animated = slot == GFXORMSlot::Animated || slot == GFXORMSlot::AnimatedMasked;
        drawTree(tree, masked, animated);
    }
}

template <class StaticControl, class AnimatedControl>
void DrawInstancedHalf(GFXORMBatchSet& set, GFXORMGroup group, const GFXORMPass& pass,
                       GFXORMShaderGroup shaders, const GFXORMSceneValues& values) {
    // Stream 1 steps once per instance, which gives the vertex shader the index it finds its
    // instance's constants by. It is set once here and stays for all four trees.
    RasterSetStreamSourceAndFreq(1, Raster().builtIns.instanceIndexBuffer, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    StaticControl staticControl(shaders.vertexShaders, shaders.pixelShaders, pass, values);
    // The animated vertex shaders start three entries after the static ones in the same table. The
    // pixel shaders are common to both controls.
    AnimatedControl animatedControl(shaders.vertexShaders + 3, shaders.pixelShaders, pass, values);
    WalkHalf(set, group, pass.transparent,
             [&](const std::vector<uint32_t>& tree, bool masked, bool animated) {
                 RasterSetPixelShader(shaders.pixelShaders[masked ? 1 : 0]);
                 GORBC_Instanced& control =
                     animated ? static_cast<GORBC_Instanced&>(animatedControl) : staticControl;
                 // Starting each tree without a previous key forces a full bind. This matters when
                 // going from an unmasked to a masked tree, where the mask stage has not been kept
                 // up to date.
                 const GFXORMLeafKey* previous = nullptr;
                 for (const uint32_t index : tree) {
                     const GFXORMLeaf& leaf = set.Leaf(index);
                     BindKey(group, masked, leaf.key, previous);
                     // Recorded before the mesh check, because BindKey has already changed the
                     // textures even if this leaf is then skipped.
                     previous = &leaf.key;
                     if (!Drawable(leaf.key.mesh)) continue;
                     // The control draws from currentMesh, so it must be set, and the mesh's
                     // streams bound, before the runs are handed over.
                     control.currentMesh = leaf.key.mesh;
                     BindMesh(*leaf.key.mesh, false);
                     // The twins of a leaf are split into three lists by light. The offset passed
                     // on is 0, 3 or 6, a step of three shader entries for each.
                     for (uint32_t light = 0; light < 3; ++light) {
                         if (leaf.byLights[light].empty()) continue;
                         if (animated)
                             control.DrawAnimatedRun(leaf.byLights[light], 3 * light);
                         else
                             control.DrawStaticRun(leaf.byLights[light], 3 * light);
                     }
                 }
             });
}

template <class Control>
void DrawSingleHalf(GFXORMBatchSet& set, GFXORMGroup group, const GFXORMPass& pass, GFXORMShaderGroup shaders,
                    const GFXORMSceneValues& values) {
    // Direct3D 9 keeps stream frequencies until they are changed, so the values an instanced half
    // left behind are put back to 1. Otherwise the single draws would still be read as instanced.
    for (UINT stream = 0; stream < 3; ++stream)
        RasterSetStreamSourceFreq(stream, 1);
    RasterSetStreamSource(2, nullptr);
    Control staticControl(shaders.vertexShaders, shaders.pixelShaders, pass, values);
    Control animatedControl(shaders.vertexShaders + 3, shaders.pixelShaders, pass, values);
    WalkHalf(set, group, pass.transparent,
             [&](const std::vector<uint32_t>& tree, bool masked, bool animated) {
                 Control& control = animated ? animatedControl : staticControl;
                 // Unlike the instanced half, the control receives a pointer into the pixel shader
                 // table and not one shader. Masked trees start one entry further on.
                 control.SetPixelShaders(shaders.pixelShaders + (masked ? 1 : 0));
                 const GFXORMLeafKey* previous = nullptr;
                 for (const uint32_t index : tree) {
                     const GFXORMLeaf& leaf = set.Leaf(index);
                     BindKey(group, masked, leaf.key, previous);
                     previous = &leaf.key;
                     if (!Drawable(leaf.key.mesh)) continue;
                     control.currentMesh = leaf.key.mesh;
                     // Asks for tangents, which go on stream 1 beside the vertices on stream 0.
                     BindMesh(*leaf.key.mesh, true);
                     for (uint32_t light = 0; light < 3; ++light)
                         if (!leaf.byLights[light].empty())
                             control.DrawRun(leaf.byLights[light], 3 * light, animated);
                 }
             });
}

// The plain and overlay kinds: the pass's cull mode, the sun's lit and shadowed colours (with the
// ambient colour first below water) and the shadow map's size.
void SetSunLitConstants(const GFXScene& scene, const GFXORMPass& pass) {
    RasterSetRenderState(D3DRS_CULLMODE, pass.cullMode);
    const SunParts sun = SunPartsOf(scene);
    // Above water, lit and shadowed are registers 0 and 1. Otherwise the ambient colour takes
    // register 0 and pushes them to 1 and 2, so the vertex shaders given with the pass must expect
    // the same layout.
    if (pass.aboveWater)
        SetVertexConstants({sun.lit, sun.shadowed});
    else
        SetVertexConstants({Vec(scene.ambientColour), sun.lit, sun.shadowed});
    SetPixelConstants({{ShadowMapSize(scene), 0.0f, 0.0f, 0.0f}});
}

} // namespace

void GFXORMBatchSet::DrawPlain(std::string_view /*label*/, GFXScene& scene, const GFXORMPass& pass,
                               GFXORMShaderGroup shaders, float stepFraction) {
    // BeginHalf comes first in each kind draw, so a half it turns down leaves the device state and
    // constants untouched.
    if (!BeginHalf(GFXORMGroup::Plain, pass.transparent)) return;
    SetSunLitConstants(scene, pass);
    // The scene values are a local that the batch controls are handed, so they are built before
    // the half is drawn and live until it is done.
    const GFXORMSceneValues values(scene, stepFraction);
    DrawInstancedHalf<GORBC_Pln_Static, GORBC_Pln_Ani>(*this, GFXORMGroup::Plain, pass, shaders, values);
}

void GFXORMBatchSet::DrawOverlay(std::string_view /*label*/, GFXScene& scene, const GFXORMPass& pass,
                                 GFXORMShaderGroup shaders, float stepFraction) {
    if (!BeginHalf(GFXORMGroup::Overlay, pass.transparent)) return;
    SetSunLitConstants(scene, pass);
    const GFXORMSceneValues values(scene, stepFraction);
    DrawInstancedHalf<GORBC_Ovr_Static, GORBC_Ovr_Ani>(*this, GFXORMGroup::Overlay, pass, shaders, values);
}

void GFXORMBatchSet::DrawVegetation(std::string_view /*label*/, GFXScene& scene, const GFXORMPass& pass,
                                    GFXORMShaderGroup shaders, float stepFraction) {
    if (!BeginHalf(GFXORMGroup::Vegetation, pass.transparent)) return;
    // Leaves and fronds are seen from both sides.
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The vertex registers are ambient 0, lit 1, shadowed 2, camera forward 3 and sun direction 4,
    // in both water views.
    const SunParts sun = SunPartsOf(scene);
    const GFXVec3 forward{scene.camera.forward.x, scene.camera.forward.y, scene.camera.forward.z};
    SetVertexConstants(
        {Vec(scene.ambientColour), sun.lit, sun.shadowed, Vec(forward), Vec(scene.sunDirection)});
    SetPixelConstants({{ShadowMapSize(scene), 0.0f, 0.0f, 0.0f}});
    const GFXORMSceneValues values(scene, stepFraction);
    // A copy is changed because the caller's pass is const and is shared with the other kinds.
    // With aboveWater cleared, the controls follow one path whichever side of the water is drawn,
    // like the constants above.
    GFXORMPass vegetationPass = pass;
    vegetationPass.aboveWater = false;
    DrawInstancedHalf<GORBC_Veg, GORBC_Veg>(*this, GFXORMGroup::Vegetation, vegetationPass, shaders, values);
}

void GFXORMBatchSet::DrawBump(std::string_view /*label*/, GFXScene& scene, const GFXORMPass& pass,
                              GFXORMShaderGroup shaders, float stepFraction) {
    if (!BeginHalf(GFXORMGroup::Bump, pass.transparent)) return;
    RasterSetRenderState(D3DRS_CULLMODE, pass.cullMode);
    const SunParts sun = SunPartsOf(scene);
    GFXConstantRegister lit = sun.lit;
    // SunPartsOf leaves the fourth lane at 0, so the shadow map's size travels there and needs no
    // register of its own.
    lit[3] = ShadowMapSize(scene);
    SetPixelConstants({lit, sun.shadowed});
    const GFXORMSceneValues values(scene, stepFraction);
    DrawSingleHalf<GORBC_Bmp>(*this, GFXORMGroup::Bump, pass, shaders, values);
}

void GFXORMBatchSet::DrawBumpOverlay(std::string_view /*label*/, GFXScene& scene, const GFXORMPass& pass,
                                     GFXORMShaderGroup shaders, float stepFraction) {
    if (!BeginHalf(GFXORMGroup::BumpOverlay, pass.transparent)) return;
    RasterSetRenderState(D3DRS_CULLMODE, pass.cullMode);
    const SunParts sun = SunPartsOf(scene);
    GFXConstantRegister lit = sun.lit;
    lit[3] = ShadowMapSize(scene);
    // The ambient colour goes to pixel register 2 here, after the two sun colours, whereas
    // DrawBump sends only those two.
    SetPixelConstants({lit, sun.shadowed, Vec(scene.ambientColour)});
    GFXORMPass overlayPass = pass;
    // As for vegetation, the controls see aboveWater clear in either view; the original pass still
    // decides the cull mode and the half.
    overlayPass.aboveWater = false;
    const GFXORMSceneValues values(scene, stepFraction);
    DrawSingleHalf<GORBC_Ovb>(*this, GFXORMGroup::BumpOverlay, overlayPass, shaders, values);
}
