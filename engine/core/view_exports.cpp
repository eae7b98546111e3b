// The view, camera and window exports: the window's size and activity, wire-frame drawing, the view
// over the current map (its requests and the drawn scene's current values), fly mode, the cinematic
// camera object, the interface's ground cursors, the resolution and a device reset.
#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "base/export_guard.h"
#include "core/engine_globals.h"
#include "core/export_world.h"
#include "core/fly_mode.h"
#include "map/g_ai_map.h"
#include "objects/engine_template_registry.h"
#include "objects/g_map_object_base.h"
#include "objects/g_template_registry.h"
#include "quellmar_api.h"
#include "raster/raster_device.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_scene.h"
#include "scenario/g_scenario.h"
#include "script/state.h"

#include <cmath>

namespace {

// Serves both as the key for the new object's ID and as the template name to look up.
constexpr const char* CinematicCameraTemplate = "Other-Cinematic Block";

bool Finite(float value) {
    return std::isfinite(value);
}

// The ground point under a window pixel, mirrored through the camera's ground position (what the drag
// arithmetic needs); false when the pixel's ray runs level.
bool GroundPointUnder(const GCamera& camera, int32_t x, int32_t y, float& groundX, float& groundY) {
    const RasterClipPoint clip = RasterScreenToClip(x, y);
    // Builds the ray from the camera's axes. At the window centre both clip offsets are 0 and the
    // ray is forward itself; clip.x = 1 with xScale 0.5 adds one whole side vector.
    GCamera::vec3 d = camera.forward + camera.side * (clip.x * 0.5f / camera.xScale) +
                      camera.up * (clip.y * 0.5f / camera.yScale);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) d = d * (1.0f / length);
    // A level ray never meets the ground plane, and dividing by its zero z would give infinity or
    // NaN.
    if (d.z == 0.0f || !Finite(d.z)) return false;
    // The plane is height 0, and the true hit would subtract the second term. With the camera at x
    // = 100, z = 50 and d.x / d.z = -0.5, the hit is at 125 and this gives its mirror, 75.
    groundX = camera.position.x + camera.position.z * d.x / d.z;
    groundY = camera.position.y + camera.position.z * d.y / d.z;
    return Finite(groundX) && Finite(groundY);
}

} // namespace

void Quellmar_SetWindowSize(int32_t width, int32_t height) {
    GuardExport("Quellmar_SetWindowSize", [&] {
        engine_log << "Quellmar_SetWindowSize(" << width << "," << height << ")" << std::endl;
        // The call is logged even before the raster exists, but the size is passed on only once it
        // does.
        if (raster.exists()) RasterSetClientSize(width, height);
    });
}

