// The scene renderer's slot.
#include "scenario/scenario_scene_renderer.h"

constinit EngineService<ScenarioSceneRenderer> scene_renderer;
