// The installed module entries of the raster life cycle.
#include "raster/raster_hooks.h"

namespace {
// Plain function pointers, constant-initialised: no static initialisation order to worry about.
RasterModuleHooks hooks;
} // namespace

RasterModuleHooks& RasterHooks() {
    return hooks;
}
