// GFXSceneRenderer: the renderer's side of the scenario's step: the scenes' section bounds around the
// objects' update, the deletion of retired twins where no step worker runs, the local player's
// selection and the synchronisation of the written scene from its map after the join.
#pragma once

#include "scenario/scenario_scene_renderer.h"

class GFXSceneRenderer : public ScenarioSceneRenderer {
public:
    void DeleteRetiredTwins(const GSceneRef& scene) override;
    void BeginObjectPass(const GSceneRef& scene) override;
    void FinishObjectPass(const GSceneRef& scene) override;
    void PublishSelection(const GSceneRef& written, const GSelectionHighlights& highlights) override;
    // The written scene from its map and the running scenario, carrying the view from the other scene.
    void SyncFromMap(const GSceneRef& written) override;
    // The scene's side of the frame (camera, flags, highlights, sinking scale); the passes draw it.
    void RenderFrame(const GSceneRef& scene, float stepFraction) override;
};
