// The sun's light space for the shadow map.
#include "render/gfx_shadow_projector.h"

#include <cmath>

namespace {

constexpr float DegreesToRadians = 0.017453292f;
constexpr float HalfPi = 1.5707964f;
// The cotangent of 20 degrees, so the softened elevation joins the plain one there.
constexpr float Cot20 = 2.747477f;

// The sun's elevation in radians: the pitch itself from 20 to 160 degrees, softened outside.
float Elevation(float pitch) {
    if (std::isnan(pitch)) pitch = 90.0f;
    pitch = std::fmin(std::fmax(pitch, 0.0f), 180.0f);
    if (pitch < 20.0f) {
        const float s = pitch / 20.0f;
        return HalfPi - std::atan((1.0f - s) * 3.5f + s * Cot20);
    }
    if (pitch > 160.0f) {
        const float s = (pitch - 160.0f) / 20.0f;
        return HalfPi - std::atan(-(s * 3.5f + (1.0f - s) * Cot20));
    }
    return pitch * DegreesToRadians;
}

GFXVec3 Normalised(const GFXVec3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f)) return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

} // namespace

void GFXShadowProjector::SetSun(float sunAngle, float sunPitch, float newStrength, float newDistanceLimit) {
    const float theta = Elevation(sunPitch);
    const float phi = sunAngle * DegreesToRadians;
    const GFXVec3 toSun =
        Normalised({std::cos(phi) * std::cos(theta), std::sin(phi) * std::cos(theta), std::sin(theta)});
    lightAxis = {-toSun[0], -toSun[1], -toSun[2]};
    const float tilt = theta - HalfPi;
    upAxis = {std::cos(tilt) * std::cos(phi), std::cos(tilt) * std::sin(phi), std::sin(tilt)};
    sideAxis = Normalised({upAxis[1] * lightAxis[2] - upAxis[2] * lightAxis[1],
                           upAxis[2] * lightAxis[0] - upAxis[0] * lightAxis[2],
                           upAxis[0] * lightAxis[1] - upAxis[1] * lightAxis[0]});
    strength = newStrength;
    distanceLimit = newDistanceLimit;
}
