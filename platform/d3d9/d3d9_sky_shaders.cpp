// The sky's shaders: the dome coloured by time of day with the sun's glow, the star points and the
// cloud plane.
#include "d3d9/d3d9_sky_shaders.h"

#include "d3d9/d3d9_sampler.h"

#include <cmath>

namespace {

using Varyings = std::array<D3D9Vec4, D3D9VaryingCount>;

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

// c0 the direction toward the sun, c1 its colour and the glow's sharpness.
D3D9Vec4 DomePixel(const D3D9PixelContext& context, const Varyings& v) {
    const D3D9Sampler* s = context.samplers[0];
    D3D9Vec4 sky = s && s->HasTexture() ? s->Sample(v[1].x, v[1].y) : D3D9Vec4{0.4f, 0.6f, 0.9f, 1};
    const D3D9Vec4 sun = context.constants[0], glow = context.constants[1];
    const float length = std::sqrt(Dot3(v[2], v[2]));
    if (length > 0) {
        const float facing = std::fmax(Dot3(v[2], sun) / length, 0.0f);
        const float amount = std::pow(facing, std::fmax(glow.w, 1.0f));
        sky = sky + D3D9Vec4{glow.x, glow.y, glow.z, 0} * amount;
    }
    sky.w = 1;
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

const D3D9PixelShaderEntry PixelShaders[] = {{"sky_color", &DomePixel}};

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9SkyVertexShaders() { return VertexShaders; }
std::span<const D3D9PixelShaderEntry> D3D9SkyPixelShaders() { return PixelShaders; }
