// The off-screen images of the frame and their settings.
#include "render/gfx_render_targets.h"

#include "base/engine_log.h"
#include "raster/g_surface.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "userdata/local_saved_data.h"

#include <cmath>

namespace {

// Keeps the shadow map and the two water images in step with three stored settings and the size of
// the back buffer. SetUp fills in missing settings, then reads, validates and creates; Update
// reads and validates the same way but rebuilds only what has changed, and TakeDown gives
// everything back. With shadows off, the shadow map pointer holds the shared white texture, which
// the release helper leaves alone.
constexpr const char* ShadowMapSizeKey = "ShadowMapSize";
constexpr const char* WaterBelowScaleKey = "WaterBelowScale";
constexpr const char* WaterReflectScaleKey = "WaterReflectScale";

// The fallback is returned when the saved data does not exist.
float StoredFloat(const char* key, float missing) {
    float value = missing;
    if (local_saved_data_store.exists()) local_saved_data_store->get_float(key, value);
    return value;
}

void StoreIfMissing(const char* key, float start) {
    float value;
    // The value read is thrown away: it only shows whether the key is there, so a stored choice is
    // not overwritten.
    if (local_saved_data_store.exists() && !local_saved_data_store->get_float(key, value))
        local_saved_data_store->set_float(key, start);
}

GTexture* WhiteTexture() {
    return Raster().builtIns.colorTextures[ColorWhite];
}

void Release(GTexture*& texture) {
    // MakeShadowMap borrows the white texture without taking a use, so releasing it would give
    // back one that was never counted. The raster state must still exist while a texture is held.
    if (texture && texture != WhiteTexture()) Raster().textureManager.Release(texture);
    texture = nullptr;
}

} // namespace

int32_t GFXValidShadowMapSize(float stored) {
    // Whatever truncates to an allowed edge is taken as that edge: 1024.5 gives 1024, while 1025
    // gives 0. A NaN fails every comparison and also ends at 0.
    for (int32_t allowed : {0, 256, 512, 1024, 2048, 4096})
        if (stored >= static_cast<float>(allowed) && stored < static_cast<float>(allowed + 1)) return allowed;
    return 0;
}

float GFXValidWaterScale(float stored) {
    return std::isfinite(stored) && stored >= 0.05f && stored <= 4.0f ? stored : 1.0f;
}

uint32_t GFXScaledSide(uint32_t backBufferSide, float scale) {
    // Truncation can reach nothing: a side of 10 at scale 0.05 gives 0, which is raised to 1
    // below.
    const auto side = static_cast<uint32_t>(static_cast<float>(backBufferSide) * scale);
    return side ? side : 1;
}

int32_t GFXRenderTargets::SizeTheDeviceTakes(int32_t size) {
    const D3DCAPS9& caps = Raster().deviceCaps;
    const auto edge = static_cast<DWORD>(size);
    // The map is square, so its edge must fit both limits: 4096 on a device limited to 2048 turns
    // shadows off.
    if (size == 0 || (edge <= caps.MaxTextureWidth && edge <= caps.MaxTextureHeight)) return size;
    if (!tooLargeLogged_)
        engine_log << "ShadowMapSize " << size << " is larger than the device's textures; shadows are off"
                   << std::endl;
    // Update asks again every step, so without this flag the message would repeat each time.
    tooLargeLogged_ = true;
    return 0;
}

void GFXRenderTargets::MakeShadowMap() {
    // No depth surface is made in this case. Both members are overwritten without a release, so a
    // caller that already holds a map must call ReleaseShadowMap first.
    if (shadowMapSize_ == 0) {
        shadowMap_ = WhiteTexture();
        return;
    }
    const auto edge = static_cast<uint32_t>(shadowMapSize_);
    shadowMap_ = Raster().textureManager.GetRenderTarget("ShadowMapColor", edge, edge, D3DFMT_A16B16G16R16F);
    shadowDepth_ = RasterCreateDepthStencilSurface(edge, edge);
}

void GFXRenderTargets::ReleaseShadowMap() {
    Release(shadowMap_);
    shadowDepth_.reset();
}

