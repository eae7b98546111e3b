// The HDR chain's pixel shaders, in a simple form: the scaled-down and blurred targets take the
// scene's colour, the bright pass keeps what lies above its threshold, and the combine adds the
// bloom to the scene. Exposure adaptation is not modelled: the combine shows the scene unscaled.
#include "d3d9/d3d9_hdr_shaders.h"

#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_sampler.h"

#include <cmath>

namespace {

// Each written once for one pixel (Vec = D3D9Vec4) and four (D3D9Vec4Lanes).
template <class Vec> Vec Stage(const D3D9PixelContext& context, size_t stage, const Vec& uv) {
    const D3D9Sampler* s = context.samplers[stage];
    return s && s->HasTexture() ? s->Sample(uv.x, uv.y) : D3D9PixelTypes<Vec>::Spread(D3D9Vec4{0, 0, 0, 0});
}

template <class Vec> Vec Copy(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    return Stage(context, 0, v[1]);
}

// The luminance passes keep one grey value.
template <class Vec>
Vec Luminance(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    using T = D3D9PixelTypes<Vec>;
    const Vec c = Stage(context, 0, v[1]);
    const auto l = c.x * T::Spread(0.27f) + c.y * T::Spread(0.67f) + c.z * T::Spread(0.06f);
    return {l, l, l, T::Spread(1.0f)};
}

// c0.x: the threshold.
template <class Vec> Vec HighPass(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    using T = D3D9PixelTypes<Vec>;
    const Vec c = Stage(context, 0, v[1]);
    const auto t = T::Spread(context.constants[0].x);
    return {AtLeastZero(c.x - t), AtLeastZero(c.y - t), AtLeastZero(c.z - t), T::Spread(1.0f)};
}

// Stage 0 the scene, stage 1 the bloom, c0.y the bloom's scale.
template <class Vec> Vec Combine(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    using T = D3D9PixelTypes<Vec>;
    const Vec scene = Stage(context, 0, v[1]), bloom = Stage(context, 1, v[1]);
    const auto scale = T::Spread(context.constants[0].y);
    return {scene.x + bloom.x * scale, scene.y + bloom.y * scale, scene.z + bloom.z * scale, T::Spread(1.0f)};
}

const D3D9PixelShaderEntry PixelShaders[] = {
    {"hdr_downscale4x4", QM_PIXEL_FORMS(Copy)},
    {"hdr_exposure_initial", QM_PIXEL_FORMS(Luminance)},
    {"hdr_exposure_final", QM_PIXEL_FORMS(Luminance)},
    {"hdr_blend_exposure", QM_PIXEL_FORMS(Copy)},
    {"hdr_high_pass", QM_PIXEL_FORMS(HighPass)},
    {"hdr_gauss13_pass", QM_PIXEL_FORMS(Copy)},
    {"hdr_gauss15_pass", QM_PIXEL_FORMS(Copy)},
    {"hdr_combine_pass", QM_PIXEL_FORMS(Combine)},
    {"hdr_high_pass_notone", QM_PIXEL_FORMS(HighPass)},
    {"hdr_combine_pass_notone", QM_PIXEL_FORMS(Combine)},
};

} // namespace

std::span<const D3D9PixelShaderEntry> D3D9HdrPixelShaders() { return PixelShaders; }
