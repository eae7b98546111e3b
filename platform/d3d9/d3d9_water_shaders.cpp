// The water's shaders.
//
// "water_crossproduct" draws the tiling normal map: a strip over the whole target from four corners in
// clip space (two floats each). The wave texture on stage 0 gives two wave fronts, its red and green
// channels as fractions of a wave; the height at a point is sin(c1.x x red + c2.x) + sin(c1.x x green -
// c2.y), so the phase in c2 moves the fronts in opposite directions. The waves stand c0.x times that
// height over a tile one unit wide; the normal is the cross product of the two tangents toward the next
// texel right and below, stored signed (the target holds floats).
//
// "water_toscene" draws the surface of the terrain blocks that hold water: the vertex's water value is
// the surface's height (where no water shows it lies under the ground and the depth test hides it).
// Registers: c0 .. c3 the view-projection, c4 the eye, c5.x how far the normal shifts the images (in
// screen fractions), c6.x the normal map's repeats per world unit. The vertex's colour is the water's;
// the water grows opaque with depth, reaching its colour at the depth 1 / DEPTH0.x. The pixel shader
// looks the below-water image (stage 1) and the reflection image (stage 2) up where the pixel lies on the
// screen, shifted by the normal map (stage 0), and mixes them by how flat the eye looks at the surface.
#include "d3d9/d3d9_water_shaders.h"

#include "d3d9/d3d9_sampler.h"

#include <cmath>

namespace {

using Varyings = std::array<D3D9Vec4, D3D9VaryingCount>;

D3D9Vec4 Sample(const D3D9PixelContext& context, size_t stage, float u, float v, const D3D9Vec4& missing) {
    const D3D9Sampler* s = context.samplers[stage];
    return s && s->HasTexture() ? s->Sample(u, v) : missing;
}

float Clamp01(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

D3D9Vec4 Normalised(const D3D9Vec4& v, const D3D9Vec4& fallback) {
    const float length = std::sqrt(Dot3(v, v));
    if (!(length > 0) || !std::isfinite(length)) return fallback;
    return {v.x / length, v.y / length, v.z / length, 0};
}

constexpr D3D9Vec4 Up{0, 0, 1, 0};

void NormalMapVertex(const D3D9VertexInput& in, const D3D9Registers&, D3D9VertexOutput& out) {
    const D3D9Vec4 p = in[D3D9Input::Position];
    out.position = {p.x, p.y, 0, 1};
    out.varyings[0] = {1, 1, 1, 1};
    out.varyings[1] = {0.5f + 0.5f * p.x, 0.5f - 0.5f * p.y, 0, 0};
}

float WaveHeight(const D3D9PixelContext& context, float u, float v) {
    const D3D9Registers& c = context.constants;
    const D3D9Vec4 fronts = Sample(context, 0, u, v, {});
    return std::sin(c[1].x * fronts.x + c[2].x) + std::sin(c[1].x * fronts.y - c[2].y);
}

// One texel of the 256 x 256 map apart.
constexpr float NormalMapTexel = 1.0f / 256.0f;

D3D9Vec4 NormalMapPixel(const D3D9PixelContext& context, const Varyings& v) {
    const float u = v[1].x, w = v[1].y, rise = context.constants[0].x;
    const float here = WaveHeight(context, u, w);
    const float right = rise * (WaveHeight(context, u + NormalMapTexel, w) - here);
    const float below = rise * (WaveHeight(context, u, w + NormalMapTexel) - here);
    // (texel, 0, right) x (0, texel, below), divided by the texel.
    const D3D9Vec4 n = Normalised({-right, -below, NormalMapTexel, 0}, Up);
    return {n.x, n.y, n.z, 1};
}

void SurfaceVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 p = in[D3D9Input::Position];
    const D3D9Vec4 world{p.x, p.y, p.w, 1};
    out.position = {Dot4(c[0], world), Dot4(c[1], world), Dot4(c[2], world), Dot4(c[3], world)};
    // NaN (no depth value: 0 x infinity) counts as clear water.
    const float opacity = Clamp01((p.w - p.z) * in[D3D9Input::Depth0].x);
    const D3D9Vec4 colour = in[D3D9Input::Color];
    out.varyings[0] = {colour.x, colour.y, colour.z, opacity};
    out.varyings[1] = {world.x * c[6].x, world.y * c[6].x, c[5].x, 0};
    out.varyings[2] = c[4] - world;
    out.varyings[3] = {out.position.x, out.position.y, out.position.w, 0};
}

D3D9Vec4 SurfacePixel(const D3D9PixelContext& context, const Varyings& v) {
    const D3D9Vec4 normal = Normalised(Sample(context, 0, v[1].x, v[1].y, Up), Up);
    const float w = v[3].z != 0 ? v[3].z : 1.0f;
    const float u = 0.5f + 0.5f * v[3].x / w + normal.x * v[1].z;
    const float t = 0.5f - 0.5f * v[3].y / w + normal.y * v[1].z;
    const D3D9Vec4 below = Sample(context, 1, u, t, {0, 0, 0, 1});
    const D3D9Vec4 reflection = Sample(context, 2, u, t, {0, 0, 0, 1});
    const float opacity = Clamp01(v[0].w);
    const D3D9Vec4 water = below * (1 - opacity) + D3D9Vec4{v[0].x, v[0].y, v[0].z, 1} * opacity;
    // Looking straight down shows the water, looking along it the reflection.
    const float facing = Clamp01(Dot3(Normalised(v[2], Up), normal));
    const D3D9Vec4 out = water * facing + reflection * (1 - facing);
    return {out.x, out.y, out.z, 1};
}

const D3D9VertexShaderEntry VertexShaders[] = {
    {"water_crossproduct", &NormalMapVertex, 2},
    {"water_toscene", &SurfaceVertex, 4},
};

const D3D9PixelShaderEntry PixelShaders[] = {
    {"water_crossproduct", &NormalMapPixel},
    {"water_toscene", &SurfacePixel},
};

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9WaterVertexShaders() {
    return VertexShaders;
}
std::span<const D3D9PixelShaderEntry> D3D9WaterPixelShaders() {
    return PixelShaders;
}
