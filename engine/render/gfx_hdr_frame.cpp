// The frame's HDR chain: luminance, adaptation, bloom and the tone-mapped combine.
#include "render/gfx_hdr.h"

#include "raster/g_texture.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_bindings.h"
#include "raster/raster_device.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_screen_quads.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"

#include <initializer_list>

namespace {

// Turns the HDR scene target into the displayed picture. The constructor creates or releases the
// targets, Process computes brightness and bloom from a quarter-size copy of the scene, and
// Combine merges the results over the back buffer. Brightness shrinks through 64, 16 and 4 pixels
// a side to one, then is blended with the previous frame's value into HDRLumAcum1, which the
// bright pass and Combine read, so the luminance passes must run first. Process and Combine return
// at once when no targets exist.
constexpr D3DCOLOR AdaptationRestart = 0xFF010101u;
constexpr size_t PassStages = 3;

struct Source {
    GTexture* texture;
    bool linear = false;
};

void SetFilter(DWORD sampler, bool linear) {
    const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    RasterSetSamplerState(sampler, D3DSAMP_MAGFILTER, filter);
    RasterSetSamplerState(sampler, D3DSAMP_MINFILTER, filter);
}

// The stages in order; those after them are unbound.
void BindSources(std::initializer_list<Source> sources, size_t stageCount) {
    size_t stage = 0;
    for (const Source& source : sources) {
        RasterSetTexture(static_cast<DWORD>(stage), source.texture);
        // An empty stage keeps its old filter, since nothing samples it.
        if (source.texture) SetFilter(static_cast<DWORD>(stage), source.linear);
        ++stage;
    }
    for (; stage < stageCount; ++stage)
        RasterSetTexture(static_cast<DWORD>(stage), nullptr);
}

// One pass of the chain; a target or source that could not be made draws nothing.
template <size_t N>
void RunPass(GTexture* target, GPixelShader* shader, std::initializer_list<Source> sources,
             const std::array<GFXVector4, N>& constants, bool bordered) {
    // A skipped pass leaves its target with its earlier contents, and the passes after it still
    // run on those.
    if (!target || !target->base) return;
    for (const Source& source : sources)
        if (!source.texture) return;
    const float width = static_cast<float>(target->GetWidth()),
                height = static_cast<float>(target->GetHeight());
    RasterSetRenderTarget(target);
    RasterSetPixelShader(shader);
    BindSources(sources, PassStages);
    RasterSetPixelShaderConstantF(0, constants[0].data(), static_cast<UINT>(N));
    // Only bordered passes set a scissor, and in Process they come after all the others, so
    // nothing resets it between passes; Process switches it off at its end.
    if (bordered) RasterSetScissorRect(static_cast<LONG>(width) - 1, static_cast<LONG>(height) - 1);
    DrawHDRQuad(0.0f, 0.0f, width, height);
}

void SetQuadStates(const GFXHDR& module) {
    RasterSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    RasterDisableZBuffer();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    RasterDisableAlphaBlendAndTest();
    // No vertex shader is needed because the quad's positions are already in pixels.
    RasterBindVertexShader(module.QuadDeclaration() ? module.QuadDeclaration()->declaration : nullptr,
                           nullptr);
}

} // namespace

// Keeps two switches apart: hdr decides whether targets exist, active whether tone mapping runs.
// With hdr on but the property off, the chain still runs, using the shaders without tone mapping
// and no luminance passes.
GFXHDRFrame::GFXHDRFrame(GFXHDR& module, bool hdr, bool bloom, const GFXHdrSettings& properties, bool reset)
    : active(hdr && properties.enabled), minExposure(properties.values[0]), middleGray(properties.values[1]),
      brightCorrection(properties.values[2]), bloomScale(bloom ? properties.values[3] : 0.0f),
      brightPassThreshold(properties.values[4]), module_(module) {
    if (!hdr) {
        module_.ReleaseTargets();
        return;
    }
    module_.CreateTargets();
    // Both targets are filled because the swap in Process decides which of them is read as the
    // previous value.
    if (reset) {
        RasterColorFill(module_.Target(HDRLumAcum0), AdaptationRestart);
        RasterColorFill(module_.Target(HDRLumAcum1), AdaptationRestart);
    }
}

