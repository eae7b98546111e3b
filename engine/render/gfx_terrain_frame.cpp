// The frame's terrain lists and the three splatter passes that draw them.
#include "render/gfx_terrain_frame.h"

#include "raster/g_texture.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_scene.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

using Register = std::array<float, 4>;

// Registers of the first three layers' masks and the scale vector, then room for six lights.
constexpr uint32_t DrawRegisters = 13, ExtraRegisters = 5, LightRegisters = 2 * GFXLightSetMaxRecords;

// Each light fills two registers, so three lights take 6 and six take 12. The size follows the
// shader variant and not the draw's own lightCount, so a draw with fewer lights than its variant
// covers also uploads the records behind its last one.
uint32_t LightRegistersOf(GFXTerrainLightVariant variant) {
    return variant == TerrainLightsNone ? 0 : variant == TerrainLightsThree ? 6 : 12;
}

// Orders by highest layer first, then the second, the third and the block, which puts draws with
// the same textures side by side. Order() must sort and remove repeats by this same key.
auto Key(const GFXTerrainDraw& draw) {
    return std::make_tuple(draw.layers[0], draw.layers[1], draw.layers[2], draw.block);
}

Register Vector(const std::array<float, 3>& v, float w) {
    return {v[0], v[1], v[2], w};
}

Register Scaled(const std::array<float, 3>& v, float s) {
    return {v[0] * s, v[1] * s, v[2] * s, 0.0f};
}

// Copies one layer mask, which is four registers or sixteen floats; the caller's offsets step by
// 16 for that reason.
void CopyRegisters(float* to, const std::array<float, 16>& from) {
    std::memcpy(to, from.data(), sizeof from);
}

} // namespace

// Layer 6 gives colour 6 / 4 = 1 and component[2] = 0, so float 4 is set; layer 8 gives colour 2
// and component[0] = 2, so float 10 is set. The all-zero result for an absent layer lets
// DrawRecord fill the masks of unused slots without a test of its own.
std::array<float, 16> GFXTerrainLayerMask(int32_t layer) {
    std::array<float, 16> mask{};
    if (layer < 0 || layer > 15) return mask;
    constexpr int32_t component[4] = {2, 1, 0, 3};
    mask[static_cast<size_t>(4 * (layer / 4) + component[layer % 4])] = 1.0f;
    return mask;
}

// The list keeps a reference to the storage, so the storage must outlive it, and two lists in use
// at once must not share one.
GFXTerrainList::GFXTerrainList(const GFXTerrainShaderSet& shaders, uint32_t firstRegister, GTexture* stage0,
                               const GFXSplatterTexture* palette, GFXTerrainListStorage& storage)
    : firstRegister(firstRegister), shaders_(shaders), stage0_(stage0), palette_(palette), storage_(storage) {
    storage_.Clear();
}

// Walks the layers from the highest down: the first three valid ones go into the block's main
// draw, the rest become flags in one extra record. Layers {0, 2, 5, 7, 9} give a draw with 9, 7, 5
// and an extra with 2 and 0. The input must ascend, since the order is taken as given.
void GFXTerrainList::AddBlock(uint32_t block, std::span<const int32_t> layers,
                              std::span<const GFXLightRecord> lights, float waterLevel) {
    ordered_ = false;
    if (layers.empty()) {
        storage_.wireframe.push_back(block);
        return;
    }
    GFXTerrainDraw draw;
    draw.block = block;
    draw.waterLevel = waterLevel;
    // Lights past the sixth are dropped, which keeps the copy inside the record's fixed array.
    const size_t lightCount = std::min<size_t>(lights.size(), GFXLightSetMaxRecords);
    std::copy_n(lights.begin(), lightCount, draw.lights.begin());
    draw.lightCount = static_cast<int32_t>(lightCount);
    GFXTerrainExtraDraw extra;
    bool extraNeeded = false;
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        // A layer outside 0 to 15 is skipped before it can index the flag arrays; it doesn't use
        // up one of the three slots.
        if (*layer < 0 || *layer > 15) continue;
        layerFlags_[static_cast<size_t>(*layer)] = 1;
        if (draw.layerCount < 3) {
            draw.layers[static_cast<size_t>(draw.layerCount++)] = *layer;
        } else {
            extra.layerFlags[static_cast<size_t>(*layer)] = 1;
            extraNeeded = true;
        }
    }
    // Every layer given was out of range, so the block is treated like one with no layers. This
    // also guarantees that a stored draw has at least one layer, which DrawRecord needs.
    if (draw.layerCount == 0) {
        storage_.wireframe.push_back(block);
        return;
    }
    storage_.draws.push_back(draw);
    if (extraNeeded) {
        // The extra carries its own block, water level and lights, because Order() moves and
        // removes draws and an index into them would not stay valid.
        extra.block = block;
        extra.waterLevel = waterLevel;
        extra.lights = draw.lights;
        extra.lightCount = draw.lightCount;
        storage_.extras.push_back(extra);
    }
}

