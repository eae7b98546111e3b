// GFXHDR: the HDR post-process module (its shaders, quad layout and fourteen targets), and the
// frame's GFXHDRFrame that measures the scene's brightness, adapts to it, blooms and tone-maps the HDR
// scene target into the back buffer.
#pragma once

#include "render/gfx_hdr_settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

class GTexture;
struct GPixelShader;
struct GVertexDeclaration;

enum GFXHDRTarget : size_t {
    HDRScene,
    HDRDownScale4x4,
    HDRLumSample0,
    HDRLumSample1,
    HDRLumSample2,
    HDRLumSample3,
    HDRLumAcum0,
    HDRLumAcum1,
    HDRHighPass,
    HDRStarPass,
    HDRBloomSource,
    HDRBloomStep0,
    HDRBloomStep1,
    HDRBloomStep2,
    HDRTargetCount
};

enum GFXHDRShader : size_t {
    HDRShaderDownscale4x4,
    HDRShaderExposureInitial,
    HDRShaderExposureFinal,
    HDRShaderBlendExposure,
    HDRShaderHighPass,
    HDRShaderGauss13,
    HDRShaderGauss15,
    HDRShaderCombine,
    HDRShaderHighPassNoTone,
    HDRShaderCombineNoTone,
    HDRShaderCount
};

const char* GFXHDRTargetName(GFXHDRTarget target);
const char* GFXHDRShaderName(GFXHDRShader shader);

struct GFXHDRSize {
    uint32_t width, height;
};
// The target's size for a back buffer of width x height (a side of 0 cannot be made).
GFXHDRSize GFXHDRTargetSize(GFXHDRTarget target, uint32_t width, uint32_t height);

using GFXVector4 = std::array<float, 4>;

// The pass constants, float for float as the shaders read them.
// Sixteen offsets ((x - 1.5) / width, (y - 1.5) / height), x inside y.
std::array<GFXVector4, 16> GFXDownscaleOffsets(uint32_t width, uint32_t height);
// Nine offsets (i d, j d) with d = 1/192, j inside i.
std::array<GFXVector4, 9> GFXExposureInitialOffsets();
// Sixteen offsets (u, v) from {-0.375, -0.125, 0.125, 0.375}, u inside v.
std::array<GFXVector4, 16> GFXExposureFinalOffsets();
// The 13-tap blur: offsets in registers 0-12, normalised weights in 13-25.
std::array<GFXVector4, 26> GFXGauss13Constants(uint32_t width, uint32_t height);
// The 15-tap directional blur along (dx, dy): offsets in 0-14, weights in 15-29.
std::array<GFXVector4, 30> GFXGauss15Constants(uint32_t width, uint32_t height, float dx, float dy);

class GFXHDR {
public:
    // Loads the shaders (a missing file is logged once, here, and its passes draw without it) and
    // makes the quad layout; no targets yet.
    void SetUp();
    void TakeDown();
    // Each does nothing when the targets already exist or are already gone.
    void CreateTargets();
    void ReleaseTargets();
    // After the back buffer changed size.
    void ResizeTargets();

    bool Created() const { return created_; }
    GTexture* Target(GFXHDRTarget target) const { return targets_[target]; }
    GPixelShader* Shader(GFXHDRShader shader) const { return shaders_[shader]; }
    GVertexDeclaration* QuadDeclaration() const { return quadDeclaration_; }
    // The two adaptation targets swap roles every frame in which the luminance passes run.
    void SwapAdaptation() { std::swap(targets_[HDRLumAcum0], targets_[HDRLumAcum1]); }

private:
    void FillBlack(size_t first, size_t end);

    std::array<GPixelShader*, HDRShaderCount> shaders_{};
    GVertexDeclaration* quadDeclaration_ = nullptr;
    bool created_ = false;
    std::array<GTexture*, HDRTargetCount> targets_{};
};

// One quad of the module's passes, corners in pixels, shifted by half a pixel.
void DrawHDRQuad(float left, float top, float right, float bottom);

// Built at the start of the pass sequence. Targets are kept while hdr is on (tone mapping or bloom);
// without bloom the bloom scale is 0, so tone mapping alone never draws into released targets.
class GFXHDRFrame {
public:
    GFXHDRFrame(GFXHDR& module, bool hdr, bool bloom, const GFXHdrSettings& properties, bool reset);

    // The luminance chain, adaptation and bloom; dt in seconds.
    void Process(float dt);
    // Into render target 0 (the back buffer) of width x height; the debug counter picks a target to show.
    void Combine(uint32_t width, uint32_t height, int32_t debugCounter);

    bool active;
    float minExposure, middleGray, brightCorrection, bloomScale, brightPassThreshold;
    float one = 1.0f;

private:
    GFXHDR& module_;
};
