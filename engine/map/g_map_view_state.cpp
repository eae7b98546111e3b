// GMapViewState: the view a map starts with, derived from the view settings.
#include "map/g_map_view_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Settings may give a minimum above the maximum, which std::clamp does not allow; the maximum wins.
float ClampInto(float value, float minimum, float maximum) {
    return std::min(std::max(value, minimum), maximum);
}

} // namespace

void GMapViewState::ResetFromSettings(const GMapViewSettings& settings) {
    hover = ClampInto(settings.defaultHover, settings.hoverMin, settings.hoverMax);
    hoverChanged = 1;
    angle = std::fmod(settings.defaultAngle, 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    angleChanged = 1;
    // Without a hover range (equal or crossed limits) the view stays at the zoomed-in pitch rather than
    // taking the 0 / 0 of the blend.
    const float range = settings.hoverMax - settings.hoverMin;
    const float t = range > 0.0f ? (hover - settings.hoverMin) / range : 0.0f;
    pitch = (1.0f - t) * settings.zoomedInPitch + t * settings.zoomedOutPitch;
    pitchChanged = 1;
}

void GMapViewState::CentreOn(float x, float y) {
    targetX = ClampInto(x, boundsMinX, boundsMaxX);
    targetY = ClampInto(y, boundsMinY, boundsMaxY);
    targetChanged = 1;
}
