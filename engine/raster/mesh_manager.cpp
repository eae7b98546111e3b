// The mesh manager's set-up and take-down with the bounds cache, and meshes built in code.
#include "raster/mesh_manager.h"

#include "raster/g_mesh.h"
#include "raster/mesh_bounds_cache.h"

void CMeshManager::SetUp(RasterState* owner) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SetOwner(owner);
    Clear();
    if (mesh_bounds_cache.exists()) mesh_bounds_cache->Read();
}

void CMeshManager::TakeDown() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    DeleteAll();
    if (mesh_bounds_cache.exists()) mesh_bounds_cache->Write();
}

GMesh* CMeshManager::CreateFromData(const std::string& name, uint32_t vertexCount, uint32_t triangleCount,
                                    bool animated) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    GMesh* mesh = FindOrAdd(name);
    if (!mesh->IsLoaded()) {
        // Counted directly: a first use through AddRef would look for a file.
        ++mesh->useCount;
        mesh->AllocateBuffers(vertexCount, triangleCount, animated);
    }
    return mesh;
}
