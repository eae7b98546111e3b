// The two camera sources of a scene: the player's view camera (a target on the ground seen from a
// hover distance at a heading and a pitch) and the cinematic camera (two step views of the map's
// camera track, blended by the step fraction).
#pragma once

#include "stx/math_vector.h"

#include <cstdint>

struct GMapViewState;

using GFXCameraVec3 = stx::math::vector3<float>;
struct GFXCameraVec2 {
    float x = 0.0f, y = 0.0f;
};

// The view keys of the engine settings; the block's values when it exists, else its defaults.
struct GFXViewSettings {
    float hoverMin = 300.0f, hoverMax = 3000.0f;
    float zoomedInPitch = 35.0f, zoomedOutPitch = 50.0f;
    float zoomedInFarPlane = 1000.0f, zoomedOutFarPlane = 2000.0f;
    float defaultFov = 60.0f;

    static GFXViewSettings Current();
};

struct GFXCameraState {
    explicit GFXCameraState(const GFXViewSettings& settings = GFXViewSettings::Current());

    GFXCameraVec3 target{};
    GFXCameraVec2 boundsMin{0.0f, 0.0f}, boundsMax{1024.0f, 1024.0f};
    GFXCameraVec2 groundUp{1.0f, 0.0f}, groundLeft{0.0f, 1.0f};
    // NaN until the first update, so that update always projects.
    GFXCameraVec3 lastTarget;
    float hover = 512.0f;
    // Degrees.
    float angle = 90.0f, pitch = 0.0f;
    float farPlane = 0.0f;
    uint8_t moved = 1;

    // Per step on the scene about to be drawn: every field of other, the bounds from the map's view
    // block and its pending requests (each applied once, its flag cleared), then the resulting view is
    // written back into the block. A request that is not a finite number is refused and cleared.
    void SyncFrom(GMapViewState& requests, const GFXCameraState& other);
};

struct GFXCameraTrackState {
    explicit GFXCameraTrackState(const GFXViewSettings& settings = GFXViewSettings::Current());

    GFXCameraVec3 position0{}, position1{};
    GFXCameraVec3 direction0{1.0f, 0.0f, 0.0f}, direction1{1.0f, 0.0f, 0.0f};
    float fov0 = 60.0f, fov1 = 60.0f;
    float fade0 = 0.0f, fade1 = 0.0f;
    GFXCameraVec3 fadeColour{};
    float farPlane = 0.0f;
};
