// The frame's culling: what each view files from the sections, the scene flags, the fitted planes and
// one interpolation per twin per frame.
#include "cull_fixture.h"
#include "render/gfx_light_object.h"

#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

class Culling : public test::CullFixture {};

TEST_F(Culling, NothingInViewLeavesTheFlagsClearAndFitsTheZoomedOutPlanes) {
    // Straight up from beside the map: no section in view.
    LookFrom({-3000, -3000, 600}, {0.0f, -0.6f, 0.8f});
    settings.zoomedOutFarPlane = 1500.0f;
    scene->borderVisible = 1;
    scene->waterVisible = 1;
    {
        GFXORMFrame frame(orm(), true);
        Cull(frame);
        EXPECT_EQ(frame.mainSet.TwinCount(), 0u);
    }
    EXPECT_EQ(scene->borderVisible, 0);
    EXPECT_EQ(scene->waterVisible, 0);
    EXPECT_EQ(scene->camera.nearDistance, 8.0f);
    EXPECT_EQ(scene->camera.farDistance, 1500.0f);
    EXPECT_TRUE(modules.terrain.PassLists().Shadow().empty());
}

TEST_F(Culling, PlanesFitTheVisibleSectionsAndBorderSectionsSetTheFlag) {
    // Sections count as seen when something of them is filed: a twin in the middle, one in column 0.
    MakeTwin<GFXModeledObject>(1, 2048, 2048);
    MakeTwin<GFXModeledObject>(2, 200, 2048);
    {
        GFXORMFrame frame(orm(), true);
        Cull(frame);
    }
    const GCamera& camera = scene->camera;
    EXPECT_GE(camera.nearDistance, 8.0f);
    EXPECT_LE(camera.farDistance, 5000.0f);
    EXPECT_LT(camera.nearDistance, camera.farDistance);
    // The far plane passes through eye + forward x far, facing back.
    const auto& far = camera.frustumPlanes[GCamera::Far];
    const GCamera::vec3 p{camera.position.x + camera.forward.x * camera.farDistance,
                          camera.position.y + camera.forward.y * camera.farDistance,
                          camera.position.z + camera.forward.z * camera.farDistance};
    EXPECT_NEAR(far.x * p.x + far.y * p.y + far.z * p.z + far.w, 0.0f, 0.01f);
    // The middle view sees no edge; one looking at column 0 does.
    EXPECT_EQ(scene->borderVisible, 0);
    LookFrom({200, 1500, 600}, {0, 0.6f, -0.8f});
    {
        GFXORMFrame frame(orm(), true);
        Cull(frame);
    }
    EXPECT_EQ(scene->borderVisible, 1);
}

TEST_F(Culling, EachViewFilesWhatItsRulesAllow) {
    struct Case {
        const char* what;
        uint32_t flags;
        float opacity;
        bool main, shadow, fog;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{"plain", 0, 1.0f, true, true, true},
                          Case{"detached", GFXTwinFlags::Detached, 1.0f, false, false, false},
                          Case{"opacity 0", 0, 0.0f, false, false, false},
                          Case{"no shadow", GFXTwinFlags::NoShadow, 1.0f, true, false, true},
                          Case{"NaN opacity, drawn transparent", 0, nan, true, true, true}}) {
        SCOPED_TRACE(c.what);
        scene = grids.MakeScene();
        scene->flyMode = 1;
        scene->cameraState.farPlane = 5000.0f;
        LookFrom({2048, 1500, 600}, {0, 0.6f, -0.8f});
        scene->shadowProjector.shadowMap = modules.targets.ShadowMap();
        scene->shadowProjector.shadowDepth = modules.targets.ShadowDepth();
        auto& twin = MakeTwin<GFXModeledObject>(1, 2048, 2048);
        twin.fogSection = &scene->FogSections().front();
        twin.flags = c.flags;
        twin.opacity = c.opacity;
        GFXORMFrame frame(orm(), true);
        Cull(frame);
        EXPECT_EQ(frame.mainSet.TwinCount(), c.main ? 1u : 0u);
        EXPECT_EQ(frame.shadowSet.Empty(), !c.shadow);
        EXPECT_EQ(frame.fogSet.Empty(), !c.fog);
    }
}

