// The sun's light space for the shadow map.
#include "render/gfx_shadow_projector.h"

#include "stx/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Builds the light space used for the sun's shadow map. SetSun turns the sun's angles into three
// perpendicular axes, and Fit measures the camera's view along them and writes the rows that take
// world points to texture and clip coordinates. The visibility test and HeldReach then work on
// that fitted volume. SetSun therefore has to come before Fit, and Fit has to run again after a
// change of sun or camera before boxes are tested.
constexpr float DegreesToRadians = 0.017453292f;
constexpr float HalfPi = 1.5707964f;
// The cotangent of 20 degrees, so the softened elevation joins the plain one there.
constexpr float Cot20 = 2.747477f;

// The sun's elevation in radians: the pitch itself from 20 to 160 degrees, softened outside.
float Elevation(float pitch) {
    // A pitch that is not a number is treated as a sun straight overhead.
    if (std::isnan(pitch)) pitch = 90.0f;
    pitch = std::fmin(std::fmax(pitch, 0.0f), 180.0f);
    if (pitch < 20.0f) {
        // Blends the cotangent of the elevation from 3.5 at pitch 0 to Cot20 at pitch 20. Pitch 10
        // gives s = 0.5 and a cotangent of about 3.12, an elevation of about 17.8 degrees. The
        // elevation never drops below about 15.9 degrees, so a shadow on level ground is at most
        // 3.5 times as long as its caster is high.
        const float s = pitch / 20.0f;
        return HalfPi - std::atan((1.0f - s) * 3.5f + s * Cot20);
    }
    if (pitch > 160.0f) {
        // The mirror image for the far side: the negative cotangent puts the angle past 90
        // degrees, reaching about 164 degrees at pitch 180.
        const float s = (pitch - 160.0f) / 20.0f;
        return HalfPi - std::atan(-(s * 3.5f + (1.0f - s) * Cot20));
    }
    return pitch * DegreesToRadians;
}

GFXVec3 Normalised(const GFXVec3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negation so that a length that is not a number is caught along with 0, and the
    // vector comes back undivided.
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
    // The up axis is the sun's direction turned back by 90 degrees in the same vertical plane, so
    // it is perpendicular to the light and stays defined with the sun overhead. At angle 0 and
    // pitch 90 the light axis is (0, 0, -1), up is (1, 0, 0) and side is (0, 1, 0).
    const float tilt = theta - HalfPi;
    upAxis = {std::cos(tilt) * std::cos(phi), std::cos(tilt) * std::sin(phi), std::sin(tilt)};
    sideAxis = Normalised({upAxis[1] * lightAxis[2] - upAxis[2] * lightAxis[1],
                           upAxis[2] * lightAxis[0] - upAxis[0] * lightAxis[2],
                           upAxis[0] * lightAxis[1] - upAxis[1] * lightAxis[0]});
    strength = newStrength;
    distanceLimit = newDistanceLimit;
}