void Quellmar_EnableWireFrameMode(int32_t on) {
    GuardExport("Quellmar_EnableWireFrameMode", [&] {
        // Render states belong to a working device, so the request is dropped, not remembered,
        // while the raster isn't ready.
        if (!ExportRasterReady()) return;
        RasterSetRenderState(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    });
}

void Quellmar_ShowHiddenObjects(int32_t on) {
    GuardExport("Quellmar_ShowHiddenObjects", [&] {
        // Only the low byte counts: 1 switches the drawing on, but 256 switches it off.
        if (engine_settings.exists()) engine_settings->drawHiddenUnits = (on & 0xFF) != 0;
    });
}

void Quellmar_CenterViewOnUnit(void* object) {
    GuardExport("Quellmar_CenterViewOnUnit", [&] {
        GAIMap* map = ExportCurrentMap();
        GMapObjectBase* unit = ExportObject(object);
        if (map && unit) map->ViewState.CentreOn(unit->x, unit->y);
    });
}

void Quellmar_CenterViewOnPoint(float x, float y) {
    GuardExport("Quellmar_CenterViewOnPoint", [&] {
        GAIMap* map = ExportCurrentMap();
        // A NaN or infinite coordinate is refused here, before it can become the view's centre.
        if (map && Finite(x) && Finite(y)) map->ViewState.CentreOn(x, y);
    });
}

// Drags the ground with the mouse by shifting the camera target. Because the points are mirrored,
// true hits at 125 and then 135 come back as 75 and 65 for a camera at x = 100, and the target
// moves by -10, against the drag.
void Quellmar_MoveViewByMouseCoords(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    GuardExport("Quellmar_MoveViewByMouseCoords", [&] {
        GFXScene* scene = ExportDrawnScene();
        if (!scene || !ExportRasterReady()) return;
        float g1x, g1y, g2x, g2y;
        if (!GroundPointUnder(scene->camera, x1, y1, g1x, g1y)) return;
        // Both pixels must give a ground point before the target is touched, so a drag onto the
        // horizon changes nothing.
        if (!GroundPointUnder(scene->camera, x2, y2, g2x, g2y)) return;
        scene->cameraState.target.x += g2x - g1x;
        scene->cameraState.target.y += g2y - g1y;
    });
}

// Each output pointer may be null to skip that value. Without a current map none is written, so
// callers should set their variables beforehand.
void Quellmar_GetViewTargetBounds(float* minX, float* minY, float* maxX, float* maxY) {
    GuardExport("Quellmar_GetViewTargetBounds", [&] {
        const GAIMap* map = ExportCurrentMap();
        if (!map) return;
        const GMapViewState& view = map->ViewState;
        if (minX) *minX = view.boundsMinX;
        if (minY) *minY = view.boundsMinY;
        if (maxX) *maxX = view.boundsMaxX;
        if (maxY) *maxY = view.boundsMaxY;
    });
}

void Quellmar_SetViewTargetBounds(float minX, float minY, float maxX, float maxY) {
    GuardExport("Quellmar_SetViewTargetBounds", [&] {
        GAIMap* map = ExportCurrentMap();
        // All four values are checked before the first is stored, so a bad one can't leave the
        // bounds half changed.
        if (!map || !Finite(minX) || !Finite(minY) || !Finite(maxX) || !Finite(maxY)) return;
        GMapViewState& view = map->ViewState;
        view.boundsMinX = minX;
        view.boundsMinY = minY;
        view.boundsMaxX = maxX;
        view.boundsMaxY = maxY;
    });
}

void Quellmar_MoveViewAngle(float delta) {
    GuardExport("Quellmar_MoveViewAngle", [&] {
        GFXScene* scene = ExportDrawnScene();
        if (!scene || !Finite(delta)) return;
        float angle = scene->cameraState.angle + delta;
        // One turn is added or taken off at most: 350 + 20 becomes 10, and 10 - 30 becomes 340.
        // This keeps the angle within 0 to 360 for steps smaller than a full turn.
        if (angle < 0.0f)
            angle += 360.0f;
        else if (angle >= 360.0f)
            angle -= 360.0f;
        scene->cameraState.angle = angle;
    });
}

void Quellmar_MoveViewDistance(float delta) {
    GuardExport("Quellmar_MoveViewDistance", [&] {
        GFXScene* scene = ExportDrawnScene();
        if (!scene || !Finite(delta) || !engine_settings.exists()) return;
        const QuellmarSetting& settings = *engine_settings;
        // The limits come from the settings on each call: with a maximum of 40, a hover of 35
        // moved by 10 stops at 40.
        const float hover = scene->cameraState.hover + delta;
        // A minimum above the maximum lets the maximum win, as the view's own clamps do.
        scene->cameraState.hover = std::fmin(std::fmax(hover, settings.viewHoverMin), settings.viewHoverMax);
    });
}

// A fixed value that doesn't follow the drawn scene's camera.
float Quellmar_GetFieldofView() {
    return 60.0f;
}

void Quellmar_ResetView() {
    GuardExport("Quellmar_ResetView", [&] {
        GScenario* scenario = ExportScenario();
        GAIMap* map = scenario ? scenario->Maps().Current() : nullptr;
        // A non-null map implies a non-null scenario, so the scenario needs no second test. The
        // view values come from a newly made map context, not from the map's earlier state.
        if (map) map->ViewState.ResetFromSettings(scenario->Maps().MakeMapContext().view);
    });
}

void Quellmar_SetFlyMode(int32_t on) {
    GuardExport("Quellmar_SetFlyMode", [&] {
        GScenario* scenario = ExportScenario();
        if (!scenario) return;
        SwitchFlyMode(*scenario, on != 0);
        // Between steps the scene being drawn takes the camera now, not at the next swap.
        if (GFXScene* scene = ExportDrawnScene()) scene->flyMode = scenario->View().flyingCamera;
    });
}

int32_t Quellmar_IsFlyMode() {
    // Answers from the engine core's own flag, and 0 before the core exists.
    return engine_core.exists() && engine_core->flyMode ? 1 : 0;
}

void Quellmar_FlyModeRotate(int32_t aroundUp, float angle) {
    GuardExport("Quellmar_FlyModeRotate", [&] {
        GFXScene* scene = ExportDrawnScene();
        if (!scene || !Finite(angle)) return;
        // The axis is the camera's current up or side vector, not a world axis, so the effect of a
        // turn depends on the turns before it.
        scene->FlyModeRotate(angle, aroundUp ? scene->camera.up : scene->camera.side);
    });
}

void Quellmar_FlyModeMove(float forwardAmount, float sideAmount) {
    GuardExport("Quellmar_FlyModeMove", [&] {
        GFXScene* scene = ExportDrawnScene();
        if (!scene || !Finite(forwardAmount) || !Finite(sideAmount)) return;
        GCamera& camera = scene->camera;
        // Moves the camera position itself along its current axes, unlike the mouse drag, which
        // moves the target in cameraState. Negative amounts go backward or to the opposite side.
        camera.position = camera.position + camera.forward * forwardAmount + camera.side * sideAmount;
    });
}

// Places an object where the drawn camera stands, with the same forward and up directions. Returns
// null without a current map or a drawn scene.
void* Quellmar_CreateCinematicCamera() {
    void* created = nullptr;
    GuardExport("Quellmar_CreateCinematicCamera", [&] {
        GScenario* scenario = ExportScenario();
        GFXScene* scene = ExportDrawnScene();
        GAIMap* map = scenario ? scenario->Maps().Current() : nullptr;
        if (!map || !scene) return;
        const GCamera& camera = scene->camera;
        const uint32_t id = scenario->NextObjectID(CinematicCameraTemplate);
        GTemplateRegistry* registry = EngineTemplateRegistry();
        GMapObjectBaseTemplate* objectTemplate =
            registry ? registry->FindTemplate(CinematicCameraTemplate) : nullptr;
        // The new object takes its height relative to the ground: a camera at z = 50 over ground
        // at 12 is placed 38 above it, with the position's own z left at 0.
        const float ground = map->GetGroundLevel(camera.position.x, camera.position.y);
        created = map->NewObject(scenario->MainState(), objectTemplate, id,
                                 {camera.position.x, camera.position.y, 0}, camera.position.z - ground,
                                 {camera.forward.x, camera.forward.y, camera.forward.z},
                                 {camera.up.x, camera.up.y, camera.up.z}, 0);
    });
    return created;
}

// Reads the back buffer's width, not the client size given to Quellmar_SetWindowSize, and gives 0
// before the raster exists.
int32_t Quellmar_GetResolutionWidth() {
    return raster.exists() ? static_cast<int32_t>(Raster().backBufferWidth) : 0;
}

int32_t Quellmar_GetResolutionHeight() {
    return raster.exists() ? static_cast<int32_t>(Raster().backBufferHeight) : 0;
}

void Quellmar_ResetDevice() {
    GuardExport("Quellmar_ResetDevice", [&] {
        // The reset is skipped, not postponed, when the raster isn't ready.
        if (ExportRasterReady()) RasterReset();
    });
}
