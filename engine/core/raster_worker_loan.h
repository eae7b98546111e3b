// The engine's worker threads lent to the stand-in device's software rasteriser, so that its bands
// run on the pool the fog-of-war passes use instead of threads the device starts for itself.
#pragma once

#include <memory>

class D3D9JobRunner;

// A job runner over the shared fog worker pool, set as the adapter's runner for devices made from
// now on; the caller keeps it until the device is released, then calls ReturnRasterWorkers.
std::shared_ptr<D3D9JobRunner> LendRasterWorkers();
// Devices made from now on start threads of their own again.
void ReturnRasterWorkers();
