// What the scenario asks of the scene renderer: each map's two render scenes, written by the step,
// handed over after it, drawn every frame and cleaned where no step worker runs.
#pragma once

#include "base/engine_service.h"

#include <cstdint>

class GAIMap;

// One map's render scene, 0 or 1. The step writes the scenes numbered by the step's write index.
struct GSceneRef {
    GAIMap* map = nullptr;
    uint32_t index = 0;
};

// Every call but the object pass runs on the main thread.
class ScenarioSceneRenderer {
public:
    virtual ~ScenarioSceneRenderer() = default;

    // Deletes the twins retired on the scene; called only where no step worker runs.
    virtual void DeleteRetiredTwins(const GSceneRef& /*scene*/) {}
    // Step worker, around the object pass over the scene it writes: the scene's hidden markers and
    // section bounds start empty, and the bounds are finished once every object has updated.
    virtual void BeginObjectPass(const GSceneRef& /*scene*/) {}
    virtual void FinishObjectPass(const GSceneRef& /*scene*/) {}
    // After the join: the map's visual state is copied into the scene the step has just written.
    virtual void SyncFromMap(const GSceneRef& /*written*/) {}
    // Draws the scene with the fraction of the way from the last step to the next (1 while paused).
    virtual void RenderFrame(const GSceneRef& /*scene*/, float /*stepFraction*/) {}
};

// Empty (no scenes kept, nothing drawn) until the scene renderer provides itself.
extern EngineService<ScenarioSceneRenderer> scene_renderer;
