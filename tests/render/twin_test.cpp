// Render twins: list links, placement, detaching, retirement and the simple kinds' bounds and picks.
#include "render/gfx_light_object.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_sphere_icon.h"
#include "render/gfx_twin_pair.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Drives render twins directly, without records: the scene allocates a twin, PlaceInSection or
// LinkToSection puts it into a section's doubly linked list for its kind, and Retire queues it
// until DeleteRetiredTwins unlinks and frees it. The fixture's Icon makes placed sphere icons, and
// IconIds reads a list back while checking its links. Other tests cover the pair helpers, list
// boxes, ray picks and two scenes used by two threads at once.
constexpr int IconList = static_cast<int>(GFXTwinKind::SphereIcon);

class Twins : public ::testing::Test {
protected:
    // The bounds are reset before a twin is placed, as the box test expects boxes that hold
    // nothing but its own twins.
    Twins() : grids(4, 4), scene(grids.MakeScene()) { scene->ResetSectionBounds(); }

    // Makes an icon and links it at (x, y). The position is set before placing because placing
    // grows the list's box. The pointer does not own the twin; it is valid until the scene deletes
    // it.
    GFXSphereIcon* Icon(uint32_t id, float x, float y) {
        auto* icon = scene->NewTwin<GFXSphereIcon>(id, nullptr, 500.0f);
        icon->position = {x, y, 0.0f};
        icon->PlaceInSection(*scene, x, y);
        return icon;
    }

    // The ids of a section's sphere icons from head to tail, checking the links both ways.
    std::vector<uint32_t> IconIds(uint32_t sx, uint32_t sy) {
        const GFXTwinList& list = scene->Section(sx, sy).twinLists[IconList];
        std::vector<uint32_t> ids;
        const GFXMapObjectBase* previous = nullptr;
        for (const GFXMapObjectBase* twin = list.head; twin; twin = twin->Next()) {
            EXPECT_EQ(twin->Previous(), previous);
            ids.push_back(twin->objectId);
            previous = twin;
            // Ends the walk if broken links form a loop, so the test fails instead of hanging.
            if (ids.size() > 100) break;
        }
        // For an empty list previous is still null, so the tail must be null too.
        EXPECT_EQ(list.tail, previous);
        return ids;
    }

    TestSceneGrids grids;
    std::unique_ptr<GFXScene> scene;
};

TEST_F(Twins, PlacingOutsideTheGridLinksIntoTheNearestBorderSection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        uint32_t sx, sy;
    };
    uint32_t id = 1;
    // Coordinates beyond the grid are clamped: 5000 gives the last column, 3. Values that are not
    // finite give 0, so infinity lands in column 0 and not in 3.
    for (const Case& c : {Case{-100.0f, 700.0f, 0, 1}, Case{5000.0f, 700.0f, 3, 1}, Case{700.0f, 1e30f, 1, 3},
                          Case{nan, 700.0f, 0, 1}, Case{std::numeric_limits<float>::infinity(), nan, 0, 0}}) {
        GFXMapObjectBase* twin = Icon(id++, c.x, c.y);
        EXPECT_EQ(twin->Section(), &scene->Section(c.sx, c.sy)) << c.x << "," << c.y;
    }
}

