// The main-view tests of particle effects and sphere icons (draw distance, frustum, detaching and
// where they lie against the water) and the particle effects' reflection-view test.
#include "render/gfx_cull_volume.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_sphere_icon.h"
#include "render_test_support.h"
#include "stx/camera.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// GoogleTest builds a new fixture object for each test, so water, scene and twins never carry over
// from one test to the next. Within one test the twins do pile up in the same scene.
class TwinVisibility : public ::testing::Test {
protected:
    TwinVisibility() {
        // Water at height 100 everywhere but the tile holding (600, 40), which has its surface at 300.
        for (GWaterRecord& record : grids.water)
            record.surface = 100;
        // The index is row * stride + column with a stride of across * 16 + 1. Row 1, column 18
        // holds (600, 40) because a tile is 32 units wide: 600 / 32 gives 18 and 40 / 32 gives 1.
        grids.water[1 * (grids.across * 16 + 1) + 18].surface = 300;
        scene = grids.MakeScene();
        // Looking along +x from above the water, far plane at 1000.
        camera.position = {0, 40, 100};
        camera.forward = {1, 0, 0};
        camera.fieldOfView = 60;
        camera.nearDistance = 8;
        camera.farDistance = 1000;
        camera.Update(1920, 1080);
    }

    // The place goes in twice: the matrix holds it in its translation elements 3, 7 and 11, while
    // PlaceInSection files the effect by x and y alone.
    GFXParticleEffect* Effect(float x, float y, float z, float extent, float viewDistance) {
        auto* effect = scene->NewTwin<GFXParticleEffect>(1, nullptr, viewDistance);
        effect->matrix[3] = x;
        effect->matrix[7] = y;
        effect->matrix[11] = z;
        effect->extent = extent;
        effect->PlaceInSection(*scene, x, y);
        return effect;
    }

    // Declared before the scene, so the grids are destroyed after it.
    TestSceneGrids grids{2, 2};
    std::unique_ptr<GFXScene> scene;
    GCamera camera;
};

TEST_F(TwinVisibility, ParticleEffectsPassDistanceFrustumAndDetaching) {
    struct Case {
        const char* what;
        float x, y, z, extent, viewDistance;
        bool skipFrustum, detached, visible;
    };
    // Each rejected case differs from an accepted one in a single value. The effects lie 300 from
    // the eye, so a draw distance of 200 rejects and 5000 passes; at x = -300 only the frustum can
    // reject.
    for (const Case& c : {Case{"ahead", 300, 40, 100, 10, 5000, false, false, true},
                          Case{"beyond its draw distance", 300, 40, 100, 10, 200, false, false, false},
                          Case{"behind the eye", -300, 40, 100, 10, 5000, false, false, false},
                          Case{"behind the eye, frustum skipped", -300, 40, 100, 10, 5000, true, false, true},
                          Case{"detached", 300, 40, 100, 10, 5000, false, true, false}}) {
        GFXParticleEffect* effect = Effect(c.x, c.y, c.z, c.extent, c.viewDistance);
        if (c.detached) effect->Detach();
        bool above = false, below = false;
        EXPECT_EQ(effect->IsVisible(camera, c.skipFrustum, *scene, above, below), c.visible) << c.what;
    }
}

TEST_F(TwinVisibility, TheWaterOfTheTileSaysAboveAndBelow) {
    struct Case {
        float x, z;
        bool above, below;
    };
    // The extent of 10 decides the sides: z 105 spans 95 to 115 and straddles the surface at 100,
    // while 150 and 50 clear it. At x = 600 the span 240 to 260 lies below that tile's 300, though
    // it would be above 100.
    for (const Case& c : {Case{300, 105, true, true}, Case{300, 150, true, false}, Case{300, 50, false, true},
                          Case{600, 250, false, true}}) {
        bool above = false, below = false;
        ASSERT_TRUE(Effect(c.x, 40, c.z, 10, 5000)->IsVisible(camera, true, *scene, above, below));
        EXPECT_EQ(above, c.above) << c.x << "," << c.z;
        EXPECT_EQ(below, c.below) << c.x << "," << c.z;
    }
}

