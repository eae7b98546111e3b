// The water normal map.
#include "render/gfx_water.h"

#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_buffer_lock.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_raster_objects.h"

#include <algorithm>

namespace {

// Renders an animated normal map by drawing one quad with a pixel shader that gets a wave texture
// and a phase. SetUp makes the target, texture, corner buffer and shaders, UpdateNormalMap redraws
// the target with them, and TakeDown releases them. Without a target, as before SetUp,
// UpdateNormalMap returns null and draws nothing.
constexpr float Pi = 3.1415927f;
constexpr uint32_t NormalMapSize = 256;

} // namespace

float GFXWaterPhase(uint32_t stepCount, float t) {
    // Step 5 with t 0.5 gives (1 + 0.5) * Pi, the same as step 1. The wrap from 4 * Pi back to 0
    // spans two whole turns, so a sine of the phase does not jump there.
    return (static_cast<float>(stepCount % 4) + t) * Pi;
}

void GFXWater::SetUp() {
    normalMap_ = Raster().textureManager.GetRenderTarget("WaterTileNormal", NormalMapSize, NormalMapSize,
                                                         D3DFMT_A16B16G16R16F);
    waves_ = Raster().textureManager.Get("Resource/Terrain/Water");
    corners_ = new GVertexBuffer(4, 2 * sizeof(float));
    {
        GVertexBufferLock lock = corners_->Lock();
        // Corners of a square from -1 to 1 in strip order, so that four vertices give the two
        // triangles UpdateNormalMap draws.
        constexpr float corners[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
        if (auto* data = static_cast<float*>(lock.Data())) std::copy(corners, corners + 8, data);
    }
    vertexShader_ = RasterLoadVertexShader("water_crossproduct", Raster().builtIns.declFloat2);
    pixelShader_ = RasterLoadPixelShader("water_crossproduct");
}

void GFXWater::TakeDown() {
    ReleaseRasterObject(corners_);
    ReleaseRasterObject(normalMap_);
    ReleaseRasterObject(waves_);
    ReleaseRasterObject(vertexShader_);
    ReleaseRasterObject(pixelShader_);
}

GTexture* GFXWater::UpdateNormalMap(uint32_t stepCount, float t) {
    if (!normalMap_) return nullptr;
    const float phase = GFXWaterPhase(stepCount, t);
    RasterSetRenderTarget(normalMap_);
    RasterDisableZBuffer();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    RasterDisableAlphaBlendAndTest();
    RasterSetPixelShader(pixelShader_);
    RasterSetTexture(0, waves_);
    RasterSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    RasterSetVertexShader(vertexShader_);
    RasterSetStreamSourceAndFreq(0, corners_, 1);
    const float constants[3 * 4] = {0.1f, 0, 0, 0, 2.0f * Pi, 0, 0, 0, phase, phase, phase, phase};
    RasterSetPixelShaderConstantF(0, constants, 3);
    RasterDrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    return normalMap_;
}
