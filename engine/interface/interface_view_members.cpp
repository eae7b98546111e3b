// The members of Interface that move, turn and read the view of the drawn scene, and read the mouse
// and the screen. They store what they are given: keeping the view target inside its bounds is the
// scene's per-frame camera update.
#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "interface/g_interface.h"
#include "interface/interface_members.h"
#include "interface/interface_scene.h"
#include "interface/interface_script_table.h"
#include "raster/raster_device.h"
#include "raster/raster_state.h"
#include "render/gfx_pick.h"
#include "render/gfx_scene.h"

#include <cmath>

namespace {

float Number(LuaState& state, int n) {
    return LuaCheckNumber(state, n, n);
}

// The view of the drawn scene after the member's checks; null without a scene.
GFXCameraState* View(LuaState& state, int count) {
    InterfaceMemberSelf(state, count);
    for (int n = 1; n <= count; ++n)
        Number(state, n);
    GFXScene* scene = StateInterface(state).DrawnScene();
    return scene ? &scene->cameraState : nullptr;
}

int MoveViewInScreenSpace(LuaState* state) {
    GFXCameraState* view = View(*state, 2);
    if (!view) return 0;
    const float dx = Number(*state, 1), dy = Number(*state, 2);
    // Ground right is the opposite of the ground left that the camera update keeps.
    view->target.x += -view->groundLeft.x * dx + view->groundUp.x * dy;
    view->target.y += -view->groundLeft.y * dx + view->groundUp.y * dy;
    return 0;
}

// The ground point on the plane z = 0 under a window pixel along the camera's picking ray; false
// when the ray runs level. The drag ignores the terrain's height on purpose.
bool GroundUnderPixel(const GCamera& camera, int32_t x, int32_t y, float& groundX, float& groundY) {
    const RasterClipPoint clip = RasterScreenToClip(x, y);
    const GFXPickRay ray = MakePickRay(camera, clip.x, clip.y);
    const GFXVec3& d = ray.direction;
    if (d[2] == 0.0f) return false;
    groundX = ray.origin[0] - ray.origin[2] * d[0] / d[2];
    groundY = ray.origin[1] - ray.origin[2] * d[1] / d[2];
    // A screen without size gives no point.
    return std::isfinite(groundX) && std::isfinite(groundY);
}

int MoveViewByMouseCoords(LuaState* state) {
    InterfaceMemberSelf(*state, 4);
    int32_t pixels[4];
    for (int n = 1; n <= 4; ++n)
        pixels[n - 1] = LuaCheckInteger(*state, n, n);
    GFXScene* scene = StateInterface(*state).DrawnScene();
    if (!scene || !raster.exists()) return 0;
    float x1, y1, x2, y2;
    if (!GroundUnderPixel(scene->camera, pixels[0], pixels[1], x1, y1)) return 0;
    if (!GroundUnderPixel(scene->camera, pixels[2], pixels[3], x2, y2)) return 0;
    scene->cameraState.target.x += x1 - x2;
    scene->cameraState.target.y += y1 - y2;
    return 0;
}

int RotateView(LuaState* state) {
    GFXCameraState* view = View(*state, 1);
    if (!view) return 0;
    float angle = view->angle + Number(*state, 1);
    // Wrapped once, so a turn beyond a whole one stays outside [0, 360).
    if (angle < 0.0f)
        angle += 360.0f;
    else if (angle >= 360.0f)
        angle -= 360.0f;
    view->angle = angle;
    return 0;
}

template <float GFXCameraState::*field> int SetViewValue(LuaState* state) {
    if (GFXCameraState* view = View(*state, 1)) view->*field = Number(*state, 1);
    return 0;
}

template <float GFXCameraState::*field> int GetViewValue(LuaState* state) {
    const GFXCameraState* view = View(*state, 0);
    return state->PushNumber(view ? view->*field : 0.0f), 1;
}

int ResetView(LuaState* state) {
    GFXCameraState* view = View(*state, 0);
    if (!view || !engine_settings.exists()) return 0;
    const QuellmarSetting& settings = *engine_settings;
    view->angle = settings.viewDefaultAngle;
    view->hover = settings.viewDefaultHover;
    // Equal hover bounds leave no range to blend over: the zoomed-in values, not a pitch that is no
    // number.
    const float span = settings.viewHoverMax - settings.viewHoverMin;
    const float t = span != 0.0f ? (view->hover - settings.viewHoverMin) / span : 0.0f;
    view->pitch = settings.viewZoomedInPitch * (1.0f - t) + settings.viewZoomedOutPitch * t;
    view->farPlane = settings.viewZoomedInFarPlane * (1.0f - t) + settings.viewZoomedOutFarPlane * t;
    return 0;
}

int CenterViewOnPosition_Percent(LuaState* state) {
    GFXCameraState* view = View(*state, 2);
    if (!view) return 0;
    view->target.x = view->boundsMin.x + (view->boundsMax.x - view->boundsMin.x) * Number(*state, 1);
    view->target.y = view->boundsMin.y + (view->boundsMax.y - view->boundsMin.y) * Number(*state, 2);
    return 0;
}

int CenterViewOnPosition(LuaState* state) {
    GFXCameraState* view = View(*state, 2);
    if (!view) return 0;
    view->target.x = Number(*state, 1);
    view->target.y = Number(*state, 2);
    return 0;
}

int GetViewPosition(LuaState* state) {
    const GFXCameraState* view = View(*state, 0);
    if (!view) return 0;
    state->PushNumber(view->target.x);
    state->PushNumber(view->target.y);
    return 2;
}

int GetMapSize(LuaState* state) {
    InterfaceMemberSelf(*state, 0);
    const GFXScene* scene = StateInterface(*state).DrawnScene();
    if (!scene) return 0;
    state->PushNumber(scene->worldWidth);
    state->PushNumber(scene->worldHeight);
    return 2;
}

// The GUI manager's mouse: where the window's last mouse event was, and which buttons are held.
int GetMousePos(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 0);
    state->PushNewTable();
    InterfaceSetNumberField(*state, "x", static_cast<float>(ui.gui ? ui.gui->MouseX() : 0));
    InterfaceSetNumberField(*state, "y", static_cast<float>(ui.gui ? ui.gui->MouseY() : 0));
    return 1;
}