void GFXHDRFrame::Process(float dt) {
    if (!module_.Created()) return;
    const D3DPRESENT_PARAMETERS& backBuffer = Raster().presentParameters;
    // A missing texture counts as 1 x 1 so the offset builders never divide by zero; RunPass then
    // drops the pass itself.
    const auto size = [this](GFXHDRTarget target) {
        GTexture* texture = module_.Target(target);
        return std::pair{texture ? texture->GetWidth() : 1u, texture ? texture->GetHeight() : 1u};
    };
    const auto target = [this](GFXHDRTarget target) { return module_.Target(target); };
    const auto shader = [this](GFXHDRShader shader) { return module_.Shader(shader); };
    SetQuadStates(module_);

    RunPass(target(HDRDownScale4x4), shader(HDRShaderDownscale4x4), {{target(HDRScene)}},
            GFXDownscaleOffsets(backBuffer.BackBufferWidth, backBuffer.BackBufferHeight), false);
    if (active) {
        RunPass(target(HDRLumSample0), shader(HDRShaderExposureInitial), {{target(HDRDownScale4x4), true}},
                GFXExposureInitialOffsets(), false);
        // Adding 1 relies on the enum order: sample 0 (64 x 64) goes to sample 1 (16 x 16), then
        // sample 1 to sample 2 (4 x 4).
        for (GFXHDRTarget from : {HDRLumSample0, HDRLumSample1}) {
            const auto [w, h] = size(from);
            RunPass(target(static_cast<GFXHDRTarget>(from + 1)), shader(HDRShaderDownscale4x4),
                    {{target(from)}}, GFXDownscaleOffsets(w, h), false);
        }
        RunPass(target(HDRLumSample3), shader(HDRShaderExposureFinal), {{target(HDRLumSample2)}},
                GFXExposureFinalOffsets(), false);
        // Last frame's result moves to HDRLumAcum0 and is read there, while the older one is
        // overwritten. Without the swap the blend would work from a value two frames old.
        module_.SwapAdaptation();
        RunPass(target(HDRLumAcum1), shader(HDRShaderBlendExposure),
                {{target(HDRLumSample3)}, {target(HDRLumAcum0)}},
                std::array<GFXVector4, 1>{GFXVector4{dt, minExposure, 100.0f, 0.0f}}, false);
    }
    if (bloomScale > 0.0f) {
        const std::array<GFXVector4, 1> brightPass{GFXVector4{middleGray, brightPassThreshold, 1.0f, 0.0f}};
        GTexture* highPass = target(HDRHighPass);
        // Done by hand instead of through RunPass because the number of sources varies and the
        // quad is inset.
        if (highPass && highPass->base && target(HDRDownScale4x4)) {
            const float w = static_cast<float>(highPass->GetWidth()),
                        h = static_cast<float>(highPass->GetHeight());
            RasterSetRenderTarget(highPass);
            RasterSetPixelShader(shader(active ? HDRShaderHighPass : HDRShaderHighPassNoTone));
            if (active)
                BindSources({{target(HDRDownScale4x4)}, {target(HDRLumAcum1)}}, PassStages);
            else
                BindSources({{target(HDRDownScale4x4)}}, PassStages);
            RasterSetPixelShaderConstantF(0, brightPass[0].data(), 1);
            RasterSetScissorRect(static_cast<LONG>(w) - 1, static_cast<LONG>(h) - 1);
            // Leaves the outermost pixels at the black they were filled with. On a 342-pixel-wide
            // target the quad spans 1 to 341, so its 340 pixels match the downscaled scene one to
            // one.
            DrawHDRQuad(1.0f, 1.0f, w - 1.0f, h - 1.0f);
        }
        // Each target feeds the next in enum order, ending in HDRBloomStep0; the size drops from a
        // quarter to an eighth between HDRStarPass and HDRBloomSource.
        for (GFXHDRTarget from : {HDRHighPass, HDRStarPass, HDRBloomSource}) {
            const auto [w, h] = size(from);
            RunPass(target(static_cast<GFXHDRTarget>(from + 1)), shader(HDRShaderGauss13), {{target(from)}},
                    GFXGauss13Constants(w, h), true);
        }
        // 1/sqrt(2), which gives the diagonals unit length. The two passes run at right angles,
        // and a Gaussian split that way amounts to a full two-dimensional blur.
        constexpr float s = 0.70710678f;
        const auto [w0, h0] = size(HDRBloomStep0);
        RunPass(target(HDRBloomStep1), shader(HDRShaderGauss15), {{target(HDRBloomStep0)}},
                GFXGauss15Constants(w0, h0, s, s), true);
        const auto [w1, h1] = size(HDRBloomStep1);
        RunPass(target(HDRBloomStep2), shader(HDRShaderGauss15), {{target(HDRBloomStep1)}},
                GFXGauss15Constants(w1, h1, -s, s), true);
    }
    RasterDisableScissor();
    // The passes bind at most two sources and mostly leave point filtering behind, so samplers 0
    // and 1 go back to linear for later draws.
    SetFilter(0, true);
    SetFilter(1, true);
}

