// Take-down of the raster back end, in the reverse order of what set-up built.
#include "raster/raster_device.h"

#include "base/engine_log.h"
#include "raster/g_surface.h"
#include "raster/raster_hooks.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"

void RasterTakeDown() {
    engine_log << "Starting Raster TakeDown" << std::endl;
    RasterState& r = Raster();
    RasterCallHook(RasterHooks().releaseParticleBatch);
    r.animationManager.Flush();
    r.meshManager.Flush();
    r.textureManager.Flush();
    RasterCallHook(RasterHooks().clearFontCache);
    r.fontCache.clear();
    r.textureManager.DeleteAll();
    r.meshManager.TakeDown();
    r.animationManager.DeleteAll();
    // Those released on another thread go now, and any released later go at once.
    RasterTakeDownSurfaces();
    RasterCallHook(RasterHooks().releaseBuiltIns);
    if (r.eventQuery) r.eventQuery->Release();
    r.eventQuery = nullptr;
    if (r.device) r.device->Release();
    r.device = nullptr;
    if (r.direct3d) r.direct3d->Release();
    r.direct3d = nullptr;
}
