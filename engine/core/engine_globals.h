// The engine-wide objects of the engine core, and the one ordered list that builds every subsystem's
// engine globals at library load and destroys them in reverse.
#pragma once

#include "base/engine_global.h"
#include "core/engine_core_state.h"

#include <mutex>

extern EngineGlobal<EngineCoreState> engine_core;
extern EngineGlobal<std::mutex> script_error_lock;

// Builds every engine global in order (rotating the logs in the working folder); called when the
// library loads, and by tests that need a whole engine. Tests of the raster back end build its state
// themselves (to make Direct3D fail, for example) and pass WithoutRaster.
enum class RasterGlobal { Build, WithoutRaster };
void LoadEngineGlobals(RasterGlobal rasterGlobal = RasterGlobal::Build);
// Destroys them in reverse order.
void UnloadEngineGlobals();
bool EngineGlobalsLoaded();
