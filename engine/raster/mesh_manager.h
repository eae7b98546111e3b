// The manager of meshes ("Mesh", files "<name>.twm"), which also reads and writes the mesh bounds cache.
#pragma once

#include "raster/resource_kind_manager.h"

class GMesh;

class CMeshManager : public CResourceKindManager<GMesh> {
public:
    CMeshManager() : CResourceKindManager("Mesh", "twm") {}

    // Records the owner, empties the table, then reads the bounds cache.
    void SetUp(RasterState* owner);
    // Deletes every mesh, then writes the bounds cache.
    void TakeDown();
    // The mesh of that name for geometry built in code: a mesh not loaded yet gets one use counted and
    // empty buffers of those sizes, which the caller fills through their locks; a loaded one is
    // returned as it is.
    GMesh* CreateFromData(const std::string& name, uint32_t vertexCount, uint32_t triangleCount,
                          bool animated);
};