GTexture* GFXRenderTargets::MakeWaterImage(const char* name, float scale) {
    // Sizes follow the present parameters at the time of the call: 1920 x 1080 at scale 0.5 gives
    // 960 x 540.
    const D3DPRESENT_PARAMETERS& backBuffer = Raster().presentParameters;
    return Raster().textureManager.GetRenderTarget(name, GFXScaledSide(backBuffer.BackBufferWidth, scale),
                                                   GFXScaledSide(backBuffer.BackBufferHeight, scale),
                                                   D3DFMT_A16B16G16R16F);
}

void GFXRenderTargets::SetUp() {
    StoreIfMissing(ShadowMapSizeKey, 1024.0f);
    StoreIfMissing(WaterBelowScaleKey, 1.0f);
    StoreIfMissing(WaterReflectScaleKey, 1.0f);
    shadowMapSize_ = SizeTheDeviceTakes(GFXValidShadowMapSize(StoredFloat(ShadowMapSizeKey, 1024.0f)));
    MakeShadowMap();
    belowScale_ = GFXValidWaterScale(StoredFloat(WaterBelowScaleKey, 1.0f));
    reflectScale_ = GFXValidWaterScale(StoredFloat(WaterReflectScaleKey, 1.0f));
    belowImage_ = MakeWaterImage("WaterBelowColor", belowScale_);
    reflectImage_ = MakeWaterImage("WaterReflectColor", reflectScale_);
}

void GFXRenderTargets::Update() {
    const int32_t size = SizeTheDeviceTakes(GFXValidShadowMapSize(StoredFloat(ShadowMapSizeKey, 1024.0f)));
    // The comparison uses the size after validation and the device check, so a setting the device
    // refuses settles at 0 and is not rebuilt every step.
    if (size != shadowMapSize_) {
        shadowMapSize_ = size;
        // The old map's use goes back before a new one is requested under the same name.
        ReleaseShadowMap();
        MakeShadowMap();
    }
    // Scales are validated before the comparison, so a NaN setting settles at 1.0 instead of
    // rebuilding the image every step.
    const float below = GFXValidWaterScale(StoredFloat(WaterBelowScaleKey, 1.0f));
    if (below != belowScale_) {
        belowScale_ = below;
        Release(belowImage_);
        belowImage_ = MakeWaterImage("WaterBelowColor", belowScale_);
    }
    const float reflect = GFXValidWaterScale(StoredFloat(WaterReflectScaleKey, 1.0f));
    if (reflect != reflectScale_) {
        reflectScale_ = reflect;
        Release(reflectImage_);
        reflectImage_ = MakeWaterImage("WaterReflectColor", reflectScale_);
    }
}

// Asked of the swap chain each frame; the wrapper is kept while the surface is the same (a reset
// leaves the old one without a surface, and it is never bound again).
const std::shared_ptr<GSurface>& GFXRenderTargets::BackBuffer() {
    RasterRefreshBackBuffer(backBuffer_);
    return backBuffer_;
}

const std::shared_ptr<GSurface>& GFXRenderTargets::MainDepth() {
    // Asked again when there is no wrapper yet or when the one kept has lost its surface.
    if (!mainDepth_ || !mainDepth_->surface) mainDepth_ = RasterGetDepthStencilSurface();
    return mainDepth_;
}

void GFXRenderTargets::TakeDown() {
    backBuffer_.reset();
    mainDepth_.reset();
    ReleaseShadowMap();
    Release(belowImage_);
    Release(reflectImage_);
}

void GFXRenderTargets::OnResolutionChanged() {
    // Dropping both wrappers makes the next BackBuffer and MainDepth calls fetch them again.
    backBuffer_.reset();
    mainDepth_.reset();
    const D3DPRESENT_PARAMETERS& backBuffer = Raster().presentParameters;
    // The pairs hold copies of the pointers, which is enough because SetSize works on the texture
    // itself and the members stay as they are. The shadow map is left out, as its edge does not
    // depend on the back buffer.
    for (auto [image, scale] : {std::pair{belowImage_, belowScale_}, std::pair{reflectImage_, reflectScale_}})
        if (image)
            image->SetSize(GFXScaledSide(backBuffer.BackBufferWidth, scale),
                           GFXScaledSide(backBuffer.BackBufferHeight, scale));
}
