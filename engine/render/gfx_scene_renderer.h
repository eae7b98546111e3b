// GFXSceneRenderer: the renderer's side of the scenario's step (the scenes' section bounds around the
// objects' update, the deletion of retired twins where no step worker runs, the local player's
// selection, the synchronisation of the written scene from its map after the join), the frame of the
// drawn scene, and the render modules the engine core sets up and takes down.
#pragma once

#include "render/gfx_scene_passes.h"
#include "scenario/scenario_scene_renderer.h"

class GFXSceneRenderer : public ScenarioSceneRenderer {
public:
    void DeleteRetiredTwins(const GSceneRef& scene) override;
    void BeginObjectPass(const GSceneRef& scene) override;
    void FinishObjectPass(const GSceneRef& scene) override;
    void PublishSelection(const GSceneRef& written, const GSelectionHighlights& highlights) override;
    // The written scene from its map and the scenario, carrying the view from the other scene.
    void SyncFromMap(const GSceneRef& written, const GScenario* scenario) override;
    // The scene's frame: its preparation and the pass sequence, on the render thread.
    void RenderFrame(const GSceneRef& scene, float stepFraction, float frameSeconds) override;

    void SetUpModules() override;
    void TakeDownModules() override;
    void UpdateRenderTargets() override;
    void OnResolutionChanged() override;

    GFXRenderModules& Modules() { return modules_; }
    // The drawn frames so far: how many, their CPU time on the render thread and the device draws they
    // made.
    struct FrameFigures {
        uint64_t frames = 0;
        double cpuMilliseconds = 0.0;
        uint64_t draws = 0;
    };
    const FrameFigures& Figures() const { return figures_; }

private:
    GFXRenderModules modules_;
    FrameFigures figures_;
    bool modulesSetUp_ = false;
};
