// The living scenario's script surface, found through the script world slot.
#include "scenario/scenario_script_surface.h"

#include "bindings/script_world.h"

namespace {
constinit ScenarioScriptSurface surfaceOfNothing;
} // namespace

ScenarioScriptSurface& EngineScenarioScriptSurface() {
    // The scenario's script world is its surface too; the engine's own world outside a scenario is not.
    auto* surface = dynamic_cast<ScenarioScriptSurface*>(script_world.get());
    return surface ? *surface : surfaceOfNothing;
}
