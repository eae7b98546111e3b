// A raster state without a device whose built-in meshes, animation and white texture are the test's
// own, with use counting through deferred managers, for the modeled twins' tests.
#pragma once

#include "../raster/resource_file_writers.h"
#include "raster/g_texture.h"
#include "raster/mesh_bounds_cache.h"
#include "raster/raster_state.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "support/memory_reader.h"

#include <gtest/gtest.h>

#include <memory>

namespace test {

// A static mesh of one triangle in the z = 0 plane, (0, 0), (10, 0), (0, 10), with the bounds given;
// animated meshes carry the flag only (their ray tests are the raster's).
inline std::unique_ptr<GMesh> TriangleMesh(uint32_t id, bool animated, const MeshBounds& bounds) {
    auto mesh = std::make_unique<GMesh>(id, "mesh" + std::to_string(id));
    const StaticMeshFile file =
        StaticMesh({StaticVertex({0, 0, 0}), StaticVertex({10, 0, 0}), StaticVertex({0, 10, 0})}, {0, 1, 2});
    EXPECT_TRUE(mesh->Load(std::make_shared<MemoryReader>(file.str())));
    mesh->animated = animated;
    mesh->bounds = bounds;
    mesh->boundsStale = false;
    return mesh;
}

class ModeledResources : public ::testing::Test {
protected:
    void SetUp() override {
        raster.create();
        mesh_bounds_cache.create();
        for (CResourceManager* manager : {static_cast<CResourceManager*>(&Raster().meshManager),
                                          static_cast<CResourceManager*>(&Raster().textureManager),
                                          static_cast<CResourceManager*>(&Raster().animationManager)})
            manager->SetDeferred(true);
        RasterBuiltIns& builtIns = Raster().builtIns;
        builtIns.geoSphereStatic = defaultStatic.get();
        builtIns.geoSphereAni = defaultAnimated.get();
        builtIns.defaultAnimation = &defaultAnimation;
        builtIns.colorTextures[ColorWhite] = &white;
        // Animated bounds known up front, so none is computed (or logged) from the stand-in meshes.
        for (GMesh* mesh : {defaultAnimated.get(), animatedMesh.get()})
            for (const GAnimation* animation : {&defaultAnimation, &walk})
                mesh->animatedBounds[animation->resourceId] = UnitBox();
    }
    void TearDown() override {
        mesh_bounds_cache.destroy();
        raster.destroy();
    }

    static MeshBounds UnitBox() { return BoundsOf({-1, -1, 0}, {1, 1, 2}, 2.0f, 1.0f, MeshShapeBox); }

    std::unique_ptr<GMesh> defaultStatic = TriangleMesh(1, false, UnitBox());
    std::unique_ptr<GMesh> defaultAnimated = TriangleMesh(2, true, UnitBox());
    std::unique_ptr<GMesh> staticMesh = TriangleMesh(3, false, UnitBox());
    std::unique_ptr<GMesh> animatedMesh = TriangleMesh(4, true, UnitBox());
    GAnimation defaultAnimation{1, "default"};
    GAnimation walk{2, "walk"};
    GTexture white{1, "white"};
    GTexture paint{2, "paint"};

    // A twin of the static mesh at (x, y, 0), unturned, with the flags and player given, filed in its
    // section of the scene.
    GFXModeledObject* PlacedTwin(GFXScene& scene, uint32_t id, const GMapObjectBaseTemplate* objectTemplate,
                                 uint32_t flags, uint32_t player, float x, float y) {
        GFXTwinPair twins{};
        GFXModeledObject* twin =
            CreateModeledTwin(twins, 0, scene, id, objectTemplate, staticMesh.get(), 1.0f);
        twin->SetMesh(staticMesh.get());
        twin->matrix = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0};
        twin->flags |= flags;
        twin->playerIndex = player;
        twin->PlaceInSection(scene, x, y);
        return twin;
    }
};

} // namespace test
