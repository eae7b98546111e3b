// The scene's camera built each frame from the view camera, the cinematic track or fly mode, the view
// target's projection onto the coarse level surface, and the audio listener that follows the camera.
#include "audio/audio_device.h"
#include "render/gfx_scene.h"

#include <cmath>

namespace {

using Vec3 = GFXCameraVec3;

constexpr float DegreesToRadians = 0.0174533f;
constexpr float CameraNearPlane = 8.0f;
// UpdateCamera puts the listener this far from the view target towards the eye, so zooming out
// does not carry it away from the ground; InterpolateCamera puts it at the eye itself.
constexpr float ListenerBehindTarget = 64.0f;

bool Differs(const Vec3& a, const Vec3& b) {
    // A NaN compares unequal, so it counts as a difference.
    return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z);
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The low bound is tested first, so bounds whose minimum lies above their maximum give the minimum.
float ClampLowFirst(float value, float low, float high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// The orientation is read from the camera as it stands, so both callers run this after
// camera.Update.
void MoveListener(const Vec3& position, const GCamera& camera) {
    if (!audio_state.exists()) return;
    AudioSetListenerPosition(position.x, position.y, position.z);
    AudioSetListenerOrientation(camera.forward.x, camera.forward.y, camera.forward.z, camera.up.x,
                                camera.up.y, camera.up.z);
}

// (3, 4) becomes (0.6, 0.8). A zero or NaN length returns the input as it is, which avoids
// dividing by zero.
GFXCameraVec2 GroundDirection(float x, float y) {
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0.0f)) return {x, y};
    return {x / length, y / length};
}

// Where the line through target along direction meets the triangle's plane, or false when it runs
// parallel to it.
bool MeetPlane(const Vec3& target, const Vec3& direction, const Vec3& a, const Vec3& b, const Vec3& c,
               Vec3& hit) {
    // Solves dot(target - direction * s, n) = dot(a, n) for s. The sign of n cancels out, so the
    // triangle's winding does not matter, and s may have either sign, so planes on both sides of
    // the target are met. Target (0, 0, 10) with direction (0, 0, -1) and the plane z = 0 gives s
    // = -10 and the hit (0, 0, 0).
    const Vec3 n = stx::math::normalize(stx::math::cross(b - a, c - a));
    const float along = stx::math::dot(direction, n);
    if (along == 0.0f) return false;
    const float s = (stx::math::dot(target, n) - stx::math::dot(n, a)) / along;
    hit = target - direction * s;
    return true;
}

} // namespace

Vec3 GFXScene::ProjectViewTarget(const Vec3& target, const Vec3& direction) const {
    // Marks that nothing was hit. An accepted hit lies inside a section, where x and y are at
    // least 0, so it cannot equal this value.
    const Vec3 none{-1.0f, -1.0f, -1.0f};
    float best = 1.0e9f;
    Vec3 hit = none;
    const uint32_t stride = sectionsAcross + 1;
    auto level = [&](uint32_t i, uint32_t j) { return sectionCornerGrid[j * stride + i]; };
    for (uint32_t j = 0; j < sectionsDown; ++j)
        for (uint32_t i = 0; i < sectionsAcross; ++i) {
            const float x0 = GFXSectionSize * i, x1 = GFXSectionSize * (i + 1);
            const float y0 = GFXSectionSize * j, y1 = GFXSectionSize * (j + 1);
            const Vec3 p00{x0, y0, level(i, j)}, p10{x1, y0, level(i + 1, j)};
            const Vec3 p01{x0, y1, level(i, j + 1)}, p11{x1, y1, level(i + 1, j + 1)};
            Vec3 p;
            // The diagonal from p01 to p10 splits the section in two. In the first section a hit
            // at (100, 300) sums to 400 and belongs to this triangle, while (400, 300) sums to 700
            // and belongs to the other.
            if (MeetPlane(target, direction, p00, p01, p10, p) && p.x >= x0 && p.y >= y0 &&
                (p.x - x0) + (p.y - y0) <= GFXSectionSize) {
                // Depth is measured from the world origin, not from the target; the two differ by
                // a constant for one call, so the order of the hits is the same.
                if (const float depth = stx::math::dot(direction, p); depth < best) {
                    best = depth;
                    hit = p;
                }
                continue;
            }
            if (MeetPlane(target, direction, p01, p10, p11, p) && p.x <= x1 && p.y <= y1 &&
                (p.x - x0) + (p.y - y0) >= GFXSectionSize) {
                if (const float depth = stx::math::dot(direction, p); depth < best) {
                    best = depth;
                    hit = p;
                }
            }
        }
    return Differs(hit, none) ? hit : target;
}