// Runs only when a block was added since the last call, so Draw() and the accessors can all call
// it freely. Extras are left in the order they were added.
void GFXTerrainList::Order() {
    if (ordered_) return;
    auto& draws = storage_.draws;
    // A block is added once per list, so records of equal keys are the same record.
    std::sort(draws.begin(), draws.end(), [](const auto& a, const auto& b) { return Key(a) < Key(b); });
    // std::unique removes only neighbouring repeats, so the sort by the same key has to come
    // first.
    draws.erase(std::unique(draws.begin(), draws.end(),
                            [](const auto& a, const auto& b) { return Key(a) == Key(b); }),
                draws.end());
    auto& wireframe = storage_.wireframe;
    std::sort(wireframe.begin(), wireframe.end());
    wireframe.erase(std::unique(wireframe.begin(), wireframe.end()), wireframe.end());
    ordered_ = true;
}

// The span points into the shared storage; a later AddBlock can invalidate it, so read it only
// once the list is complete.
std::span<const GFXTerrainDraw> GFXTerrainList::Draws() {
    Order();
    return storage_.draws;
}

std::span<const uint32_t> GFXTerrainList::Wireframe() {
    Order();
    return storage_.wireframe;
}

// Without a palette the stretch is 1, so a layer's scale becomes 1 / 32. The callers divide by
// this value.
float GFXTerrainList::Stretch(int32_t layer) const {
    return palette_ ? palette_[layer].scale : 1.0f;
}

GTexture* GFXTerrainList::Texture(int32_t layer) const {
    return palette_ ? palette_[layer].texture.Get() : nullptr;
}

// Sets both shaders and their constants for one block. With per-pixel lights the lights go to the
// pixel shader from lightRegister; otherwise they follow the draw's own vertex constants directly
// and go up in the same call. shaderIndex picks the vertex shader and layerShader the pixel
// shader, since the two differ for extra draws.
void GFXTerrainList::SetShaders(GFXTerrainLightVariant variant, uint32_t shaderIndex, uint32_t layerShader,
                                bool perPixelLights, std::span<const float> vertexConstants,
                                uint32_t vertexRegister,
                                const std::array<GFXLightRecord, GFXLightSetMaxRecords>& lights,
                                uint32_t lightRegister) {
    const uint32_t lightRegisters = LightRegistersOf(variant);
    // Reading the records as plain floats relies on each GFXLightRecord being eight packed floats,
    // that is, two registers.
    const auto* lightData = reinterpret_cast<const float*>(lights.data());
    // The constants leave room for the lights after them.
    float constants[(DrawRegisters + LightRegisters) * 4];
    // The buffer holds 13 registers besides the lights, so vertexConstants may not be longer than
    // that and must be whole registers of four floats.
    std::copy(vertexConstants.begin(), vertexConstants.end(), constants);
    const auto registers = static_cast<uint32_t>(vertexConstants.size() / 4);
    if (perPixelLights) {
        RasterSetVertexShader(shaders_.vertex[variant][shaderIndex]);
        RasterSetVertexShaderConstantF(vertexRegister, constants, registers);
        RasterSetPixelShader(shaders_.pixel[variant][layerShader]);
        if (lightRegisters) RasterSetPixelShaderConstantF(lightRegister, lightData, lightRegisters);
    } else {
        // For a main draw with the three-light variant, the lights start at float 13 * 4 = 52 and
        // 13 + 6 = 19 registers are uploaded.
        std::copy_n(lightData, lightRegisters * 4, constants + registers * 4);
        RasterSetVertexShader(shaders_.vertex[variant][shaderIndex]);
        RasterSetVertexShaderConstantF(vertexRegister, constants, registers + lightRegisters);
        RasterSetPixelShader(shaders_.pixel[variant][layerShader]);
    }
}