TEST_F(Culling, EveryTwinIsInterpolatedOncePerFrameAndOnlyWhereAViewLooks) {
    scene->shadowProjector.shadowMap = modules.targets.ShadowMap();
    scene->shadowProjector.shadowDepth = modules.targets.ShadowDepth();
    auto& seen = MakeTwin<GFXModeledObject>(1, 2048, 2048);
    const auto seenMoving = Moving({2040, 2048, 0}, {2056, 2048, 0});
    seen.movement = seenMoving;
    // Below the camera's view, in a section the main view sees: the main view files none of its
    // list, so the twin is interpolated apart from the twins it files.
    auto& beside = MakeTwin<GFXModeledObject>(3, 2300, 1540);
    const auto besideMoving = Moving({2296, 1540, 0}, {2304, 1540, 0});
    beside.movement = besideMoving;
    // Behind the camera and out of the shadow's reach.
    auto& unseen = MakeTwin<GFXModeledObject>(2, 3900, 100);
    const auto unseenMoving = Moving({3900, 100, 0}, {3910, 100, 0});
    unseen.movement = unseenMoving;
    for (int frame = 1; frame <= 2; ++frame) {
        GFXORMFrame objects(orm(), true);
        Cull(objects, 0.5f);
        EXPECT_EQ(objects.mainSet.TwinCount(), 1u);
        EXPECT_EQ(seenMoving->calls, frame);
        EXPECT_EQ(besideMoving->calls, frame);
    }
    // Without the shadow walk, the main view alone still interpolates the twin its walks skipped.
    scene->shadowProjector.shadowMap = nullptr;
    GFXORMFrame objects(orm(), true);
    Cull(objects, 0.25f);
    EXPECT_EQ(besideMoving->calls, 3);
    EXPECT_EQ(seenMoving->calls, 3);
    EXPECT_EQ(unseenMoving->calls, 0);
    EXPECT_FLOAT_EQ(seen.matrix[3], 2044.0f);
    EXPECT_FLOAT_EQ(beside.matrix[3], 2298.0f);
}

// Point lights reach the light sets of the twins the main view files; a scene without light twins
// empties them (the gathering is skipped, with the same result), and so does the setting turned off.
TEST_F(Culling, DrawnTwinsGatherTheLightsThatReachThem) {
    struct Case {
        const char* what;
        bool light, setting;
        uint32_t lights;
    };
    for (const Case& c : {Case{"a light near the twin", true, true, 1}, Case{"no light twin", false, true, 0},
                          Case{"lights turned off", true, false, 0}}) {
        SCOPED_TRACE(c.what);
        scene = grids.MakeScene();
        scene->flyMode = 1;
        scene->cameraState.farPlane = 5000.0f;
        LookFrom({2048, 1500, 600}, {0, 0.6f, -0.8f});
        auto& twin = MakeTwin<GFXModeledObject>(1, 2048, 2048);
        // What an earlier frame left.
        const GFXGatheredLight stale{5, {}};
        twin.lightSet.Assign({&stale, 1});
        if (c.light) {
            auto* light = scene->NewTwin<GFXLightObject>(2, nullptr, 1000.0f);
            light->position = {2060.0f, 2048.0f, 20.0f};
            light->reach = 100.0f;
            light->brightness = 1.0f;
            light->PlaceInSection(*scene, 2060.0f, 2048.0f);
        }
        EXPECT_EQ(scene->LinkedTwins(GFXTwinKind::Light), c.light ? 1u : 0u);
        settings.pointLights = c.setting;
        GFXORMFrame frame(orm(), true);
        Cull(frame);
        ASSERT_EQ(frame.mainSet.TwinCount(), 1u);
        EXPECT_EQ(twin.lightSet.Count() > 0 ? 1u : 0u, c.lights);
    }
}

