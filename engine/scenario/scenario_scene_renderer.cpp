// The default scene renderer and the installed instance.
#include "scenario/scenario_scene_renderer.h"

namespace {
ScenarioSceneRenderer defaultRenderer;
ScenarioSceneRenderer* installed = nullptr;
} // namespace

ScenarioSceneRenderer& EngineSceneRenderer() {
    return installed ? *installed : defaultRenderer;
}

void SetEngineSceneRenderer(ScenarioSceneRenderer* renderer) {
    installed = renderer;
}
