// Render twins fed from the map objects' twin records.
#include "modeled_resources.h"
#include "objects/g_twin_records.h"
#include "render/gfx_light_object.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_sphere_icon.h"
#include "render/gfx_twin_feed.h"
#include "render_test_support.h"

namespace {

class TwinFeed : public test::ModeledResources {
protected:
    // The twins in the list of that kind in the section, head to tail.
    std::vector<const GFXMapObjectBase*> Listed(uint32_t sx, uint32_t sy, GFXTwinKind kind) {
        std::vector<const GFXMapObjectBase*> twins;
        for (const GFXMapObjectBase* t = scene->Section(sx, sy).List(kind).head; t; t = t->Next())
            twins.push_back(t);
        return twins;
    }

    GModeledTwinRecord Modeled(GMesh* mesh, bool masked, float x, float y) {
        GModeledTwinRecord record;
        record.objectId = 12;
        record.mesh = mesh;
        record.masked = masked;
        record.animated = mesh->animated;
        record.matrix[0][0] = record.matrix[1][1] = record.matrix[2][2] = 1.0f;
        record.matrix[0][3] = x;
        record.matrix[1][3] = y;
        record.texture = &paint;
        record.player = 3;
        record.view = 700.0f;
        return record;
    }

    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    GFXTwinPair twins{};
};

TEST_F(TwinFeed, LightAndIconRecordsPlaceTwinsAndDetachThem) {
    GLightTwinRecord light;
    light.objectId = 4;
    light.position = {700, 100, 5};
    light.colour = {1, 2, 3};
    light.range = 9.0f;
    FeedLightTwin(twins, 1, *scene, light);
    auto* lightTwin = static_cast<GFXLightObject*>(twins[1]);
    ASSERT_NE(lightTwin, nullptr);
    EXPECT_EQ(twins[0], nullptr);
    EXPECT_EQ(lightTwin->colour, (GFXVec3{1, 2, 3}));
    EXPECT_EQ(lightTwin->reach, 9.0f);
    EXPECT_EQ(Listed(1, 0, GFXTwinKind::Light), std::vector<const GFXMapObjectBase*>{lightTwin});

    light.detached = true;
    FeedLightTwin(twins, 1, *scene, light);
    EXPECT_EQ(twins[1], lightTwin);
    EXPECT_NE(lightTwin->flags & GFXTwinFlags::Detached, 0u);
    light.detached = false;
    light.position = {100, 1100, 5};
    FeedLightTwin(twins, 1, *scene, light);
    EXPECT_EQ(lightTwin->flags & GFXTwinFlags::Detached, 0u);
    EXPECT_TRUE(Listed(1, 0, GFXTwinKind::Light).empty());
    EXPECT_EQ(Listed(0, 2, GFXTwinKind::Light), std::vector<const GFXMapObjectBase*>{lightTwin});

    GSphereIconRecord icon;
    icon.position = {10, 10, 0};
    icon.size = 6.0f;
    icon.colour = {0.5f, 0, 0, 1};
    GFXTwinPair icons{};
    FeedSphereIconTwin(icons, 0, *scene, icon);
    auto* iconTwin = static_cast<GFXSphereIcon*>(icons[0]);
    ASSERT_NE(iconTwin, nullptr);
    EXPECT_EQ(iconTwin->radius, 6.0f);
    EXPECT_EQ(iconTwin->colour[0], 0.5f);
    EXPECT_EQ(Listed(0, 0, GFXTwinKind::SphereIcon), std::vector<const GFXMapObjectBase*>{iconTwin});
}

TEST_F(TwinFeed, ModeledRecordsChooseTheKindAndCarryTheirFields) {
    GModeledTwinRecord record = Modeled(staticMesh.get(), true, 600, 40);
    record.flags = GFXTwinFlags::NoReflection;
    record.fadeStart = 0.5f;
    FeedModeledTwin(twins, 0, *scene, record);
    auto* twin = static_cast<GFXModeledObject*>(twins[0]);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Kind(), GFXTwinKind::MaskedModeled);
    EXPECT_EQ(twin->Mesh(), staticMesh.get());
    EXPECT_EQ(twin->texture.Get(), &paint);
    EXPECT_EQ(paint.useCount, 1u);
    EXPECT_EQ(twin->matrix[3], 600.0f);
    EXPECT_EQ(twin->playerIndex, 3u);
    EXPECT_EQ(twin->opacity, 0.5f);
    EXPECT_EQ(twin->viewDistance, 700.0f);
    EXPECT_NE(twin->flags & GFXTwinFlags::NoReflection, 0u);
    EXPECT_EQ(Listed(1, 0, GFXTwinKind::MaskedModeled), std::vector<const GFXMapObjectBase*>{twin});

    // The same kind again: the twin stays and takes the new values.
    record.flags = 0;
    record.matrix[0][3] = 100;
    FeedModeledTwin(twins, 0, *scene, record);
    EXPECT_EQ(twins[0], twin);
    EXPECT_EQ(twin->flags & GFXTwinFlags::NoReflection, 0u);
    EXPECT_EQ(Listed(0, 0, GFXTwinKind::MaskedModeled), std::vector<const GFXMapObjectBase*>{twin});

    // A detached record hides it where it is.
    record.detached = true;
    FeedModeledTwin(twins, 0, *scene, record);
    EXPECT_EQ(twins[0], twin);
    EXPECT_NE(twin->flags & GFXTwinFlags::Detached, 0u);
    EXPECT_TRUE(scene->RetiredTwins().empty());
}

TEST_F(TwinFeed, ModeledTwinsAreReplacedForANewKindOrWhenRenewed) {
    GModeledTwinRecord record = Modeled(staticMesh.get(), false, 50, 50);
    FeedModeledTwin(twins, 0, *scene, record);
    GFXMapObjectBase* first = twins[0];

    record.mesh = animatedMesh.get();
    FeedModeledTwin(twins, 0, *scene, record);
    GFXMapObjectBase* second = twins[0];
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Kind(), GFXTwinKind::AnimatedModeled);
    EXPECT_EQ(static_cast<GFXModeledObject*>(second)->Mesh(), animatedMesh.get());

    record.flags = GModeledTwinRecord::Renew;
    FeedModeledTwin(twins, 0, *scene, record);
    EXPECT_NE(twins[0], second);
    EXPECT_EQ(scene->RetiredTwins(), (std::vector<GFXMapObjectBase*>{first, second}));
    scene->DeleteRetiredTwins();
    EXPECT_EQ(Listed(0, 0, GFXTwinKind::AnimatedModeled), std::vector<const GFXMapObjectBase*>{twins[0]});
}

} // namespace
