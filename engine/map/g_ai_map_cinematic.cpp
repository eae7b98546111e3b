// Starting a map's cinematic from its current view.
#include "map/g_ai_map.h"

#include "base/engine_settings.h"

#include <cmath>

// Builds one camera key from the view's target, angles and hover, and gives it to the cinematic
// track to hold; the script method of the same name calls this only when cinematic mode was off.
void GAIMap::BeginCinematic() {
    constexpr float DegreesToRadians = 0.017453292f;
    const float pitch = ViewState.pitch * DegreesToRadians;
    const float yaw = ViewState.angle * DegreesToRadians;
    // The camera looks toward the target, down by the pitch.
    std::array<float, 3> look{-std::cos(yaw) * std::cos(pitch), -std::sin(yaw) * std::cos(pitch),
                              -std::sin(pitch)};
    const float length = std::sqrt(look[0] * look[0] + look[1] * look[1] + look[2] * look[2]);
    for (float& component : look)
        component /= length;
    const float groundZ = GetGroundLevel(ViewState.targetX, ViewState.targetY);
    const std::array<float, 3> lookPoint =
        RayHitCoarseTerrain(ViewState.targetX, ViewState.targetY, groundZ, look[0], look[1], look[2]);
    GCameraView view;
    // Backs away from the terrain point against the look direction, so hover is a distance along
    // the line of sight, not a height: at pitch 30 and hover 100 the camera is 50 above that
    // point.
    for (int axis = 0; axis < 3; ++axis)
        view.position[axis] = lookPoint[axis] - look[axis] * ViewState.hover;
    view.direction = look;
    view.fieldOfView = engine_settings.exists() ? engine_settings->viewDefaultFov : 0.0f;
    Cinematic.track.HoldAt(view);
}
