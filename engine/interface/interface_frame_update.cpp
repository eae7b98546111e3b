// The interface's work once per frame: timed events, the GUI, the system cursor, and with a
// scenario the screen-edge events, the camera keys and the view event.
#include "base/engine_settings.h"
#include "interface/g_interface.h"
#include "interface/interface_scene.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "render/gfx_drawn_scene.h"
#include "render/gfx_scene.h"
#include "scenario/g_scenario.h"

#include <cmath>

namespace {

// Pixels from each screen edge inside which the mouse counts as at the edge.
constexpr int32_t ScreenEdgeMargin = 3;
constexpr float DegreesToRadians = 0.0174532924f;
// The camera keys move the view by this share of MouseViewMoveSpeed per frame.
constexpr float CameraKeyStepShare = 0.1f;

} // namespace

void GInterface::UpdateInterfaceFrame(bool cinematicFrame, float frameSeconds) {
    UpdateTimedEvents(frameSeconds);
    gui->Update(*this, frameSeconds);
    if (raster.exists()) RasterShowCursor(!cinematicFrame || gui->AnyControlCapturesInput());
    if (!Scenario()) return;
    if (edgeScrolling) RaiseScreenEdgeEvent();
    UpdateView();
}

void GInterface::RaiseScreenEdgeEvent() {
    const InterfaceScreenSize screen = InterfaceScreen();
    const int32_t x = gui->MouseX(), y = gui->MouseY();
    const int32_t width = static_cast<int32_t>(screen.width), height = static_cast<int32_t>(screen.height);
    if (x >= ScreenEdgeMargin && x <= width - ScreenEdgeMargin && y >= ScreenEdgeMargin &&
        y <= height - ScreenEdgeMargin)
        OnMouseAwayFromScreenEdge();
    else
        OnMouseAtScreenEdge(static_cast<float>(x), static_cast<float>(y));
}

GFXScene* GInterface::DrawnScene() const {
    return DrawnGFXScene(Scenario());
}

void GInterface::UpdateView() {
    GFXScene* scene = DrawnScene();
    if (!scene) return;
    GFXCameraState& view = scene->cameraState;
    const float step =
        (engine_settings.exists() ? engine_settings->mouseViewMoveSpeed : 0.0f) * CameraKeyStepShare;
    // Forward, back, right, left; ground right is the opposite of the ground left the view keeps.
    const float signs[4][2] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};
    for (int key = 0; key < 4; ++key) {
        const int32_t code = hooks_->KeyCode(cameraKeys[key]);
        if (code <= 0 || !heldKeys.contains(static_cast<uint32_t>(code))) continue;
        view.target.x += step * (signs[key][0] * view.groundUp.x + signs[key][1] * view.groundLeft.x);
        view.target.y += step * (signs[key][0] * view.groundUp.y + signs[key][1] * view.groundLeft.y);
    }
    const float angle = view.angle * DegreesToRadians, pitch = view.pitch * DegreesToRadians;
    const float vx = std::cos(angle) * std::cos(pitch), vy = std::sin(angle) * std::cos(pitch),
                vz = std::sin(pitch);
    const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
    const float scale = length > 0.0f ? view.hover / length : 0.0f;
    OnViewChanged(view.target.x + vx * scale, view.target.y + vy * scale, view.target.z + vz * scale,
                  view.angle, view.pitch);
}
