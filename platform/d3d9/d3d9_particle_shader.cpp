// "raster_robustparticle": every particle of an emitter from its vertex's random numbers, the
// emitter's eighteen registers and the time, with nothing simulated between frames.
//
// A particle's age is the fraction of its life passed: frac(T + its first random number). It leaves
// a point of the emitter's ball (or cube) scaled by the emitter's size, in a direction inside the
// emitter's cone, at the emitter's speed, falls with gravity and shrinks toward the emitter with the
// collapse rate; size and opacity follow their three-part curves of age; the colour runs from the
// first to the second colour; the wave dims it with the frequency. The quad faces the camera.
#include "d3d9/d3d9_particle_shader.h"

#include <cmath>

namespace {

constexpr float Pi = 3.14159265358979f;

float Fraction(float v) { return v - std::floor(v); }

// Rises from the initial value with the rise slope until endRise, holds, then falls with the
// fall slope from beginFall.
float Curve(float age, float initial, float riseSlope, float endRise, float fallSlope, float beginFall) {
    const float risen = initial + riseSlope * std::fmin(age, endRise);
    return age <= beginFall ? risen : risen + fallSlope * (age - beginFall);
}

void ParticleVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 ball = in[D3D9Input::Position], cube = in[D3D9Input::Position1];
    const D3D9Vec4 angle = in[D3D9Input::Normal], corner = in[D3D9Input::Position2];
    const float random0 = in[D3D9Input::Depth0].x, random1 = in[D3D9Input::Depth1].x;
    const D3D9Vec4 c7 = c[7], c8 = c[8], c9 = c[9], c10 = c[10], c11 = c[11], c12 = c[12], c13 = c[13];

    const float age = Fraction(c7.w + random0);
    const D3D9Vec4 start = (c12.z != 0 ? cube : ball) * D3D9Vec4{c9.x, c9.y, c9.z, 0};
    const float cone = (c8.x + c8.y * random1) * (Pi / 180.0f);
    const D3D9Vec4 direction{std::sin(cone) * angle.x, std::sin(cone) * angle.y, std::cos(cone), 0};
    D3D9Vec4 local = start * (1.0f - c8.z * age) + direction * (c9.w * age);
    local.z += c8.w * age * age;
    local.w = 1;
    const D3D9Vec4 world{Dot4(c[4], local), Dot4(c[5], local), Dot4(c[6], local), 1};

    const float size = std::fmax(Curve(age, c10.z, c10.x, c11.z, c11.x, c12.x), 0.0f);
    const float opacity = Curve(age, c10.w, c10.y, c11.w, c11.y, c12.y);
    const float wave = c7.y + c7.z * c7.x * (0.5f + 0.5f * std::sin(2 * Pi * (c7.w * c7.x + random1)));
    // The quad turns with the phase, and by the particle's own angle when it rotates randomly.
    const float turn = c13.w + (c13.z != 0 ? std::atan2(angle.y, angle.x) : 0.0f);
    const float cx = corner.x * std::cos(turn) - corner.y * std::sin(turn);
    const float cy = corner.x * std::sin(turn) + corner.y * std::cos(turn);
    // c16 and c17 are the camera's right and up, a quarter long; the quad's half size is the size.
    const D3D9Vec4 offset = (c[16] * cx + c[17] * cy) * (4.0f * size);
    const D3D9Vec4 placed{world.x + offset.x, world.y + offset.y, world.z + offset.z, 1};
    out.position = {Dot4(c[0], placed), Dot4(c[1], placed), Dot4(c[2], placed), Dot4(c[3], placed)};
    const D3D9Vec4 colour = c[14] + c[15] * age;
    out.varyings[0] = {colour.x, colour.y, colour.z, std::fmin(std::fmax(opacity * wave, 0.0f), 1.0f)};
    out.varyings[1] = {(corner.x + 1) * 0.5f, (1 - corner.y) * 0.5f, 0, 0};
}

const D3D9VertexShaderEntry ParticleShaders[] = {{"raster_robustparticle", &ParticleVertex, 2}};

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9ParticleVertexShaders() { return ParticleShaders; }
