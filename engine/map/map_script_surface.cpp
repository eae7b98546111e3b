// The map's script surface slot.
#include "map/map_script_surface.h"

constinit EngineService<MapScriptSurface> map_script_surface;

namespace {
constinit MapScriptSurface surfaceOfNothing;
} // namespace

MapScriptSurface& EngineMapScriptSurface() {
    MapScriptSurface* surface = map_script_surface.get();
    return surface ? *surface : surfaceOfNothing;
}
