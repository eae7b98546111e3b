// The manager of meshes ("Mesh", files "<name>.twm"), which also keeps the mesh bounds cache file.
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
};
