// The map's side of the engine core's global script functions: procedural grass and the current
// map's fly camera.
#pragma once

#include "base/engine_service.h"

#include <cstdint>
#include <string>

class MapScriptSurface {
public:
    virtual ~MapScriptSurface() = default;

    // CreateProceduralGrass: the mesh name, the script's arguments 2 to 12 as numbers and argument 11
    // (the texture columns) truncated; builds the patch into the raster's mesh manager (false without
    // one).
    virtual bool ScatterProceduralGrass(const std::string& meshName, const float (&numbers)[11],
                                        int32_t columns);
    // Whether the current map's camera flies, and starting or stopping it.
    virtual bool CameraFlying() { return false; }
    virtual void BeginFlyView() {}
    virtual void EndFlyView() {}
};

// Empty while no folder provides the map's surface.
extern EngineService<MapScriptSurface> map_script_surface;

// The surface in place; without one a surface of nothing (no grass, no fly camera).
MapScriptSurface& EngineMapScriptSurface();