// Draws a block with its one to three highest layers, each on its own texture stage from 1 up.
// Stages past the layer count keep their earlier texture; the shader is chosen by that count.
void GFXTerrainList::DrawRecord(const GFXTerrainDraw& draw, bool perPixelLights, uint32_t lightRegister) {
    const int32_t n = draw.layerCount;
    RasterSetTexture(1, Texture(draw.layers[0]));
    if (n > 1) RasterSetTexture(2, Texture(draw.layers[1]));
    if (n > 2) RasterSetTexture(3, Texture(draw.layers[2]));
    float constants[DrawRegisters * 4];
    // The masks go in reverse, so the highest layer's mask sits at registers 8 to 11, directly
    // before the scale vector at 12. DrawExtra depends on this placement.
    CopyRegisters(constants, GFXTerrainLayerMask(draw.layers[2]));
    CopyRegisters(constants + 16, GFXTerrainLayerMask(draw.layers[1]));
    CopyRegisters(constants + 32, GFXTerrainLayerMask(draw.layers[0]));
    // A stretch of 2 gives 1 / 64 = 0.015625; unused slots get 0. The last component carries twice
    // the water level, so a level of 20 is passed as 40.
    const Register scale{1.0f / (32.0f * Stretch(draw.layers[0])),
                         n > 1 ? 1.0f / (32.0f * Stretch(draw.layers[1])) : 0.0f,
                         n > 2 ? 1.0f / (32.0f * Stretch(draw.layers[2])) : 0.0f, 2.0f * draw.waterLevel};
    std::copy(scale.begin(), scale.end(), constants + 48);
    const auto index = static_cast<uint32_t>(n - 1);
    SetShaders(GFXTerrainLightVariantOf(static_cast<uint32_t>(draw.lightCount)), index, index, perPixelLights,
               constants, firstRegister, draw.lights, lightRegister);
    GFXDrawTerrainBlock(draw.block);
}

// Blends one further layer over what the block has already drawn. It returns at once when this
// block lacks the layer, because Draw() offers it every extra record for each layer in use.
void GFXTerrainList::DrawExtra(const GFXTerrainExtraDraw& extra, uint32_t layer, bool perPixelLights,
                               uint32_t lightRegister) {
    if (!extra.layerFlags[layer]) return;
    const auto l = static_cast<int32_t>(layer);
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
    RasterSetTexture(1, Texture(l));
    float constants[ExtraRegisters * 4] = {};
    CopyRegisters(constants, GFXTerrainLayerMask(l));
    // Only x, the single layer's scale, and w, twice the water level, are set; y and z stay zero.
    constants[16] = 1.0f / (32.0f * Stretch(l));
    constants[19] = 2.0f * extra.waterLevel;
    // Vertex shader 0 is the one DrawRecord uses for a single layer. Starting 8 registers further
    // on puts the mask and scale exactly where that shader finds them in a main draw, without
    // uploading the two unused masks. Pixel shader 3 is used by extra draws alone.
    SetShaders(GFXTerrainLightVariantOf(static_cast<uint32_t>(extra.lightCount)), 0, 3, perPixelLights,
               constants, firstRegister + 8, extra.lights, lightRegister);
    GFXDrawTerrainBlock(extra.block);
}

