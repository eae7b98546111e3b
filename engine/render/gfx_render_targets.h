// GFXRenderTargets: the three off-screen images the frame draws before the main image (the shadow
// map with its own depth surface, the below-water and the reflection image), sized by display
// settings in the local saved data and compared with them once per step.
#pragma once

#include <cstdint>
#include <memory>

class GTexture;
struct GSurface;

// "ShadowMapSize" read as a float: the allowed edges (0, 256, 512, 1024, 2048, 4096) stand, anything
// else (fractions, NaN, other sizes) is 0, shadows off.
int32_t GFXValidShadowMapSize(float stored);
// A water image's scale: finite values in 0.05 .. 4 stand, anything else is 1.0, so a broken setting
// never asks for a target of undefined or enormous size.
float GFXValidWaterScale(float stored);
// truncate(back-buffer side x scale), at least 1.
uint32_t GFXScaledSide(uint32_t backBufferSide, float scale);

class GFXRenderTargets {
public:
    // After the raster device exists: missing settings get their start values, then the targets.
    void SetUp();
    // Once per step, before the scene buffers swap: remakes what a changed setting asks for.
    void Update();
    void TakeDown();
    // After the back buffer changed size: the water images follow it at their scales.
    void OnResolutionChanged();

    int32_t ShadowMapSize() const { return shadowMapSize_; }
    // The built-in "White" texture while the size is 0.
    GTexture* ShadowMap() const { return shadowMap_; }
    // Empty while the size is 0.
    const std::shared_ptr<GSurface>& ShadowDepth() const { return shadowDepth_; }
    GTexture* BelowImage() const { return belowImage_; }
    GTexture* ReflectImage() const { return reflectImage_; }
    float BelowScale() const { return belowScale_; }
    // The device's back buffer and depth-stencil surface, wrapped once and kept from frame to frame;
    // taken at the frame's start (before any pass sets a target), again after a reset or a
    // resolution change. Empty when the device refuses them.
    const std::shared_ptr<GSurface>& BackBuffer();
    const std::shared_ptr<GSurface>& MainDepth();
    float ReflectScale() const { return reflectScale_; }

private:
    // A size the device cannot make counts as 0; said once in the log.
    int32_t SizeTheDeviceTakes(int32_t size);
    void MakeShadowMap();
    void ReleaseShadowMap();
    static GTexture* MakeWaterImage(const char* name, float scale);

    int32_t shadowMapSize_ = 1024;
    GTexture* shadowMap_ = nullptr;
    std::shared_ptr<GSurface> shadowDepth_;
    float belowScale_ = 1.0f;
    GTexture* belowImage_ = nullptr;
    float reflectScale_ = 1.0f;
    GTexture* reflectImage_ = nullptr;
    bool tooLargeLogged_ = false;
    std::shared_ptr<GSurface> backBuffer_;
    std::shared_ptr<GSurface> mainDepth_;
};
