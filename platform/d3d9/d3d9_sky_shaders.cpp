// The sky's shaders: the dome coloured by time of day with the sun's glow, the star points and the
// cloud plane.
#include "d3d9/d3d9_sky_shaders.h"

#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_sampler.h"

#include <cmath>

namespace {

// Just inside the far plane, as a fraction of w.
constexpr float FarDepth = 0.99999f;

// The sky lies behind everything: the projected vertex keeps its place on the screen but goes onto the
// far plane, so the far plane fitted to the visible ground never clips the dome (thousands of units
// away) and whatever is drawn over it later covers it.
D3D9Vec4 Transform(const D3D9Registers& c, size_t first, D3D9Vec4 p) {
    p.w = 1;
    const float w = Dot4(c[first + 3], p);
    return {Dot4(c[first], p), Dot4(c[first + 1], p), w * FarDepth, w};
}

// Dome: c0.x the time of day as a fraction of the day (the colour texture's u), c1 .. c4 the
// projection. The texture's v runs from the zenith (0) to the horizon (1); the unit direction of the
// vertex goes to the pixel shader for the sun's glow.
void DomeVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 p = in[D3D9Input::Position];
    out.position = Transform(c, 1, p);
    const float length = std::sqrt(Dot3(p, p));
    const float up = length > 0 ? p.z / length : 0.0f;
    out.varyings[0] = {1, 1, 1, 1};
    out.varyings[1] = {c[0].x - std::floor(c[0].x), 1.0f - std::fmax(up, 0.0f), 0, 0};
    out.varyings[2] = length > 0 ? p * (1.0f / length) : D3D9Vec4{};
}

// The sun's glow: facing^sharpness, the sharpness at least 1 (the one-pixel form).
float Glow(float facing, float sharpness) { return std::pow(facing, sharpness); }

// The same for four pixels, with pow only where it can give more than zero: for 0 < f <= 1,
// ln f <= f - 1, so sharpness * (1 - f) >= 150 puts f^sharpness below 2^-216, far under the
// smallest float, and pow gives +0 there as it does for f = +0 (facing is never -0: fmax gives
// +0). Most of the dome faces well away from a sharp sun, so few lanes reach pow.
bool GlowShows(float facing, float sharpness) { return facing != 0.0f && !(sharpness * (1.0f - facing) >= 150.0f); }

D3D9PixelFloats Glow(D3D9PixelFloats facing, float sharpness) {
#if defined(__SSE2__)
    const __m128 dark = _mm_or_ps(_mm_cmpeq_ps(facing.v, _mm_setzero_ps()),
                                  _mm_cmpge_ps(_mm_mul_ps(_mm_set1_ps(sharpness), _mm_sub_ps(_mm_set1_ps(1.0f), facing.v)),
                                               _mm_set1_ps(150.0f)));
    if (_mm_movemask_ps(dark) == 0xF) return {_mm_setzero_ps()};
#endif
    float f[4], amount[4];
    facing.Store(f);
    for (int i = 0; i < 4; ++i)
        amount[i] = GlowShows(f[i], sharpness) ? std::pow(f[i], sharpness) : 0.0f;
    return D3D9PixelFloats::Of(amount);
}

// c0 the direction toward the sun, c1 its colour and the glow's sharpness; for one pixel
// (Vec = D3D9Vec4) or four (D3D9Vec4Lanes).
template <class Vec>
Vec DomePixel(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    using Types = D3D9PixelTypes<Vec>;
    const D3D9Sampler* s = context.samplers[0];
    Vec sky = s && s->HasTexture() ? s->Sample(v[1].x, v[1].y) : Types::Spread(D3D9Vec4{0.4f, 0.6f, 0.9f, 1});
    const D3D9Vec4 sun = context.constants[0], glow = context.constants[1];
    // A direction of no length gets no glow (its square is not above zero either).
    const auto square = Dot3(v[2], v[2]);
    if (AnyPositive(square)) {
        // Facing away from the sun (or NaN), the facing is zero and so is the glow: the sky is then
        // the same whether zero or its sign is added, as its channels are never -0.
        const auto toward = Dot3(v[2], Types::Spread(sun));
        auto amount = Types::Spread(0.0f);
        if (AnyPositive(toward)) amount = Glow(AtLeastZero(toward / SquareRoot(square)), std::fmax(glow.w, 1.0f));
        sky = WherePositive(square, sky + Types::Spread(D3D9Vec4{glow.x, glow.y, glow.z, 0}) * amount, sky);
    }
    sky.w = Types::Spread(1.0f);
    return sky;
}

// Stars: c1 the colour and strength, c2 .. c5 the projection; the vertex's colour float its brightness.
void StarVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    out.position = Transform(c, 2, in[D3D9Input::Position]);
    const D3D9Vec4 colour = c[1];
    out.varyings[0] = {colour.x, colour.y, colour.z, colour.w * in[D3D9Input::Color].x};
}

// Clouds: c0.x the opacity, c1 the scroll (u, v) and stretch, c2 .. c5 the projection.
void CloudVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    out.position = Transform(c, 2, in[D3D9Input::Position]);
    const D3D9Vec4 uv = in[D3D9Input::TexCoord0], scroll = c[1];
    const float stretch = scroll.z != 0 ? scroll.z : 1.0f;
    out.varyings[0] = {1, 1, 1, c[0].x};
    out.varyings[1] = {uv.x * stretch + scroll.x, uv.y * stretch + scroll.y, 0, 0};
}

const D3D9VertexShaderEntry VertexShaders[] = {
    {"sky_color", &DomeVertex, 3},
    {"sky_stars", &StarVertex, 1},
    {"sky_cloud", &CloudVertex, 2},
};

const D3D9PixelShaderEntry PixelShaders[] = {
    {"sky_color", QM_PIXEL_FORMS(DomePixel), D3D9Reads(1, D3D9XY) | D3D9Reads(2, D3D9XYZ)},
};

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9SkyVertexShaders() { return VertexShaders; }
std::span<const D3D9PixelShaderEntry> D3D9SkyPixelShaders() { return PixelShaders; }
