// What the scenario asks of the scene renderer: each map's two render scenes, written by the step,
// handed over after it, drawn every frame and cleaned where no step worker runs.
#pragma once

#include "base/engine_service.h"

#include <array>
#include <cstdint>
#include <vector>

class GAIMap;
class GMapObjectBase;
class GScenario;

// What the local player's selection shows in a scene it publishes into: the objects whose twins are
// highlighted, the rally flags of selected buildings and the order-flag samples of selected creatures.
struct GSelectionHighlights {
    struct RallyFlag {
        GMapObjectBase* building = nullptr;
        // x, y, standing height z, 0.
        std::array<float, 4> point{};
    };
    struct OrderFlagSample {
        uint32_t formationID = 0;
        float x = 0.0f, y = 0.0f;
        int32_t walkLevel = 0;
        // Marks the formation's flag as being walked to.
        bool moving = false;
    };
    // The player that owns the rally and order flags.
    int32_t owner = 0;
    std::vector<GMapObjectBase*> selected;
    std::vector<RallyFlag> rallyFlags;
    std::vector<OrderFlagSample> orderFlags;

    void Clear() {
        selected.clear();
        rallyFlags.clear();
        orderFlags.clear();
    }
};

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
    // After the join, before the scene is synchronised: the scene's selected-twins set, rally flags and
    // order flags are replaced by the local player's (the twins of the scene's own buffer).
    virtual void PublishSelection(const GSceneRef& /*written*/, const GSelectionHighlights& /*highlights*/) {}
    // After the join: the map's visual state and the scenario's players and flags are copied into the
    // scene the step has just written (null: no scenario).
    virtual void SyncFromMap(const GSceneRef& /*written*/, const GScenario* /*scenario*/) {}
    // Draws the scene with the fraction of the way from the last step to the next (1 while paused) and
    // the frame's time in seconds for what counts down on it (0 while paused).
    virtual void RenderFrame(const GSceneRef& /*scene*/, float /*stepFraction*/, float /*frameSeconds*/) {}

    // The render modules, called by the engine core on the render thread: set up once the device
    // exists, taken down before it goes; the render targets follow their settings once per step,
    // before the scene buffers swap, and the back buffer's size after a resolution change.
    virtual void SetUpModules() {}
    virtual void TakeDownModules() {}
    virtual void UpdateRenderTargets() {}
    virtual void OnResolutionChanged() {}
};

// Empty (no scenes kept, nothing drawn) until the scene renderer provides itself.
extern EngineService<ScenarioSceneRenderer> scene_renderer;
