// Engine globals and the raster layer for benchmark programs.
#include "support/bench_engine.h"

#include "core/engine_globals.h"
#include "d3d9/d3d9.h"
#include "raster/raster_device.h"
#include "raster/raster_modules.h"
#include "raster/raster_state.h"

#include <cstdint>

BenchEngine::BenchEngine(BenchRaster raster) : raster_(raster) {
    LoadEngineGlobals();
    if (raster_ == BenchRaster::none) return;
    RasterConstruct();
    if (raster_ == BenchRaster::deviceAndModules) RasterInstallModules();
    RasterSetUp(reinterpret_cast<HWND>(uintptr_t{1}));
    // Keeping every call's record would measure the stand-in's recorder, not the engine.
    Raster().device->SetCallRecording(false);
}

BenchEngine::~BenchEngine() {
    if (raster_ != BenchRaster::none) {
        RasterTakeDown();
        RasterDestruct();
    }
    UnloadEngineGlobals();
}
