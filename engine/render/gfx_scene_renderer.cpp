// The step's calls on each map's scenes.
#include "render/gfx_scene_renderer.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "objects/engine_template_registry.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_scene_frame.h"
#include "render/gfx_scene_sync.h"
#include "scenario/g_scenario.h"

#include <ctime>

namespace {

// Passes the scenario's step and frame calls on to the scenes of a map, each scene named by a map
// and an index. A reference without a map makes the call do nothing. In a step the twins are
// cleared out first, the object pass is bracketed by its begin and finish calls, and the selection
// and map state follow once the scene is written. Drawing also depends on the modules being set
// up: until then a frame is only prepared. Frames that are drawn add to running figures, which are
// logged when the modules are taken down.
double ThreadCpuMilliseconds() {
    timespec now{};
    // This clock counts only the CPU time of the calling thread, so time spent waiting is left out
    // and two readings can be compared only when taken on the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 500,000,000 ns give 2000 + 500 = 2500 ms.
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

void GFXSceneRenderer::DeleteRetiredTwins(const GSceneRef& scene) {
    // Called on the main thread before every worker starts, so the scenes exist before one is written.
    if (scene.map) MapScene(*scene.map, scene.index).DeleteRetiredTwins();
}

void GFXSceneRenderer::BeginObjectPass(const GSceneRef& scene) {
    if (!scene.map) return;
    // The lookup may find no scene, and the pass then goes on without one. The bounds reset here
    // are completed by FinishObjectPass, so the two calls belong on either side of the same object
    // update.
    if (GFXScene* written = FindMapScene(*scene.map, scene.index)) {
        written->hiddenMarkers.clear();
        written->ResetSectionBounds();
    }
}

void GFXSceneRenderer::FinishObjectPass(const GSceneRef& scene) {
    if (!scene.map) return;
    if (GFXScene* written = FindMapScene(*scene.map, scene.index)) written->FinishSectionBounds();
}

void GFXSceneRenderer::PublishSelection(const GSceneRef& written, const GSelectionHighlights& highlights) {
    if (written.map) PublishSceneSelection(MapScene(*written.map, written.index), highlights);
}

void GFXSceneRenderer::SyncFromMap(const GSceneRef& written, const GScenario* scenario) {
    if (!written.map) return;
    GFXScene& scene = MapScene(*written.map, written.index);
    // The neighbouring index gives the scene that camera, view state and highlights are carried
    // over from. It is only read, while the first one is overwritten.
    const GFXScene& other = MapScene(*written.map, written.index + 1);
    SyncSceneFromMap(scene, other, *written.map, GFXSceneSyncSource::From(scenario));
}

void GFXSceneRenderer::RenderFrame(const GSceneRef& scene, float stepFraction, float frameSeconds) {
    if (!scene.map) return;
    GFXFrameInputs inputs;
    inputs.stepFraction = stepFraction;
    inputs.frameSeconds = frameSeconds;
    // The existence check has to come before Raster() is used. If either back buffer side is 0,
    // both sizes keep the defaults of GFXFrameInputs.
    if (raster.exists() && Raster().presentParameters.BackBufferWidth &&
        Raster().presentParameters.BackBufferHeight) {
        inputs.screenWidth = Raster().presentParameters.BackBufferWidth;
        inputs.screenHeight = Raster().presentParameters.BackBufferHeight;
    }
    inputs.flagLook = GFXRallyFlagResources();
    inputs.flagLook.flagTemplate = FindRallyFlagTemplate(EngineTemplateRegistry());
    GFXScene& drawn = MapScene(*scene.map, scene.index);
    // Without the device (or before set-up) the scene is still prepared, but nothing is drawn.
    if (!modulesSetUp_ || !raster.exists() || !Raster().device) {
        PrepareSceneFrame(drawn, inputs);
        return;
    }
    // Without engine settings the passes run with the defaults of GFXFrameSwitches.
    GFXFrameSwitches switches;
    if (engine_settings.exists()) {
        switches.debugViewMode = engine_settings->debugViewMode;
        switches.hdrDebugCounter = engine_settings->hdrDebugCounter;
        switches.drawWalkMesh = engine_settings->drawWalkMesh;
        switches.zoomedOutFarPlane = engine_settings->viewZoomedOutFarPlane;
        const SettingColor& colour = engine_settings->selectionHighlightColor;
        switches.selectionColour = {colour.red, colour.green, colour.blue};
        switches.fogOfWarIntensity = engine_settings->fogOfWarIntensity;
    }
    // Both counters run on across frames, so the frame's share is the difference: 1200 draws
    // before and 1350 after add 150. The early return above keeps frames that were only prepared
    // out of the figures.
    const uint64_t drawsBefore = RasterDrawsIssued();
    const double cpuBefore = ThreadCpuMilliseconds();
    GFXScenePasses(drawn, modules_, switches).RenderFrame(inputs);
    figures_.cpuMilliseconds += ThreadCpuMilliseconds() - cpuBefore;
    figures_.draws += RasterDrawsIssued() - drawsBefore;
    ++figures_.frames;
}

void GFXSceneRenderer::SetUpModules() {
    if (modulesSetUp_) return;
    modules_.SetUp();
    // Set only after SetUp has returned, since RenderFrame and the target updates take the flag as
    // leave to use the modules.
    modulesSetUp_ = true;
}

void GFXSceneRenderer::TakeDownModules() {
    if (!modulesSetUp_) return;
    // What a headless run shows of the frames it drew.
    if (figures_.frames > 0) {
        // The figures are totals, so they are divided by the frame count, which the check above
        // keeps from being 0: 900 ms over 200 frames is logged as 4.5 ms.
        const double frames = static_cast<double>(figures_.frames);
        engine_log << "Scene frames: " << figures_.frames << " drawn, " << figures_.cpuMilliseconds / frames
                   << " ms of CPU a frame, " << static_cast<double>(figures_.draws) / frames << " draws a frame"
                   << std::endl;
    }
    modules_.TakeDown();
    modulesSetUp_ = false;
}

void GFXSceneRenderer::UpdateRenderTargets() {
    if (modulesSetUp_) modules_.targets.Update();
}

void GFXSceneRenderer::OnResolutionChanged() {
    if (modulesSetUp_) modules_.OnResolutionChanged();
}