void GFXScene::UpdateCamera(uint32_t screenWidth, uint32_t screenHeight) {
    GFXCameraState& state = cameraState;
    const float a = state.angle * DegreesToRadians;
    const float p = state.pitch * DegreesToRadians;
    // Points from the target to the eye. A pitch of 90 gives about (0, 0, 1), so the eye stands
    // hover units straight above the target and looks down.
    const Vec3 d =
        stx::math::normalize(Vec3{std::cos(a) * std::cos(p), std::sin(a) * std::cos(p), std::sin(p)});
    const Vec3 forward = -d;
    // A target that is no number is refused: the view stays where it last stood.
    if (!Finite(state.target)) state.target = Finite(state.lastTarget) ? state.lastTarget : Vec3{};
    if (Differs(state.target, state.lastTarget)) {
        state.target = ProjectViewTarget(state.target, forward);
        state.target.x = ClampLowFirst(state.target.x, state.boundsMin.x, state.boundsMax.x);
        state.target.y = ClampLowFirst(state.target.y, state.boundsMin.y, state.boundsMax.y);
        // Keeps the projected and clamped result, not the requested point; otherwise the next
        // frame would see a difference and walk all the sections again.
        state.lastTarget = state.target;
    }
    // Saved before the position is overwritten, so that moved can tell whether the eye changed
    // this frame.
    const Vec3 oldEye = camera.position;
    camera.position = state.target - forward * state.hover;
    camera.forward = forward;
    camera.fieldOfView = GFXViewSettings::Current().defaultFov;
    camera.nearDistance = CameraNearPlane;
    camera.farDistance = state.farPlane;
    camera.Update(screenWidth, screenHeight);
    state.moved = Differs(camera.position, oldEye);
    MoveListener(state.target - forward * ListenerBehindTarget, camera);
    // Both read vectors of the camera after its update, flattened onto the ground and brought back
    // to unit length.
    state.groundLeft = GroundDirection(-camera.side.x, -camera.side.y);
    state.groundUp = GroundDirection(camera.up.x, camera.up.y);
}

void GFXScene::InterpolateCamera(float t, uint32_t screenWidth, uint32_t screenHeight) {
    const GFXCameraTrackState& track = trackState;
    const float s = 1.0f - t;
    camera.position = track.position0 * s + track.position1 * t;
    // A blend of two unit vectors is shorter than 1, about 0.71 halfway between perpendicular
    // ones, so it is normalised again.
    camera.forward = stx::math::normalize(track.direction0 * s + track.direction1 * t);
    camera.nearDistance = CameraNearPlane;
    camera.fieldOfView = track.fov0 * s + track.fov1 * t;
    camera.farDistance = track.farPlane;
    camera.Update(screenWidth, screenHeight);
    MoveListener(camera.position, camera);
}

void GFXScene::UpdateFlyCamera(uint32_t screenWidth, uint32_t screenHeight) {
    camera.nearDistance = CameraNearPlane;
    camera.farDistance = cameraState.farPlane;
    camera.Update(screenWidth, screenHeight);
}

void GFXScene::FlyModeRotate(float angle, const Vec3& axis) {
    // Builds the quaternion (x, y, z, w) from the half angle and applies its rotation matrix to
    // forward. A quarter turn about (0, 0, 1) gives z = w = 0.707 and takes (1, 0, 0) to (0, 1,
    // 0). The matrix is a pure rotation only for an axis of unit length.
    const float sine = std::sin(angle / 2.0f);
    const float x = axis.x * sine, y = axis.y * sine, z = axis.z * sine, w = std::cos(angle / 2.0f);
    const Vec3 f = camera.forward;
    camera.forward = {(1 - 2 * (y * y + z * z)) * f.x + 2 * (x * y - w * z) * f.y + 2 * (x * z + w * y) * f.z,
                      2 * (x * y + w * z) * f.x + (1 - 2 * (x * x + z * z)) * f.y + 2 * (y * z - w * x) * f.z,
                      2 * (x * z - w * y) * f.x + 2 * (y * z + w * x) * f.y +
                          (1 - 2 * (x * x + y * y)) * f.z};
}
