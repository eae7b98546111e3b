// The render-thread check in front of every device call of the raster operations.
#pragma once

#include "raster/raster_state.h"
#include "raster/render_thread.h"

// Throws bad_thread off the render thread; then the device, null before set-up and after take-down.
inline IDirect3DDevice9* RasterCheckedDevice() {
    RasterCheckRenderThread();
    return Raster().device;
}