// The caller must already have bound the blocks' buffers and uploaded the pass constants below
// firstRegister; this adds only the state and constants of the single draws.
void GFXTerrainList::Draw(const GFXTerrain& terrain, bool perPixelLights, uint32_t lightRegister) {
    Order();
    if (!storage_.wireframe.empty()) {
        // The fill mode is saved and put back, so that the splatter draws after it are not drawn
        // as lines too.
        const DWORD fillMode = RasterGetFillMode();
        RasterSetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        RasterEnableZTestNoWrite();
        RasterDisableAlphaBlendAndTest();
        RasterSetVertexShader(terrain.WireframeShader());
        RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelNoTexture]);
        for (uint32_t block : storage_.wireframe)
            GFXDrawTerrainBlock(block);
        RasterSetRenderState(D3DRS_FILLMODE, fillMode);
    }
    // AddBlock stores an extra only along with a draw, so an empty draw set means there are no
    // extras either.
    if (storage_.draws.empty()) return;
    RasterEnableZBuffer();
    RasterSetTexture(0, stage0_);
    for (DWORD sampler = 0; sampler < 4; ++sampler)
        RasterSetSamplerAddress(sampler, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    // DrawExtra leaves blending on, so it has to be turned off again before the opaque first
    // draws.
    RasterDisableAlphaBlendAndTest();
    for (const GFXTerrainDraw& draw : storage_.draws)
        DrawRecord(draw, perPixelLights, lightRegister);
    if (storage_.extras.empty()) return;
    // Extra records hold only layers below the three drawn first, so never one above 12.
    for (uint32_t layer = 13; layer-- > 0;) {
        // The flag is also set by layers among a block's first three, so it only rules out layers
        // that no block has; DrawExtra makes the exact check.
        if (!layerFlags_[layer]) continue;
        for (const GFXTerrainExtraDraw& extra : storage_.extras)
            DrawExtra(extra, layer, perPixelLights, lightRegister);
    }
}

// The numbers 8, 12 and 11 are the vertex registers each pass uploads from register 0, so a list's
// constants start right behind them; change a pass layout and its number together. The lists must
// stand in the order of the GFXTerrainView values that index them.
GFXTerrainFrame::GFXTerrainFrame(GFXScene& scene, GFXTerrain& terrain, GTexture* shadowMap)
    : scene(scene), shadowMap(shadowMap), terrain_(terrain), vertices_(scene.terrainVertices),
      lists_{GFXTerrainList(terrain.Shaders(TerrainAboveWater), 8, shadowMap, scene.splatterTextures.data(),
                            terrain.ListStorage(TerrainAboveWater)),
             GFXTerrainList(terrain.Shaders(TerrainBelowWater), 12, shadowMap, scene.splatterTextures.data(),
                            terrain.ListStorage(TerrainBelowWater)),
             GFXTerrainList(terrain.Shaders(TerrainReflection), 11, shadowMap, scene.splatterTextures.data(),
                            terrain.ListStorage(TerrainReflection))},
      passLists_(terrain.PassLists()) {
    passLists_.Clear();
}

void GFXTerrainFrame::BindBlocks(uint32_t cullMode) {
    RasterSetStreamSourceAndFreq(0, vertices_, 1);
    RasterSetIndices(terrain_.Indices());
    RasterSetRenderState(D3DRS_CULLMODE, cullMode);
}

// Vertex registers hold ambient at 0, the view projection at 1 to 4 and the shadow texture rows at
// 5 to 7. The sun is applied per pixel from pixel registers 0 to 3, which is why the point lights
// start at 4.
void GFXTerrainFrame::DrawAboveWater(std::span<const float, 16> viewProjection,
                                     const GFXShadowProjector& projector, const GFXTerrainSun& sun) {
    const float strength = projector.strength;
    const float width = shadowMap && shadowMap->base ? static_cast<float>(shadowMap->GetWidth()) : 0.0f;
    // The shadow strength splits the sun colour in two: at 0.4 the first register gets 40 percent
    // and the second 60, so their sum is the full colour. The shadow map's width, or 0 without a
    // texture, travels in the ambient's fourth component.
    const Register pixel[4] = {Scaled(sun.colour, strength), Scaled(sun.colour, 1.0f - strength),
                               Vector(sun.direction, 0.0f), Vector(sun.ambient, width)};
    RasterSetPixelShaderConstantF(0, pixel[0].data(), 4);
    float vertex[8 * 4];
    std::copy_n(Vector(sun.ambient, 0.0f).data(), 4, vertex);
    std::copy(viewProjection.begin(), viewProjection.end(), vertex + 4);
    std::memcpy(vertex + 20, projector.textureRows.data(), 12 * sizeof(float));
    RasterSetVertexShaderConstantF(0, vertex, 8);
    BindBlocks(D3DCULL_CCW);
    RasterSetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    RasterSetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    lists_[TerrainAboveWater].Draw(terrain_, true, 4);
}