template <GUIMouseButton button> int IsMouseDown(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 0);
    return state->PushBoolean(ui.gui && ui.gui->ButtonDown(button)), 1;
}

template <uint32_t InterfaceScreenSize::*side> int GetScreenSide(LuaState* state) {
    InterfaceMemberSelf(*state, 0);
    return state->PushNumber(static_cast<float>(InterfaceScreen().*side)), 1;
}

int WorldToScreen(LuaState* state) {
    InterfaceMemberSelf(*state, 3);
    const GCamera::vec3 point{Number(*state, 1), Number(*state, 2), Number(*state, 3)};
    const GFXScene* scene = StateInterface(*state).DrawnScene();
    if (!scene) return 0;
    const auto project = [&](const GCamera::plane& row) {
        return row.x * point.x + row.y * point.y + row.z * point.z + row.w;
    };
    const GCamera& camera = scene->camera;
    // No test on w: a point behind the camera gives the mirrored position.
    const float w = project(camera.wRow);
    const float cx = project(camera.xRow) / w, cy = project(camera.yRow) / w;
    const InterfaceScreenSize screen = InterfaceScreen();
    state->PushNumber((cx * 0.5f + 0.5f) * static_cast<float>(screen.width));
    state->PushNumber((0.5f - cy * 0.5f) * static_cast<float>(screen.height));
    return 2;
}

int ViewGroup(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 1);
    ui.viewGroupRequests.insert(LuaCheckInteger(*state, 1, 1));
    return 0;
}

template <bool GInterface::*flag> int EnableFlag(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 1);
    ui.*flag = LuaCheckBoolean(*state, 1, 1);
    return 0;
}

int BoundKeyMoveCamera(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 4);
    std::string names[4];
    for (int n = 1; n <= 4; ++n)
        names[n - 1] = LuaCheckStdString(*state, n, n);
    // Given as right, forward, left, back; kept as forward, back, right, left.
    ui.cameraKeys[0] = names[1];
    ui.cameraKeys[1] = names[3];
    ui.cameraKeys[2] = names[0];
    ui.cameraKeys[3] = names[2];
    return 0;
}

constexpr InterfaceMember Members[] = {
    {"MoveViewInScreenSpace", &MoveViewInScreenSpace},
    {"MoveViewByMouseCoords", &MoveViewByMouseCoords},
    {"RotateView", &RotateView},
    {"SetViewAngle", &SetViewValue<&GFXCameraState::angle>},
    {"SetViewPitch", &SetViewValue<&GFXCameraState::pitch>},
    {"SetViewHover", &SetViewValue<&GFXCameraState::hover>},
    {"GetViewAngle", &GetViewValue<&GFXCameraState::angle>},
    {"GetViewPitch", &GetViewValue<&GFXCameraState::pitch>},
    {"GetViewHover", &GetViewValue<&GFXCameraState::hover>},
    {"CenterViewOnPosition_Percent", &CenterViewOnPosition_Percent},
    {"CenterViewOnPosition", &CenterViewOnPosition},
    {"GetViewPosition", &GetViewPosition},
    {"GetMapSize", &GetMapSize},
    {"GetMousePos", &GetMousePos},
    {"IsMouseLeftDown", &IsMouseDown<GUIMouseButton::Left>},
    {"IsMouseMiddleDown", &IsMouseDown<GUIMouseButton::Middle>},
    {"IsMouseRightDown", &IsMouseDown<GUIMouseButton::Right>},
    {"GetScreenWidth", &GetScreenSide<&InterfaceScreenSize::width>},
    {"GetScreenHeight", &GetScreenSide<&InterfaceScreenSize::height>},
    {"WorldToScreen", &WorldToScreen},
    {"ViewGroup", &ViewGroup},
    {"EnableEdgeScrolling", &EnableFlag<&GInterface::edgeScrolling>},
    {"EnableMouseWheelZoom", &EnableFlag<&GInterface::mouseWheelZoom>},
    {"BoundKeyMoveCamera", &BoundKeyMoveCamera},
    {"ResetView", &ResetView},
};

} // namespace

std::span<const InterfaceMember> InterfaceViewMembers() {
    return Members;
}
