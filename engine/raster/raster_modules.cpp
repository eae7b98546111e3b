// The raster modules' entries in the life cycle.
#include "raster/raster_modules.h"

#include "raster/raster_built_ins.h"
#include "raster/raster_fonts.h"
#include "raster/raster_hooks.h"
#include "raster/raster_particle_batch.h"

// Points five life-cycle hooks at the raster modules' functions; onResolutionChanged is left as it
// was, and a repeated call just stores the same pointers.
void RasterInstallModules() {
    RasterModuleHooks& hooks = RasterHooks();
    hooks.createBuiltIns = &RasterCreateBuiltIns;
    hooks.releaseBuiltIns = &RasterReleaseBuiltIns;
    hooks.createParticleBatch = &RasterCreateParticleBatch;
    hooks.releaseParticleBatch = &RasterReleaseParticleBatch;
    hooks.clearFontCache = &RasterClearFontCache;
}
