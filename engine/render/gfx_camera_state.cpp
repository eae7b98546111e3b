// The camera states' starting values and the per-step copy of the view camera with the map's requests.
#include "render/gfx_camera_state.h"

#include "base/engine_settings.h"
#include "map/g_map_view_state.h"

#include <cmath>
#include <limits>

GFXViewSettings GFXViewSettings::Current() {
    GFXViewSettings settings;
    if (!engine_settings.exists()) return settings;
    const QuellmarSetting& s = *engine_settings;
    settings.hoverMin = s.viewHoverMin;
    settings.hoverMax = s.viewHoverMax;
    settings.zoomedInPitch = s.viewZoomedInPitch;
    settings.zoomedOutPitch = s.viewZoomedOutPitch;
    settings.zoomedInFarPlane = s.viewZoomedInFarPlane;
    settings.zoomedOutFarPlane = s.viewZoomedOutFarPlane;
    settings.defaultFov = s.viewDefaultFov;
    return settings;
}

GFXCameraState::GFXCameraState(const GFXViewSettings& settings) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    lastTarget = {nan, nan, nan};
    // Equal limits (or ones that are not numbers) leave no range to place 512 in: the zoomed-in values.
    const float range = settings.hoverMax - settings.hoverMin;
    float k = range != 0.0f ? (hover - settings.hoverMin) / range : 0.0f;
    if (!std::isfinite(k)) k = 0.0f;
    pitch = (1.0f - k) * settings.zoomedInPitch + k * settings.zoomedOutPitch;
    farPlane = (1.0f - k) * settings.zoomedInFarPlane + k * settings.zoomedOutFarPlane;
}

GFXCameraTrackState::GFXCameraTrackState(const GFXViewSettings& settings)
    : farPlane(settings.zoomedOutFarPlane) {}

namespace {

// Applies a pending request once: a finite value is taken, anything else refused.
void TakeRequest(uint8_t& flag, float value, float& field) {
    if (!flag) return;
    flag = 0;
    if (std::isfinite(value)) field = value;
}

} // namespace

void GFXCameraState::SyncFrom(GMapViewState& requests, const GFXCameraState& other) {
    *this = other;
    boundsMin = {requests.boundsMinX, requests.boundsMinY};
    boundsMax = {requests.boundsMaxX, requests.boundsMaxY};
    if (requests.targetChanged) {
        requests.targetChanged = 0;
        if (std::isfinite(requests.targetX) && std::isfinite(requests.targetY)) {
            target.x = requests.targetX;
            target.y = requests.targetY;
        }
    }
    TakeRequest(requests.hoverChanged, requests.hover, hover);
    TakeRequest(requests.angleChanged, requests.angle, angle);
    TakeRequest(requests.pitchChanged, requests.pitch, pitch);
    requests.hover = hover;
    requests.angle = angle;
    requests.pitch = pitch;
    requests.targetX = target.x;
    requests.targetY = target.y;
}