void GFXHDRFrame::Combine(uint32_t width, uint32_t height, int32_t debugCounter) {
    if (!module_.Created()) return;
    SetQuadStates(module_);
    RasterSetPixelShader(module_.Shader(active ? HDRShaderCombine : HDRShaderCombineNoTone));
    const std::array<GFXVector4, 1> constants{GFXVector4{middleGray, bloomScale, brightCorrection, 0.0f}};
    RasterSetPixelShaderConstantF(0, constants[0].data(), 1);
    RasterSetSamplerAddress(1, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    RasterSetSamplerAddress(2, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    // The smaller bloom texture is filtered linearly as it is stretched over the screen. Asking
    // for four stages also unbinds stage 3.
    BindSources({{module_.Target(HDRScene)},
                 {module_.Target(HDRBloomStep2), true},
                 {active ? module_.Target(HDRLumAcum1) : nullptr}},
                4);
    DrawHDRQuad(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));

    // The debug display: entry i - 1 of the targets after the scene target.
    constexpr int32_t listLength = HDRTargetCount - 1;
    // The remainder of a negative number is negative in C++, hence the second step. With 13
    // entries the cycle is 14 long: 14 gives 0 and shows nothing, 15 gives 1, and -1 gives 13, the
    // last bloom target.
    const int32_t shown = ((debugCounter % (listLength + 1)) + listLength + 1) % (listLength + 1);
    if (shown != 0) {
        const auto entry = static_cast<GFXHDRTarget>(shown);
        GTexture* texture = module_.Target(entry);
        if (texture && texture->GetWidth()) {
            const bool dark = entry >= HDRLumSample0 && entry <= HDRLumSample2;
            const float c = dark ? -1.0f : 1.0f;
            int32_t w = static_cast<int32_t>(texture->GetWidth()),
                    h = static_cast<int32_t>(texture->GetHeight());
            // Small targets are enlarged to 64 pixels wide with their proportions kept, so 1 x 1
            // becomes 64 x 64. The height must be computed before w is overwritten.
            if (w < 64) {
                h = h * 64 / w;
                w = 64;
            }
            RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelSimpleTexture]);
            // Direct3D writes depth only while the depth test is enabled, so it is turned on with
            // a comparison that passes every pixel.
            RasterSetRenderState(D3DRS_ZENABLE, TRUE);
            RasterSetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
            RasterSetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            const float top = static_cast<float>(height / 2);
            // The clip conversion takes off the half pixel itself.
            const RasterClipPoint a = RasterPixelToClip(0.0f, top);
            const RasterClipPoint b = RasterPixelToClip(static_cast<float>(w), top + static_cast<float>(h));
            const RasterPoint2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
            RasterDrawTexturedQuad(texture, corners, 0.0f, RasterColor{c, c, c, c});
        }
    }
    // Sampler 1 was already bound with linear filtering above, so only 0 and 2 need restoring.
    SetFilter(0, true);
    SetFilter(2, true);
}
