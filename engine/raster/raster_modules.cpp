// The raster modules' entries in the life cycle.
#include "raster/raster_modules.h"

#include "raster/raster_fonts.h"
#include "raster/raster_hooks.h"

void RasterInstallModules() {
    RasterModuleHooks& hooks = RasterHooks();
    hooks.clearFontCache = &RasterClearFontCache;
}