// The terrain passes' lists come from the walks: the overlay sections from the sections the main view
// draws something of (here only the twin's section (4, 4), block 36), the shadow blocks from the shadow
// view. Placement corners that are no number or far out of range still give defined sections.
TEST_F(Culling, TheWalksFileTheTerrainPassLists) {
    MakeTwin<GFXModeledObject>(1, 2048, 2048);
    scene->shadowProjector.shadowMap = modules.targets.ShadowMap();
    scene->shadowProjector.shadowDepth = modules.targets.ShadowDepth();
    const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 1.0e30f;
    struct Case {
        const char* what;
        std::array<float, 4> placement;
        bool overlay;
    };
    for (const Case& c : {Case{"around the twin", {1000, 1000, 2500, 2500}, true},
                          Case{"beside it", {0, 0, 2000, 2000}, false},
                          Case{"corners not numbers", {nan, nan, 2500, 2500}, true},
                          Case{"corners out of range", {-huge, -huge, huge, huge}, true}}) {
        SCOPED_TRACE(c.what);
        scene->overlayPlacement = c.placement;
        GFXORMFrame frame(orm(), true);
        Cull(frame);
        GFXTerrainPassLists& lists = modules.terrain.PassLists();
        using Sections = std::vector<std::pair<uint32_t, uint32_t>>;
        const Sections expected = c.overlay ? Sections{{4, 4}} : Sections{};
        EXPECT_EQ(Sections(lists.Overlay().begin(), lists.Overlay().end()), expected);
        const auto shadow = lists.Shadow();
        EXPECT_NE(std::find(shadow.begin(), shadow.end(), 36u), shadow.end());
    }
}

TEST_F(Culling, SelectionAndLiveHighlightsColourTheMainSet) {
    auto& selected = MakeTwin<GFXModeledObject>(1, 2048, 2048);
    auto& flashed = MakeTwin<GFXModeledObject>(2, 2060, 2048);
    auto& faded = MakeTwin<GFXModeledObject>(3, 2070, 2048);
    scene->selectedObjects = {1, 2, 3};
    settings.selectionColour = {0.0f, 1.0f, 0.0f};
    scene->highlights[2] = {{1.0f, 0.0f, 0.0f, 0.5f}, 0.0f};
    scene->highlights[3] = {{0.0f, 0.0f, 1.0f, 1.0f}, -0.5f};
    GFXORMFrame frame(orm(), true);
    Cull(frame);
    std::map<const void*, std::array<float, 4>> colours;
    for (const auto& [key, colour] : frame.mainSet.Highlights(false))
        colours[reinterpret_cast<const void*>(std::get<2>(key))] = colour;
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[&selected], (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(colours[&flashed], (std::array<float, 4>{1, 0, 0, 0.5f}));
    EXPECT_EQ(colours[&faded], (std::array<float, 4>{0, 1, 0, 1}));
}

TEST_F(Culling, BadViewsFaultNothing) {
    // A camera standing inside a twin, and a zero-size screen, give no fault.
    auto& around = MakeTwin<GFXModeledObject>(1, 2048, 1500);
    around.matrix = {100, 0, 0, 2048, 0, 100, 0, 1500, 0, 0, 100, 0};
    around.scale = {100.0f, 100.0f, 100.0f};
    LookFrom({2048, 1500, 50}, {0, 0.6f, -0.8f});
    {
        GFXORMFrame frame(orm(), true);
        Cull(frame);
    }
    LookFrom({2048, 1500, 600}, {0, 0.6f, -0.8f}, 0, 0);
    {
        GFXORMFrame frame(orm(), true);
        Cull(frame);
    }
    EXPECT_GE(scene->camera.nearDistance, 8.0f);
    EXPECT_EQ(test::LogCountStarting("Raster Error"), 0u);
}

} // namespace
