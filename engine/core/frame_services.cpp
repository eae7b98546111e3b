// The engine's own side of the frame's four roles.
#include "core/frame_services.h"

#include "core/scenario_owner.h"
#include "interface/engine_interface.h"
#include "objects/engine_template_registry.h"
#include "raster/raster_device.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_loading.h"
#include "scenario/scenario_scene_renderer.h"
#include "userdata/local_saved_data.h"

// Passes the frame's calls on to the scenario loader, the template registry, the saved data and
// the raster back end. Drawing and renderer calls first check that a device exists and otherwise
// do nothing, so the frame can make them in its fixed order without testing for itself. The four
// role slots are defined at the end, and EngineFrameServices binds them into one struct of
// references.
std::shared_ptr<FrameScenario> FrameGame::LoadScenario(const std::string& name,
                                                       const std::string& loadingMusic, int32_t localPlayer,
                                                       uint32_t randomSeed) {
    // Scripts name scenarios without their extension; the loader finds the file that exists.
    return LoadScenarioByName(static_cast<uint32_t>(localPlayer), randomSeed, ScenarioNameWithExtension(name),
                              loadingMusic);
}

namespace {
// The device exists only between display set-up and take-down; without it nothing draws.
bool HasDevice() {
    return raster.exists() && Raster().device;
}
} // namespace

bool FrameDevice::DeviceUsable() {
    // The short circuit keeps CheckForRestore from running without a device; the answer is then
    // simply false.
    return HasDevice() && CheckForRestore();
}

void FrameDevice::BeginScene() {
    if (HasDevice()) RasterBeginScene();
}

void FrameDevice::Clear(uint32_t color, float depth, uint32_t stencil) {
    if (HasDevice())
        RasterClearColorValue(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, depth, stencil);
}

void FrameDevice::EndScene() {
    if (HasDevice()) RasterEndScene();
}

void FrameDevice::Present() {
    if (HasDevice()) RasterPresent();
}

// The scene renderer's modules live on the device; without it there is nothing to make or resize.
void FrameDevice::UpdateRenderTargets() {
    // With no device the pointer is null and the renderer slot is not read; a slot that holds no
    // renderer skips the call in the same way.
    if (ScenarioSceneRenderer* renderer = HasDevice() ? scene_renderer.get() : nullptr)
        renderer->UpdateRenderTargets();
}

void FrameDevice::SetUpRendererModules() {
    if (ScenarioSceneRenderer* renderer = HasDevice() ? scene_renderer.get() : nullptr)
        renderer->SetUpModules();
}

void FrameDevice::TakeDownRendererModules() {
    if (ScenarioSceneRenderer* renderer = HasDevice() ? scene_renderer.get() : nullptr)
        renderer->TakeDownModules();
}

void FrameDevice::OnResolutionChanged() {
    if (ScenarioSceneRenderer* renderer = HasDevice() ? scene_renderer.get() : nullptr)
        renderer->OnResolutionChanged();
}

void FrameDevice::FlushResourceManagers() {
    // Unlike the drawing calls this asks only for the raster state, so the managers are flushed
    // even when its device pointer is null.
    if (!raster.exists()) return;
    RasterState& state = Raster();
    state.animationManager.Flush();
    state.meshManager.Flush();
    state.textureManager.Flush();
}

void FrameGame::RecreateTemplateRegistry() {
    RecreateEngineTemplateRegistry();
}

void FrameGame::LoadTemplates() {
    // Same work as RecreateTemplateRegistry; as separate virtual methods, a test double can tell
    // set-up from a change of scenario.
    RecreateEngineTemplateRegistry();
}

void FrameGame::DestroyTemplateRegistry() {
    DestroyEngineTemplateRegistry();
}

void FrameGame::SaveLocalDataIfChanged() {
    if (local_saved_data_store.exists()) local_saved_data_store->save_if_changed();
}

// constinit makes the compiler reject any run-time initialisation, so no static constructor
// elsewhere can see these slots before they are initialised.
constinit EngineService<FrameGame> frame_game;
constinit EngineService<FrameInterface> frame_interface;
constinit EngineService<FrameOnline> frame_online;
constinit EngineService<FrameDevice> frame_device;

FrameServices EngineFrameServices() {
    // All four slots must be filled before this call, and the references must not be used after
    // the slots are emptied.
    return {*frame_game.get(), *frame_interface.get(), *frame_online.get(), *frame_device.get()};
}
