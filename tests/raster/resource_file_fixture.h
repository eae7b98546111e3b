// A fixture for mesh and animation tests: engine globals without a device, resource files in a
// temporary folder and a mesh and an animation manager of the test's own.
#pragma once

#include "core/engine_globals.h"
#include "raster/animation_manager.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/mesh_bounds_cache.h"
#include "raster/mesh_manager.h"
#include "support/log_lines.h"
#include "support/resource_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include "resource_file_writers.h"

namespace test {

class ResourceFileFixture : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineGlobals(RasterGlobal::WithoutRaster); }
    void TearDown() override {
        meshes.DeleteAll();
        animations.DeleteAll();
        UnloadEngineGlobals();
    }

    GMesh* LoadMesh(const std::string& name, const std::string& bytes) {
        WriteResourceFile(name + ".twm", bytes);
        return meshes.Get(name);
    }
    GAnimation* LoadAnimation(const std::string& name, const std::string& bytes) {
        WriteResourceFile(name + ".twa", bytes);
        return animations.Get(name);
    }

    ScopedTempFolder folder;
    CMeshManager meshes;
    CAnimationManager animations;
};

} // namespace test
