// Each map's two scenes: built from the map's grids, driven by the step through the scene renderer.
#include "core/engine_globals.h"
#include "map/g_ai_map.h"
#include "objects/g_twin_records.h"
#include "raster/raster_state.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_scene_renderer.h"
#include "render/gfx_sphere_icon.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Owns at most one map at a time. Tests build it through NewMap and reach its scenes with
// MapScene, which builds them, or FindMapScene, which only looks them up.
class MapScenes : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineGlobals(); }
    void TearDown() override {
        // The map must go while the engine globals are still loaded. Left to the fixture's
        // destructor, it would be destroyed after TearDown had unloaded them.
        map.reset();
        Raster().textureManager.DeleteAll();
        UnloadEngineGlobals();
    }

    // Width and height count cells, 16 to a section: 48 by 32 gives 3 by 2 sections.
    std::unique_ptr<GAIMap> NewMap(uint32_t index, uint32_t width, uint32_t height) {
        GMapContext context;
        context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
        return std::make_unique<GAIMap>(context, index, "Test", width, height);
    }

    test::ScopedTempFolder folder;
    std::unique_ptr<GAIMap> map;
};

TEST_F(MapScenes, TwoScenesAreBuiltFromTheMapsGrids) {
    map = NewMap(2, 48, 32);
    map->SetElevation(17, 3, 90);
    // Looking a scene up does not build it, so the result is null until MapScene has been called.
    EXPECT_EQ(FindMapScene(*map, 0), nullptr);
    GFXScene& first = MapScene(*map, 0);
    GFXScene& second = MapScene(*map, 1);
    EXPECT_NE(&first, &second);
    EXPECT_EQ(FindMapScene(*map, 0), &first);
    for (GFXScene* scene : {&first, &second}) {
        EXPECT_EQ(scene->mapIndex, 2u);
        EXPECT_EQ(scene->sectionsAcross, 3u);
        EXPECT_EQ(scene->sectionsDown, 2u);
        EXPECT_EQ(scene->GetElevation(17, 3), 90);
        EXPECT_EQ(scene->FogSections().size(), map->FogSections().size());
        // Section (2, 1) is the last of the 3 by 2, so it must point at the last fog section of
        // its own scene, not at the map's or the other scene's.
        EXPECT_EQ(scene->Section(2, 1).fogSection, &scene->FogSections().back());
    }
}

TEST_F(MapScenes, TheStepResetsAndFinishesTheWrittenScenesBoundsAndDeletesItsRetiredTwins) {
    map = NewMap(0, 32, 32);
    GFXSceneRenderer renderer;
    // Nothing has called MapScene yet. This first call of the step gets the scenes built, which is
    // why the lookup below can be dereferenced.
    renderer.DeleteRetiredTwins({map.get(), 1});
    GFXScene& written = *FindMapScene(*map, 1);
    // A marker left from an earlier pass, which BeginObjectPass has to clear.
    written.hiddenMarkers.push_back({9, nullptr, 1.0f, 2.0f});
    renderer.BeginObjectPass({map.get(), 1});
    EXPECT_TRUE(written.hiddenMarkers.empty());
    auto* icon = written.NewTwin<GFXSphereIcon>(5, nullptr, 1.0f);
    icon->position = {600.0f, 600.0f, 300.0f};
    // At 512 units to a section, 600 falls in section 1 on both axes.
    icon->PlaceInSection(written, 600.0f, 600.0f);
    renderer.FinishObjectPass({map.get(), 1});
    // The icon stands at height 300 and its bounds reach 16 above it. The section's own box is
    // read only after FinishObjectPass.
    EXPECT_EQ(written.Section(1, 1).box.max[2], 316.0f);
    // The scene not written is left as it was.
    EXPECT_EQ(FindMapScene(*map, 0)->Section(1, 1).twinLists[0].box.max[2], -FLT_MAX);

    // Retire only queues the twin. DeleteRetiredTwins at the start of the next step frees it, so
    // icon must not be used after that call.
    icon->Retire();
    renderer.DeleteRetiredTwins({map.get(), 1});
    EXPECT_EQ(written.Section(1, 1).twinLists[static_cast<int>(GFXTwinKind::SphereIcon)].head, nullptr);
}

