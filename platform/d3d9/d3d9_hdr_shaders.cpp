// The HDR chain's pixel shaders, in a simple form: the scaled-down and blurred targets take the
// scene's colour, the bright pass keeps what lies above its threshold, and the combine adds the
// bloom to the scene. Exposure adaptation is not modelled: the combine shows the scene unscaled.
#include "d3d9/d3d9_hdr_shaders.h"

#include "d3d9/d3d9_sampler.h"

#include <cmath>

namespace {

using Varyings = std::array<D3D9Vec4, D3D9VaryingCount>;

D3D9Vec4 Stage(const D3D9PixelContext& context, size_t stage, const D3D9Vec4& uv) {
    const D3D9Sampler* s = context.samplers[stage];
    return s && s->HasTexture() ? s->Sample(uv.x, uv.y) : D3D9Vec4{0, 0, 0, 0};
}

D3D9Vec4 Copy(const D3D9PixelContext& context, const Varyings& v) { return Stage(context, 0, v[1]); }

// The luminance passes keep one grey value.
D3D9Vec4 Luminance(const D3D9PixelContext& context, const Varyings& v) {
    const D3D9Vec4 c = Stage(context, 0, v[1]);
    const float l = c.x * 0.27f + c.y * 0.67f + c.z * 0.06f;
    return {l, l, l, 1};
}

// c0.x: the threshold.
D3D9Vec4 HighPass(const D3D9PixelContext& context, const Varyings& v) {
    const D3D9Vec4 c = Stage(context, 0, v[1]);
    const float t = context.constants[0].x;
    return {std::fmax(c.x - t, 0.0f), std::fmax(c.y - t, 0.0f), std::fmax(c.z - t, 0.0f), 1};
}

// Stage 0 the scene, stage 1 the bloom, c0.y the bloom's scale.
D3D9Vec4 Combine(const D3D9PixelContext& context, const Varyings& v) {
    const D3D9Vec4 scene = Stage(context, 0, v[1]), bloom = Stage(context, 1, v[1]);
    const float scale = context.constants[0].y;
    return {scene.x + bloom.x * scale, scene.y + bloom.y * scale, scene.z + bloom.z * scale, 1};
}

const D3D9PixelShaderEntry PixelShaders[] = {
    {"hdr_downscale4x4", &Copy},        {"hdr_exposure_initial", &Luminance}, {"hdr_exposure_final", &Luminance},
    {"hdr_blend_exposure", &Copy},      {"hdr_high_pass", &HighPass},         {"hdr_gauss13_pass", &Copy},
    {"hdr_gauss15_pass", &Copy},        {"hdr_combine_pass", &Combine},       {"hdr_high_pass_notone", &HighPass},
    {"hdr_combine_pass_notone", &Combine},
};

} // namespace

std::span<const D3D9PixelShaderEntry> D3D9HdrPixelShaders() { return PixelShaders; }
