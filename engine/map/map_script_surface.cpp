// The map's script surface slot.
#include "map/map_script_surface.h"

#include "map/procedural_grass.h"
#include "raster/raster_state.h"

// Gives callers the map's script surface: the one registered in the service or, while there is
// none, a plain base object, so they get a usable reference either way.
constinit EngineService<MapScriptSurface> map_script_surface;

namespace {
constinit MapScriptSurface surfaceOfNothing;
} // namespace

MapScriptSurface& EngineMapScriptSurface() {
    MapScriptSurface* surface = map_script_surface.get();
    return surface ? *surface : surfaceOfNothing;
}

bool MapScriptSurface::ScatterProceduralGrass(const std::string& meshName, const float (&numbers)[11],
                                              int32_t columns) {
    if (!raster.exists()) return false;
    // The integer columns takes the tenth place, so numbers[9] is not read.
    const GrassPatchSettings settings{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5],
                                      numbers[6], numbers[7], numbers[8], columns,    numbers[10]};
    // The leading :: picks the free function; without it the name would mean this method.
    return ::ScatterProceduralGrass(Raster().meshManager, meshName, settings);
}