namespace {

float Dot3(const GFXVec3& a, const GFXVec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

GFXVec3 FromCamera(const GCamera::vec3& v) {
    return {v.x, v.y, v.z};
}

// The point moved along the line from the eye through it onto the height range.
GFXVec3 ClampAlongRay(const GFXVec3& eye, const GFXVec3& q, float low, float high) {
    const float target = q[2] < low ? low : q[2] > high ? high : q[2];
    const float rise = q[2] - eye[2];
    // A point already in range stays put, and so does one level with the eye, where the division
    // below would be by 0.
    if (target == q[2] || rise == 0.0f) return q;
    // With the eye at height 100, a point at -50 and low at 0, s is -100 / -150, so the point
    // moves back to two thirds of its distance from the eye.
    const float s = (target - eye[2]) / rise;
    return {eye[0] + (q[0] - eye[0]) * s, eye[1] + (q[1] - eye[1]) * s, target};
}

struct LightBounds {
    // The bounds start inside out, so the first point grown sets both ends.
    GFXVec3 min{FLT_MAX, FLT_MAX, FLT_MAX};
    GFXVec3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void Grow(const GFXShadowProjector& p, const GFXVec3& q) {
        const GFXVec3 uvw{Dot3(q, p.sideAxis), Dot3(q, p.upAxis), Dot3(q, p.lightAxis)};
        for (int k = 0; k < 3; ++k) {
            // fmin and fmax pass over a coordinate that is not a number, so it cannot spoil the
            // bounds.
            min[k] = std::fmin(min[k], uvw[k]);
            max[k] = std::fmax(max[k], uvw[k]);
        }
    }
};

} // namespace

void GFXShadowProjector::Fit(const GCamera& camera, float low, float high) {
    // An inverted range, or a high that is not a number, shrinks to the single height low.
    if (!(high >= low)) high = low;
    const GFXVec3 eye = FromCamera(camera.position);
    const GFXVec3 forward = FromCamera(camera.forward);
    const float nearDistance = camera.nearDistance;
    const float farDistance = std::fmin(camera.farDistance, distanceLimit);
    LightBounds bounds;
    GFXVec3 farCorners[4];
    bool farAtOrAboveLow = false, farAtOrAboveHigh = false;
    for (int i = 0; i < 4; ++i) {
        const GFXVec3 ray = FromCamera(camera.cornerRays[i]);
        const float along = Dot3(ray, forward);
        for (const float distance : {nearDistance, farDistance}) {
            // Corner rays need not have unit length. Dividing by their part along the view
            // direction puts the corner at the wanted depth: 400 deep with a part of 0.8 gives s =
            // 500.
            const float s = distance / along;
            const GFXVec3 q{eye[0] + ray[0] * s, eye[1] + ray[1] * s, eye[2] + ray[2] * s};
            if (distance == farDistance) {
                farCorners[i] = q;
                farAtOrAboveLow = farAtOrAboveLow || q[2] >= low;
                farAtOrAboveHigh = farAtOrAboveHigh || q[2] >= high;
            }
            bounds.Grow(*this, ClampAlongRay(eye, q, low, high));
        }
    }
    // When a far corner lies at or above the range, clamping along its ray can miss the distant
    // ground. From an eye at 100, a corner at 200 with high at 50 gives s = -0.5, a point behind
    // the eye. The far corners are therefore also moved along the camera's up vector, which brings
    // them into the height range near the far plane.
    if (farAtOrAboveLow && farAtOrAboveHigh) {
        const GFXVec3 up = FromCamera(camera.up);
        for (const GFXVec3& q : farCorners) {
            const float target = q[2] < low ? low : q[2] > high ? high : q[2];
            if (target == q[2] || up[2] == 0.0f) {
                bounds.Grow(*this, q);
                continue;
            }
            const float s = (target - q[2]) / up[2];
            bounds.Grow(*this, {q[0] + up[0] * s, q[1] + up[1] * s, target});
        }
    }
    // An extent below 1 or not finite becomes 1, so the divisions below stay finite even for a
    // flat view.
    const auto extent = [](float e) { return std::isfinite(e) && e >= 1.0f ? e : 1.0f; };
    const float eU = extent(bounds.max[0] - bounds.min[0]);
    const float eV = extent(bounds.max[1] - bounds.min[1]);
    // Depth gets 32 units of room at both ends. Bounds from 100 to 500 give wLow = 68 and eW =
    // 464.
    const float wLow = bounds.min[2] - 32.0f;
    const float eW = extent((bounds.max[2] + 32.0f) - wLow);
    // Each row maps the lower bound to 0 and the upper to 1. For u from -200 to 300, eU is 500 and
    // u = 50 lands on 0.1 + 0.4 = 0.5.
    textureRows[0] = {sideAxis[0] / eU, sideAxis[1] / eU, sideAxis[2] / eU, -bounds.min[0] / eU};
    textureRows[1] = {upAxis[0] / eV, upAxis[1] / eV, upAxis[2] / eV, -bounds.min[1] / eV};
    textureRows[2] = {lightAxis[0] / eW, lightAxis[1] / eW, lightAxis[2] / eW, -wLow / eW};
    // Clip x is 2t - 1 and clip y is 1 - 2t, since texture rows run downwards while clip y runs
    // upwards. A t of 0.25 gives x = -0.5 but y = 0.5. Depth keeps its 0 to 1 range.
    for (int k = 0; k < 4; ++k) {
        clipRows[0][k] = textureRows[0][k] * 2.0f;
        clipRows[1][k] = textureRows[1][k] * -2.0f;
        clipRows[2][k] = textureRows[2][k];
    }
    clipRows[0][3] -= 1.0f;
    clipRows[1][3] += 1.0f;
    inverseExtents = {1.0f / eU, 1.0f / eV, 1.0f / eW};
}

bool GFXShadowProjector::IsBoxVisible(const GFXVec3& boxMin, const GFXVec3& boxMax, const GFXVec3& centre,
                                      float radius) const {
    // The sphere is a quick first rejection, so it must enclose the box, or a visible box could be
    // turned away.
    if (!IsSphereVisible(centre, radius)) return false;
    GFXVec3 corners[8];
    // The bits of c choose minimum or maximum for x, y and z: c = 5 takes the maximum x, minimum y
    // and maximum z.
    for (int c = 0; c < 8; ++c)
        corners[c] = {c & 1 ? boxMax[0] : boxMin[0], c & 2 ? boxMax[1] : boxMin[1],
                      c & 4 ? boxMax[2] : boxMin[2]};
    return AreCornersInside(8, corners);
}

// Returns the largest sum of absolute coordinates over the box's corners when the whole box lies
// inside the fitted volume, and -1 otherwise. A box at the origin can give 0, so callers have to
// test for a negative result.
float GFXShadowProjector::HeldReach(const GFXBox& box) const {
    const auto corner = [&](int c) -> GFXVec3 {
        return {c & 1 ? box.max[0] : box.min[0], c & 2 ? box.max[1] : box.min[1], c & 4 ? box.max[2] : box.min[2]};
    };
    float reach = 0.0f;
    for (int c = 0; c < 8; ++c) {
        const GFXVec3 p = corner(c);
        reach = std::max(reach, std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
    }
    // An empty or unbounded box, or extents that would make a sphere's reach not a number, hold nothing.
    if (!(reach <= FLT_MAX)) return -1.0f;
    for (const float inverse : inverseExtents)
        if (!(inverse >= 0.0f && inverse <= FLT_MAX)) return -1.0f;
    for (int k = 0; k < 3; ++k) {
        const Row& row = textureRows[k];
        const float largest = std::max({std::fabs(row[0]), std::fabs(row[1]), std::fabs(row[2])});
        // The room grows with the size of the terms summed for a coordinate, as their rounding
        // error does.
        const float room = 2.0f * GFXRoundingRoom * (largest * reach + std::fabs(row[3]));
        for (int c = 0; c < 8; ++c) {
            const float t = TextureValue(k, corner(c));
            // The mapping is linear, so eight corners inside on all three axes put the whole box
            // inside. The negated test also turns away a coordinate that is not a number.
            if (!(room <= t && t <= 1.0f - room)) return -1.0f;
        }
    }
    return reach;
}
