// Lights hand their twin records to the map's render scenes: each step's update makes or refreshes the
// twins of the scene copy it writes, and a light that goes retires its twins in both copies.
#include "objects_test_support.h"

#include "base/engine_settings.h"
#include "objects/g_light_object.h"
#include "objects/g_marker_object.h"
#include "raster/g_mesh.h"
#include "raster/raster_state.h"
#include "render/gfx_light_object.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_sphere_icon.h"

namespace objects_test {
namespace {

// Extends the map fixture with a light template and the drawing of hidden units, and empties the
// mesh manager after each test.
class ObjectTwinFeed : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        DrawHiddenUnits(true);
    }
    void TearDown() override {
        // The map goes before the meshes are deleted, while what its objects refer to still
        // exists. The base TearDown runs last because it unloads the engine globals.
        map.reset();
        Raster().meshManager.SetDeferred(false);
        Raster().meshManager.DeleteAll();
        ObjectsTest::TearDown();
    }
    // Gives null when the map creates no object or when the object's kind is not a light, so
    // callers check the result before using it.
    GLightObject* MakeLight(float x, float y) {
        GMapObjectBase* object = map->NewObject(state, lights.get(), index.NextObjectID("Light"), {x, y, 0},
                                                0.0f, {1, 0, 0}, {0, 0, 1}, 0);
        return object ? object->As<GLightObject>() : nullptr;
    }
    // Runs one update that writes scene copy 0 or 1. The hash is required by the call but not
    // looked at here.
    static void Step(GLightObject& light, uint32_t scene) {
        uint32_t hash = 0;
        light.Update(scene, {}, hash);
    }
    // Walks the twin list of the kind in every section, so the count does not depend on where on
    // the map the twin was filed.
    static size_t Count(const GFXScene& scene, GFXTwinKind kind) {
        size_t count = 0;
        for (const GFXSceneSection& section : scene.Sections())
            for (const GFXMapObjectBase* twin = section.twinLists[static_cast<int>(kind)].head; twin;
                 twin = twin->Next())
                ++count;
        return count;
    }

    // The map gets only a raw pointer to the template. This member keeps it alive until after
    // TearDown has destroyed the map.
    std::shared_ptr<GLightObjectTemplate> lights = std::make_shared<GLightObjectTemplate>("Light-Lamp");
};

TEST_F(ObjectTwinFeed, ALightsUpdateFeedsTheSceneCopyItWrites) {
    GLightObject* light = MakeLight(700.0f, 300.0f);
    ASSERT_NE(light, nullptr);
    // Without scenes nothing is fed and nothing fails.
    Step(*light, 0);
    GFXScene& first = MapScene(*map, 0);
    GFXScene& second = MapScene(*map, 1);
    Step(*light, 0);
    EXPECT_EQ(Count(first, GFXTwinKind::Light), 1u);
    EXPECT_EQ(Count(first, GFXTwinKind::SphereIcon), 1u);
    EXPECT_EQ(Count(second, GFXTwinKind::Light), 0u);
    // The light stands at (700, 300) on a map of 512-unit object cells: 700 falls in column 1 and
    // 300 in row 0.
    const GFXMapObjectBase* twin = first.Section(1, 0).twinLists[static_cast<int>(GFXTwinKind::Light)].head;
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->objectId, light->ID);
    // A second step refreshes the same twin rather than adding one.
    Step(*light, 0);
    Step(*light, 1);
    EXPECT_EQ(Count(first, GFXTwinKind::Light), 1u);
    EXPECT_EQ(Count(second, GFXTwinKind::Light), 1u);
    // Switched off, the light's twin is detached in the copy written.
    light->SetEnabled(false);
    Step(*light, 0);
    // The pointer taken after the first step is still good here, because later steps refresh that
    // twin in place. Only copy 0 was stepped since the light was switched off.
    EXPECT_NE(twin->flags & GFXTwinFlags::Detached, 0u);

    map->DeleteObject(light);
    // Two per copy: the light twin and its sphere icon. The second copy has its pair from the
    // single step that wrote scene 1.
    EXPECT_EQ(first.RetiredTwins().size(), 2u);
    EXPECT_EQ(second.RetiredTwins().size(), 2u);
    first.DeleteRetiredTwins();
    second.DeleteRetiredTwins();
    EXPECT_EQ(Count(first, GFXTwinKind::Light) + Count(first, GFXTwinKind::SphereIcon), 0u);
}

TEST_F(ObjectTwinFeed, AMarkersUpdateFeedsItsModeledTwinAndItsRemovalRetiresIt) {
    auto markers = std::make_shared<GMarkerObjectTemplate>("Marker-Post");
    // TearDown switches deferred mode off again, so it does not carry over to later tests.
    Raster().meshManager.SetDeferred(true);
    markers->Mesh = Raster().meshManager.FindOrAdd("post");
    GMapObjectBase* object = map->NewObject(state, markers.get(), index.NextObjectID("Marker"), {100, 600, 0},
                                            0.0f, {1, 0, 0}, {0, 0, 1}, 0);
    ASSERT_NE(object, nullptr);
    auto& marker = *object->As<GMarkerObject>();
    marker.View = 100.0f;
    GFXScene& first = MapScene(*map, 0);
    uint32_t hash = 0;
    marker.Update(0, {}, hash);
    // The marker stands at (100, 600), which falls in column 0 and row 1.
    const GFXMapObjectBase* twin =
        first.Section(0, 1).twinLists[static_cast<int>(GFXTwinKind::StaticModeled)].head;
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->objectId, marker.ID);
    EXPECT_EQ(twin->flags & GFXTwinFlags::Detached, 0u);
    map->DeleteObject(object);
    ASSERT_EQ(first.RetiredTwins().size(), 1u);
    // The same address is expected: retiring hands over the existing twin, and the marker's
    // deletion does not replace it with another record.
    EXPECT_EQ(first.RetiredTwins()[0], twin);
}

} // namespace
} // namespace objects_test
