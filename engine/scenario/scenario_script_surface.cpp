// The scenario's script surface slot.
#include "scenario/scenario_script_surface.h"

constinit EngineService<ScenarioScriptSurface> scenario_script_surface;

namespace {
constinit ScenarioScriptSurface surfaceOfNothing;
} // namespace

ScenarioScriptSurface& EngineScenarioScriptSurface() {
    ScenarioScriptSurface* surface = scenario_script_surface.get();
    return surface ? *surface : surfaceOfNothing;
}