// Everything is lit per vertex here: ambient, the two sun shares, direction and eye fill registers
// 0 to 4, the view projection 5 to 8 and the shadow rows 9 to 11. The unshadowable share of the
// sun comes first, the reverse of the above-water pass.
void GFXTerrainFrame::DrawBelowWater(std::span<const float, 16> viewProjection,
                                     const GFXShadowProjector& projector, const std::array<float, 3>& eye,
                                     const GFXTerrainSun& sun) {
    const float strength = projector.strength;
    float vertex[12 * 4];
    const Register leading[5] = {Vector(sun.ambient, 0.0f), Scaled(sun.colour, 1.0f - strength),
                                 Scaled(sun.colour, strength), Vector(sun.direction, 0.0f),
                                 Vector(eye, 0.0f)};
    std::memcpy(vertex, leading, sizeof leading);
    std::copy(viewProjection.begin(), viewProjection.end(), vertex + 20);
    std::memcpy(vertex + 36, projector.textureRows.data(), 12 * sizeof(float));
    RasterSetVertexShaderConstantF(0, vertex, 12);
    BindBlocks(D3DCULL_CCW);
    lists_[TerrainBelowWater].Draw(terrain_, false, 0);
}

// The layout is that of the below-water pass without the eye, so the matrix and the shadow rows
// each start one register earlier and 11 are used.
void GFXTerrainFrame::DrawReflection(std::span<const float, 16> viewProjection,
                                     const GFXShadowProjector& projector, const GFXTerrainSun& sun) {
    if (lists_[TerrainReflection].Empty()) return;
    const float strength = projector.strength;
    float vertex[11 * 4];
    const Register leading[4] = {Vector(sun.ambient, 0.0f), Scaled(sun.colour, 1.0f - strength),
                                 Scaled(sun.colour, strength), Vector(sun.direction, 0.0f)};
    std::memcpy(vertex, leading, sizeof leading);
    std::copy(viewProjection.begin(), viewProjection.end(), vertex + 16);
    std::memcpy(vertex + 32, projector.textureRows.data(), 12 * sizeof(float));
    RasterSetVertexShaderConstantF(0, vertex, 11);
    // Mirroring reverses the triangles' winding, so this pass culls the opposite side from the
    // other two.
    BindBlocks(D3DCULL_CW);
    lists_[TerrainReflection].Draw(terrain_, false, 0);
}

// The values are matched by position to direction, ambient and colour; as all are three floats, a
// swap would still compile.
GFXTerrainSun GFXTerrainFrame::SceneSun() const {
    return {scene.sunDirection, scene.ambientColour, scene.sunColour};
}

std::span<const float, 16> GFXTerrainFrame::SceneViewProjection() const {
    return scene.ViewProjection();
}

// The vertex buffer was taken from the scene when the frame was built, so a buffer the scene gets
// later is not seen here.
void GFXTerrainFrame::DrawAboveWater() {
    if (vertices_) DrawAboveWater(SceneViewProjection(), scene.shadowProjector, SceneSun());
}

void GFXTerrainFrame::DrawBelowWater() {
    const auto& eye = scene.camera.position;
    if (vertices_)
        DrawBelowWater(SceneViewProjection(), scene.shadowProjector, {eye.x, eye.y, eye.z}, SceneSun());
}

void GFXTerrainFrame::DrawReflection() {
    if (vertices_) DrawReflection(SceneViewProjection(), scene.shadowProjector, SceneSun());
}
