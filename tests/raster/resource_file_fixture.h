// A fixture for mesh and animation tests: engine globals without a device, files in memory and a
// mesh and an animation manager of the test's own.
#pragma once

#include "core/engine_globals.h"
#include "raster/animation_manager.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/mesh_bounds_cache.h"
#include "raster/mesh_manager.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include "memory_files.h"
#include "raster/resource_file_system.h"
#include "resource_file_writers.h"
#include "support/installed_service.h"

namespace test {

class ResourceFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LoadEngineGlobals(RasterGlobal::WithoutRaster);
        test::InstallService(resource_file_system, &files);
    }
    void TearDown() override {
        meshes.DeleteAll();
        animations.DeleteAll();
        test::InstallService(resource_file_system, nullptr);
        UnloadEngineGlobals();
    }

    GMesh* LoadMesh(const std::string& name, const std::string& bytes) {
        files.files[name + ".twm"] = bytes;
        return meshes.Get(name);
    }
    GAnimation* LoadAnimation(const std::string& name, const std::string& bytes) {
        files.files[name + ".twa"] = bytes;
        return animations.Get(name);
    }

    ScopedTempFolder folder;
    MemoryFiles files;
    CMeshManager meshes;
    CAnimationManager animations;
};

} // namespace test
