// GFXSceneRenderer: the renderer's side of the scenario's step: the scenes' section bounds around the
// objects' update and the deletion of retired twins where no step worker runs.
#pragma once

#include "scenario/scenario_scene_renderer.h"

class GFXSceneRenderer : public ScenarioSceneRenderer {
public:
    void DeleteRetiredTwins(const GSceneRef& scene) override;
    void BeginObjectPass(const GSceneRef& scene) override;
    void FinishObjectPass(const GSceneRef& scene) override;
};
