// The mesh manager's set-up and take-down.
#include "raster/mesh_manager.h"

#include "raster/raster_hooks.h"

void CMeshManager::SetUp(RasterState* owner) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SetOwner(owner);
    Clear();
    RasterCallHook(RasterHooks().readMeshBounds);
}

void CMeshManager::TakeDown() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DeleteAll();
    RasterCallHook(RasterHooks().writeMeshBounds);
}