TEST_F(Twins, PlacingAgainInTheSameSectionKeepsTheListOrder) {
    Icon(1, 10.0f, 10.0f);
    GFXMapObjectBase* second = Icon(2, 20.0f, 20.0f);
    Icon(3, 30.0f, 30.0f);
    // The twin in the middle is the one moved, as unlinking and appending it would show up as 1,
    // 3, 2.
    second->PlaceInSection(*scene, 25.0f, 25.0f);
    second->PlaceInSection(*scene, 25.0f, 25.0f);
    EXPECT_EQ(IconIds(0, 0), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(Twins, MovingToAnotherSectionUnlinksAndAppendsAtTheNewTail) {
    GFXMapObjectBase* first = Icon(1, 10.0f, 10.0f);
    Icon(2, 20.0f, 20.0f);
    GFXMapObjectBase* last = Icon(3, 30.0f, 30.0f);
    Icon(4, 600.0f, 10.0f);
    // The head and then the tail leave section (0, 0), which must make twin 2 both its head and
    // its tail. They are appended behind twin 4 in the order of the calls: 4, 1, 3.
    first->PlaceInSection(*scene, 600.0f, 20.0f);
    last->PlaceInSection(*scene, 600.0f, 30.0f);
    EXPECT_EQ(IconIds(0, 0), (std::vector<uint32_t>{2}));
    EXPECT_EQ(IconIds(1, 0), (std::vector<uint32_t>{4, 1, 3}));
    EXPECT_EQ(first->Section(), &scene->Section(1, 0));
}

TEST_F(Twins, LinkingATwinThatIsInAListAlreadyMovesItInsteadOfLooping) {
    GFXMapObjectBase* first = Icon(1, 10.0f, 10.0f);
    GFXMapObjectBase* tail = Icon(2, 20.0f, 20.0f);
    // Appending the twin that is already the tail would link it to itself if it were not taken out
    // first.
    tail->LinkToSection(scene->Section(0, 0));
    // Unlike PlaceInSection, LinkToSection moves a twin to the end even within its own section, so
    // 1, 2 becomes 2, 1.
    first->LinkToSection(scene->Section(0, 0));
    EXPECT_EQ(IconIds(0, 0), (std::vector<uint32_t>{2, 1}));
    first->LinkToSection(scene->Section(2, 2));
    EXPECT_EQ(IconIds(0, 0), (std::vector<uint32_t>{2}));
    EXPECT_EQ(IconIds(2, 2), (std::vector<uint32_t>{1}));
}

TEST_F(Twins, TheSceneCountsTheLinkedTwinsOfEachKind) {
    GFXSphereIcon* first = Icon(1, 100.0f, 100.0f);
    GFXSphereIcon* second = Icon(2, 700.0f, 100.0f);
    EXPECT_EQ(scene->LinkedTwins(GFXTwinKind::SphereIcon), 2u);
    // Moving and linking again keep the count.
    second->PlaceInSection(*scene, 100.0f, 100.0f);
    first->LinkToSection(scene->Section(3, 3));
    EXPECT_EQ(scene->LinkedTwins(GFXTwinKind::SphereIcon), 2u);
    first->Unlink();
    // Unlinking a twin that is in no list must change nothing: the count drops from 2 to 1, not to
    // 0.
    first->Unlink();
    EXPECT_EQ(scene->LinkedTwins(GFXTwinKind::SphereIcon), 1u);
    EXPECT_EQ(scene->LinkedTwins(GFXTwinKind::Light), 0u);
    // A new twin is not counted until it is placed.
    auto* light = scene->NewTwin<GFXLightObject>(3, nullptr, 1.0f);
    EXPECT_EQ(scene->LinkedTwins(GFXTwinKind::Light), 0u);
    light->PlaceInSection(*scene, 100.0f, 100.0f);
    EXPECT_EQ(scene->LinkedTwins(GFXTwinKind::Light), 1u);
}

TEST_F(Twins, RetiredTwinsStayDrawnUntilTheSafePointDeletesThemOnce) {
    GFXMapObjectBase* gone = Icon(1, 10.0f, 10.0f);
    Icon(2, 20.0f, 20.0f);
    gone->Retire();
    // The second call must not queue the twin again, or it would be deleted twice.
    gone->Retire();
    EXPECT_EQ(IconIds(0, 0), (std::vector<uint32_t>{1, 2}));
    ASSERT_EQ(scene->RetiredTwins().size(), 1u);
    // Deleted twice would be a double free under the address sanitizer.
    scene->DeleteRetiredTwins();
    EXPECT_TRUE(scene->RetiredTwins().empty());
    EXPECT_EQ(IconIds(0, 0), (std::vector<uint32_t>{2}));
}

TEST_F(Twins, ATwinRetiredBeforeItWasPlacedIsStillDeleted) {
    auto* twin = scene->NewTwin<GFXLightObject>(1, nullptr, 1.0f);
    // This twin is in no section list, so deleting it has to work without anything to unlink.
    twin->Retire();
    scene->DeleteRetiredTwins();
    EXPECT_TRUE(scene->RetiredTwins().empty());
}

TEST_F(Twins, DeletedTwinsGiveTheirMemoryBackForTheNextOnes) {
    GFXMapObjectBase* first = Icon(1, 10.0f, 10.0f);
    // Kept only to compare addresses; the twin behind it is gone after the deletion.
    const void* memory = first;
    first->Retire();
    scene->DeleteRetiredTwins();
    EXPECT_EQ(static_cast<const void*>(Icon(2, 10.0f, 10.0f)), memory);
}

// Each scene is touched by one thread only, so the test itself needs no lock. Whatever the scenes'
// twins share behind NewTwin, PlaceInSection and Retire is what gets used from both sides at once.
TEST(TwinThreads, BothThreadsRetireIntoTheirOwnScenesAtOnce) {
    TestSceneGrids grids(2, 2);
    auto written = grids.MakeScene();
    auto drawn = grids.MakeScene();
    constexpr uint32_t Count = 2000;
    std::vector<GFXMapObjectBase*> writtenTwins, drawnTwins;
    for (uint32_t i = 0; i < Count; ++i) {
        writtenTwins.push_back(written->NewTwin<GFXSphereIcon>(i, nullptr, 1.0f));
        // Spreads the twins along x from 0 to 1023, so the worker's move to (700, 700) takes them
        // out of lists with many neighbours.
        writtenTwins.back()->PlaceInSection(*written, static_cast<float>(i % 1024), 5.0f);
        drawnTwins.push_back(drawn->NewTwin<GFXSphereIcon>(i, nullptr, 1.0f));
        drawnTwins.back()->PlaceInSection(*drawn, 5.0f, static_cast<float>(i % 1024));
    }
    std::thread worker([&] {
        for (GFXMapObjectBase* twin : writtenTwins) {
            twin->PlaceInSection(*written, 700.0f, 700.0f);
            twin->Retire();
        }
    });
    for (GFXMapObjectBase* twin : drawnTwins) {
        twin->Retire();
        twin->Retire();
    }
    // The worker's scene may be read only after the join; before it, the checks would race with
    // the retiring.
    worker.join();
    EXPECT_EQ(written->RetiredTwins().size(), Count);
    EXPECT_EQ(drawn->RetiredTwins().size(), Count);
    written->DeleteRetiredTwins();
    drawn->DeleteRetiredTwins();
    for (const GFXSceneSection& section : written->Sections())
        EXPECT_EQ(section.twinLists[IconList].head, nullptr);
}

TEST_F(Twins, DetachSetsTheFlagAndDropsTheMovement) {
    GFXMapObjectBase* twin = Icon(1, 10.0f, 10.0f);
    // Set beforehand to show that Detach adds its bit and leaves the others alone. The twin also
    // stays in its section list.
    twin->flags = GFXTwinFlags::Selectable;
    twin->Detach();
    EXPECT_EQ(twin->flags, GFXTwinFlags::Selectable | GFXTwinFlags::Detached);
    EXPECT_EQ(twin->movement, nullptr);
    EXPECT_EQ(IconIds(0, 0), (std::vector<uint32_t>{1}));
}

TEST_F(Twins, PairsDetachRetireAndRemakeTheirIcons) {
    GFXTwinPair pair{};
    // Detaching an empty slot does nothing.
    DetachTwin(pair, 0);
    GFXSphereIcon* icon = RefreshSphereIconTwin(pair, 1, *scene, 7, nullptr, 250.0f);
    ASSERT_EQ(pair[1], icon);
    EXPECT_EQ(icon->viewDistance, 250.0f);
    EXPECT_EQ(icon->ownerId, 7u);
    icon->PlaceInSection(*scene, 1.0f, 1.0f);
    DetachTwin(pair, 1);
    EXPECT_TRUE(icon->flags & GFXTwinFlags::Detached);
    // Refreshing a filled slot returns the same twin and clears its Detached flag instead of
    // making a second one.
    EXPECT_EQ(RefreshSphereIconTwin(pair, 1, *scene, 7, nullptr, 250.0f), icon);
    EXPECT_FALSE(icon->flags & GFXTwinFlags::Detached);
    // Retires the one twin, passes over the empty slot 0 and sets the pair to null, so nothing
    // points to a twin that is about to be deleted.
    RetireTwins(pair);
    EXPECT_EQ(pair[1], nullptr);
    EXPECT_EQ(scene->RetiredTwins().size(), 1u);
}

TEST_F(Twins, SimpleKindsGrowTheirListBoxes) {
    auto* dark = scene->NewTwin<GFXLightObject>(1, nullptr, 1.0f);
    // A black light still counts for the box, which takes in its position alone, so min and max
    // are the same point.
    dark->colour = {0.0f, 0.0f, 0.0f};
    dark->position = {10.0f, 20.0f, 30.0f};
    dark->PlaceInSection(*scene, 10.0f, 20.0f);
    const GFXTwinList& lights = scene->Section(0, 0).twinLists[static_cast<int>(GFXTwinKind::Light)];
    EXPECT_EQ(lights.box.min, (GFXVec3{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(lights.box.max, (GFXVec3{10.0f, 20.0f, 30.0f}));

    auto* particles = scene->NewTwin<GFXParticleEffect>(2, nullptr, 1.0f);
    particles->extent = 5.0f;
    // A quarter turn about z, at (100, 200, 300).
    particles->matrix = {0, -1, 0, 100, 1, 0, 0, 200, 0, 0, 1, 300};
    particles->PlaceInSection(*scene, 100.0f, 200.0f);
    const GFXTwinList& effects =
        scene->Section(0, 0).twinLists[static_cast<int>(GFXTwinKind::ParticleEffect)];
    // The centre is the matrix's last column, (100, 200, 300), and the extent of 5 goes to both
    // sides on each axis: x runs from 95 to 105. The quarter turn leaves this cube as it is.
    EXPECT_EQ(effects.box.min, (GFXVec3{95.0f, 195.0f, 295.0f}));
    EXPECT_EQ(effects.box.max, (GFXVec3{105.0f, 205.0f, 305.0f}));
}

TEST_F(Twins, SphereIconPicksTheNearSideWithinTheDepthRange) {
    GFXSphereIcon* icon = Icon(1, 100.0f, 0.0f);
    icon->radius = 10.0f;
    GFXPickRay ray;
    ray.origin = {0.0f, 0.0f, 0.0f};
    ray.direction = {1.0f, 0.0f, 0.0f};
    ray.depthNormal = {1.0f, 0.0f, 0.0f};
    // Goes in as the farthest depth still accepted and comes out as the depth of the hit: centre
    // 100 minus radius 10 is 90. The second call then finds 90 no nearer than 90 and fails.
    float depth = 5000.0f;
    EXPECT_TRUE(icon->HitTest(ray, depth));
    EXPECT_FLOAT_EQ(depth, 90.0f);
    // Not nearer than what was found already.
    EXPECT_FALSE(icon->HitTest(ray, depth));
    float far = 5000.0f;
    // The ray passes 11 from the centre, just outside the radius of 10; a miss must leave the
    // depth unchanged.
    ray.origin = {0.0f, 11.0f, 0.0f};
    EXPECT_FALSE(icon->HitTest(ray, far));
    EXPECT_EQ(far, 5000.0f);
    // Behind the view plane.
    ray.origin = {0.0f, 0.0f, 0.0f};
    // Shifts the depths by -200, so the near side at 90 comes out at -110.
    ray.depthDistance = -200.0f;
    EXPECT_FALSE(icon->HitTest(ray, far));
}

TEST_F(Twins, SimpleKindsDescribeThemselvesAsAnEmptyReference) {
    std::ostringstream text;
    Icon(1, 0.0f, 0.0f)->Describe(text);
    // The expected text is two quote characters with nothing between them, not an empty string.
    EXPECT_EQ(text.str(), "\"\"");
}

} // namespace