TEST_F(MapScenes, TwinsStillInAMapsScenesGoWithTheMap) {
    map = NewMap(0, 16, 16);
    GFXScene& scene = MapScene(*map, 0);
    // One twin is filed in a section and the next is retired without ever being placed, so the
    // map's destruction has to free twins held in either way.
    scene.NewTwin<GFXSphereIcon>(1, nullptr, 1.0f)->PlaceInSection(scene, 1.0f, 1.0f);
    scene.NewTwin<GFXSphereIcon>(2, nullptr, 1.0f)->Retire();
    // The address sanitizer reports any twin the map's destruction leaves behind.
    map.reset();
}

TEST_F(MapScenes, AChildsTwinIsKeptUnderItsOwnIdAndLeavesTheParentsTwinTheOneFollowed) {
    map = NewMap(0, 16, 16);
    // Builds the scenes before anything is fed; the lookup further down is dereferenced without a
    // check.
    MapScene(*map, 0);
    GMapRenderScenes& feed = *map->RenderScenes;
    GModeledTwinRecord parent;
    parent.objectId = 7;
    parent.matrix[0][0] = parent.matrix[1][1] = parent.matrix[2][2] = 1.0f;
    feed.FeedModeled(0, parent);
    GFXScene& scene = *FindMapScene(*map, 0);
    const GFXMapObjectBase* parentTwin = scene.FindParentTwin(7);
    ASSERT_NE(parentTwin, nullptr);
    GModeledTwinRecord child = parent;
    // The child keeps the parent's objectId 7 and adds its own id. Filing its twin under 7 would
    // make it take the parent's place.
    child.childId = 8;
    feed.FeedModeled(0, child);
    EXPECT_EQ(scene.FindParentTwin(7), parentTwin);
    // Had the child's twin displaced the parent's, feeding the parent again would have to replace
    // a twin. The empty retired list shows that both were kept.
    feed.FeedModeled(0, parent);
    EXPECT_TRUE(scene.RetiredTwins().empty());

    // Retiring by the child's id must reach the child's twin alone; the parent stays findable even
    // after the deletion.
    feed.RetireObjectTwins(8);
    ASSERT_EQ(scene.RetiredTwins().size(), 1u);
    EXPECT_NE(scene.RetiredTwins()[0], parentTwin);
    EXPECT_EQ(scene.RetiredTwins()[0]->ownerId, 8u);
    scene.DeleteRetiredTwins();
    EXPECT_EQ(scene.FindParentTwin(7), parentTwin);
}

TEST_F(MapScenes, AChildOfAParentWithNoTwinIsFollowedByNoSibling) {
    map = NewMap(0, 16, 16);
    MapScene(*map, 0);
    GMapRenderScenes& feed = *map->RenderScenes;
    GModeledTwinRecord child;
    child.objectId = 7;
    child.childId = 8;
    feed.FeedModeled(0, child);
    GParticleTwinRecord emitter;
    emitter.objectId = 7;
    emitter.childId = 9;
    // An emitter is marked as a child by this flag as well as by its childId. The parent's emitter
    // below sets neither.
    emitter.child = true;
    feed.FeedParticle(0, emitter);
    GFXScene& scene = *FindMapScene(*map, 0);
    // Neither sibling may stand in for the missing parent, or the other one would follow it.
    EXPECT_EQ(scene.FindParentTwin(7), nullptr);

    // A particle effect carrying children: its own emitter twin is the one they follow.
    GParticleTwinRecord parentEmitter;
    parentEmitter.objectId = 7;
    feed.FeedParticle(0, parentEmitter);
    const GFXMapObjectBase* parentTwin = scene.FindParentTwin(7);
    ASSERT_NE(parentTwin, nullptr);
    // The children are fed again now that the parent's twin exists, to show that a later refresh
    // does not take its place either.
    feed.FeedModeled(0, child);
    feed.FeedParticle(0, emitter);
    EXPECT_EQ(scene.FindParentTwin(7), parentTwin);
}

} // namespace