// Comparisons with NaN are false, so a check that only rejects "farther than" would let this
// effect through. The frustum is skipped so that it cannot be what rejects it.
TEST_F(TwinVisibility, AnEffectAtANonFinitePlaceIsNotDrawn) {
    bool above = false, below = false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Effect(nan, 40, 100, 10, 5000)->IsVisible(camera, true, *scene, above, below));
}

// A reflection volume that answers as the test sets and remembers the sphere it was asked about.
class SphereVolume : public GFXCullVolume {
public:
    bool IsSphereVisible(const GFXVec3& centre, float radius) const override {
        askedCentre = centre;
        askedRadius = radius;
        return sees;
    }
    // The hull queries record nothing, so an effect that asked one instead of the sphere would
    // leave askedRadius at 0 and fail the test.
    bool IsHullVisible8(const GFXVec3*) const override { return sees; }
    bool IsHullVisible4(const GFXVec3*) const override { return sees; }

    bool sees = true;
    mutable GFXVec3 askedCentre{};
    mutable float askedRadius = 0.0f;
};

TEST_F(TwinVisibility, ReflectionsTestTheFlagTheReflectedEyeTheVolumeAndDetaching) {
    struct Case {
        const char* what;
        GFXVec3 eye;
        bool noReflection, volumeSees, detached, visible;
    };
    // The draw distance is 500, measured from the eye given: z -200 is 300 away from the effect, z
    // -800 is 900 away.
    for (const Case& c :
         {Case{"seen", {300, 40, -200}, false, true, false, true},
          Case{"kept out of reflections", {300, 40, -200}, true, true, false, false},
          Case{"beyond its draw distance from the reflected eye", {300, 40, -800}, false, true, false, false},
          Case{"outside the volume", {300, 40, -200}, false, false, false, false},
          Case{"detached", {300, 40, -200}, false, true, true, false}}) {
        GFXParticleEffect* effect = Effect(300, 40, 100, 10, 500);
        if (c.noReflection) effect->flags |= GFXTwinFlags::NoReflection;
        if (c.detached) effect->Detach();
        SphereVolume volume;
        volume.sees = c.volumeSees;
        EXPECT_EQ(effect->IsVisibleInReflection(c.eye, volume), c.visible) << c.what;
        // Checked for the visible case only, as a rejected effect need not have asked the volume.
        if (c.visible) {
            EXPECT_EQ(volume.askedCentre, (GFXVec3{300, 40, 100}));
            EXPECT_EQ(volume.askedRadius, 32.0f) << "a fixed radius, whatever the emitter's extent";
        }
    }
}

TEST_F(TwinVisibility, SphereIconsHaveNoDrawDistance) {
    // A view distance of 0 would hide an icon 900 away if it counted.
    auto* icon = scene->NewTwin<GFXSphereIcon>(1, nullptr, 0.0f);
    icon->position = {900, 40, 100};
    icon->radius = 6.0f;
    icon->PlaceInSection(*scene, 900, 40);
    bool above = false, below = false;
    EXPECT_TRUE(icon->IsVisible(camera, false, *scene, above, below));
    EXPECT_TRUE(above && below);
    // Only z changes, so the icon's section still fits its x and y.
    icon->position = {900, 40, -1e5f};
    EXPECT_FALSE(icon->IsVisible(camera, false, *scene, above, below));
    EXPECT_TRUE(icon->IsVisible(camera, true, *scene, above, below));
    // The first call left this flag true, so a later call must have cleared it.
    EXPECT_FALSE(above);
    icon->Detach();
    EXPECT_FALSE(icon->IsVisible(camera, true, *scene, above, below));
}

} // namespace
