// GMapViewState: the map's stored view (target, hover, angle, pitch) and the settings it starts from.
#pragma once

#include <cstdint>

// The view keys of the engine settings a map is built from. The scenario passes the settings block's
// values; a map reads nothing global itself.
struct GMapViewSettings {
    float defaultHover = 0.0f;
    float hoverMin = 0.0f;
    float hoverMax = 0.0f;
    float defaultAngle = 0.0f;
    float zoomedInPitch = 0.0f;
    float zoomedOutPitch = 0.0f;
    float zoomedOutFarPlane = 0.0f;
};

// Every change of a value sets its flag, which the camera clears once it has taken the value.
struct GMapViewState {
    float boundsMinX = 0.0f, boundsMinY = 0.0f, boundsMaxX = 0.0f, boundsMaxY = 0.0f;
    uint8_t targetChanged = 1;
    float targetX = 0.0f, targetY = 0.0f;
    uint8_t hoverChanged = 1;
    float hover = 0.0f;
    uint8_t angleChanged = 1;
    float angle = 0.0f;
    uint8_t pitchChanged = 1;
    float pitch = 0.0f;

    // Hover, angle and pitch from the settings; the target stays.
    void ResetFromSettings(const GMapViewSettings& settings);
    // Each coordinate clamped into the bounds separately.
    void CentreOn(float x, float y);
};
