// Modeled twins: resource rules and use counts, the refresh and replace rules, bounds growth, the ray
// test and the object reference text.
#include "modeled_resources.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "render_test_support.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A section keeps one twin list per kind, indexed by the kind's value.
constexpr int StaticList = static_cast<int>(GFXTwinKind::StaticModeled);

class ModeledTwins : public test::ModeledResources {
protected:
    // The two flags pick one of four kinds, and the kind stays fixed for the twin's life. The mesh
    // passed in only tells animated from static: the new twin holds the built-in mesh of its kind
    // until SetMesh is called.
    GFXModeledObject* Make(bool animated, bool masked) {
        GFXTwinPair twins{};
        return CreateMaskedModeledTwin(twins, 0, *scene, 7, nullptr,
                                       animated ? animatedMesh.get() : staticMesh.get(), masked, 500.0f);
    }

    // Declared before scene because scene is made from it.
    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
};

TEST_F(ModeledTwins, SetMeshKeepsOnlyMeshesOfTheTwinsKind) {
    struct Case {
        bool animatedTwin;
        GMesh* given;
        GMesh* expected;
    };
    // A mesh of the wrong kind is treated like a null one: the twin takes the built-in mesh of its
    // own kind, so it never holds a mesh its kind cannot draw.
    const Case cases[] = {
        {false, staticMesh.get(), staticMesh.get()},     {false, animatedMesh.get(), defaultStatic.get()},
        {false, nullptr, defaultStatic.get()},           {true, animatedMesh.get(), animatedMesh.get()},
        {true, staticMesh.get(), defaultAnimated.get()}, {true, nullptr, defaultAnimated.get()},
    };
    for (const Case& c : cases) {
        for (bool masked : {false, true}) {
            GFXModeledObject* twin = Make(c.animatedTwin, masked);
            twin->SetMesh(c.given);
            EXPECT_EQ(twin->Mesh(), c.expected) << c.animatedTwin << masked;
            EXPECT_EQ(twin->IsAnimated(), c.animatedTwin);
            EXPECT_EQ(twin->HasMask(), masked);
            twin->Destroy();
        }
    }
    // Nothing leaked a use: every twin made above is gone.
    for (const GMesh* mesh :
         {defaultStatic.get(), defaultAnimated.get(), staticMesh.get(), animatedMesh.get()})
        EXPECT_EQ(mesh->useCount, 0u) << mesh->name;
}

TEST_F(ModeledTwins, SettersCountOneUsePerHeldResource) {
    GFXModeledObject* twin = Make(false, false);
    // Make was given staticMesh, yet the use is counted on the built-in mesh.
    EXPECT_EQ(defaultStatic->useCount, 1u);
    twin->SetMesh(staticMesh.get());
    EXPECT_EQ(defaultStatic->useCount, 0u);
    EXPECT_EQ(staticMesh->useCount, 1u);
    // Setting the mesh already held must leave the count at 1, neither adding a second use nor
    // losing the first.
    twin->SetMesh(staticMesh.get());
    EXPECT_EQ(staticMesh->useCount, 1u);
    // The kinds without animation or mask ignore those setters.
    twin->SetAnimation(&walk, 3.0f);
    twin->SetMaskTexture(&paint);
    EXPECT_EQ(walk.useCount, 0u);
    EXPECT_EQ(paint.useCount, 0u);
    twin->Destroy();
    EXPECT_EQ(staticMesh->useCount, 0u);
}

TEST_F(ModeledTwins, ReleasingATextureHandleDropsOneUseAndStopsAtZero) {
    // Two uses against three releases: the counts run 1, 0, 0. The counter is unsigned, so going
    // below zero would wrap round to a huge count.
    GFXAddUse(&paint);
    GFXAddUse(&paint);
    for (const uint32_t expected : {1u, 0u, 0u}) {
        ReleaseResourceHandle(&paint);
        EXPECT_EQ(paint.useCount, expected);
    }
    // A null resource is accepted and does nothing.
    ReleaseResourceHandle(nullptr);
}

TEST_F(ModeledTwins, MissingAnimationAndMaskFallBackToBuiltIns) {
    // The cast holds because both flags are set, which makes the masked animated kind.
    auto* twin = static_cast<GFXModeledObject_Ani_Mask*>(Make(true, true));
    EXPECT_EQ(twin->Animation(), &defaultAnimation);
    twin->SetAnimation(&walk, 1.5f);
    EXPECT_EQ(twin->Animation(), &walk);
    EXPECT_EQ(twin->animationPosition, 1.5f);
    // Null brings back the default animation, but the position given with it is still taken.
    twin->SetAnimation(nullptr, 0.5f);
    EXPECT_EQ(twin->Animation(), &defaultAnimation);
    EXPECT_EQ(walk.useCount, 0u);
    EXPECT_EQ(twin->animationPosition, 0.5f);
    // Unlike the mesh and the animation, the mask starts out empty. White comes in only once
    // SetMaskTexture is called with null.
    EXPECT_EQ(twin->mask.Get(), nullptr);
    twin->SetMaskTexture(nullptr);
    EXPECT_EQ(twin->mask.Get(), &white);
    twin->SetAnimationEnd(4.0f);
    EXPECT_EQ(twin->animationEnd, 4.0f);
    twin->Destroy();
    EXPECT_EQ(white.useCount, 0u);
    EXPECT_EQ(defaultAnimation.useCount, 0u);
}

TEST_F(ModeledTwins, DestroyingMaskedAnimatedTwinDropsExactlyOneUseOfEach) {
    // Declared ahead of the twin, which is destroyed before these textures leave scope.
    GTexture normal{3, "normal"}, overlay{4, "overlay"}, mask{5, "mask"};
    // Uses held elsewhere must survive the twin.
    for (CResourceManaged* r : std::initializer_list<CResourceManaged*>{animatedMesh.get(), &paint, &normal,
                                                                        &overlay, &walk, &mask})
        r->useCount = 2;
    // Each resource goes from 2 to 3 uses while the twin holds it and must come back to 2.
    // Starting from 0 would hide a double release, because releasing stops at zero.
    auto* twin = static_cast<GFXModeledObject_Ani_Mask*>(Make(true, true));
    twin->SetMesh(animatedMesh.get());
    twin->texture.Set(&paint);
    twin->normalMap.Set(&normal);
    twin->overlay.Set(&overlay);
    twin->SetAnimation(&walk, 0.0f);
    twin->SetMaskTexture(&mask);
    twin->Destroy();
    for (CResourceManaged* r : std::initializer_list<CResourceManaged*>{animatedMesh.get(), &paint, &normal,
                                                                        &overlay, &walk, &mask})
        EXPECT_EQ(r->useCount, 2u) << r->name;
}

// A twin is kept when its kind still fits the mesh and, in the masked refresh, the mask wanted.
// The plain refresh also replaces any creature, even when the mesh is unchanged.
TEST_F(ModeledTwins, RefreshKeepsFittingTwinsAndReplacesTheRest) {
    struct Case {
        const char* name;
        bool oldAnimated, oldMasked, creature;
        bool meshAnimated, wantMask;
        bool masked;   // through RefreshMaskedModeledTwin
        bool replaced; // expected
    };
    const Case cases[] = {
        {"same static", false, false, false, false, false, false, false},
        {"static to animated", false, false, false, true, false, false, true},
        {"animated to static", true, false, false, false, false, false, true},
        {"creature, plain refresh", false, false, true, false, false, false, true},
        {"creature, masked refresh", false, false, true, false, false, true, false},
        {"mask added", false, false, false, false, true, true, true},
        {"mask removed", true, true, false, true, false, true, true},
        {"masked, same", true, true, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        GFXTwinPair twins{};
        GMesh* oldMesh = c.oldAnimated ? animatedMesh.get() : staticMesh.get();
        GFXModeledObject* old =
            CreateMaskedModeledTwin(twins, 1, *scene, 9, nullptr, oldMesh, c.oldMasked, 1.0f);
        // Detached is set on the old twin to show that a refresh clears it on a twin that is kept,
        // and that a replacement does not inherit it.
        old->flags |= GFXTwinFlags::Detached | (c.creature ? GFXTwinFlags::Creature : 0u);
        // Retired twins of earlier cases are still in the scene, so only the difference counts.
        const size_t retiredBefore = scene->RetiredTwins().size();
        GMesh* mesh = c.meshAnimated ? animatedMesh.get() : staticMesh.get();
        GFXModeledObject* twin =
            c.masked ? RefreshMaskedModeledTwin(twins, 1, *scene, 9, nullptr, mesh, c.wantMask, 1.0f)
                     : RefreshModeledTwin(twins, 1, *scene, 9, nullptr, mesh, 1.0f);
        EXPECT_EQ(twins[1], twin) << c.name;
        EXPECT_EQ(twin != old, c.replaced) << c.name;
        EXPECT_EQ(scene->RetiredTwins().size() - retiredBefore, c.replaced ? 1u : 0u) << c.name;
        EXPECT_EQ(twin->flags & GFXTwinFlags::Detached, 0u) << c.name;
        EXPECT_EQ(twin->IsAnimated(), c.meshAnimated) << c.name;
        // The plain refresh takes no mask argument: a replacement comes out unmasked, and a twin
        // that is kept stays as it was.
        EXPECT_EQ(twin->HasMask(), c.masked ? c.wantMask : c.replaced ? false : c.oldMasked) << c.name;
        // Only the slot named in the call may change. The other slot belongs to the second scene.
        EXPECT_EQ(twins[0], nullptr) << c.name;
    }
}

TEST_F(ModeledTwins, RefreshOfAnEmptySlotMakesATwin) {
    GFXTwinPair twins{};
    GFXModeledObject* twin = RefreshModeledTwin(twins, 0, *scene, 3, nullptr, animatedMesh.get(), 1.0f);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Kind(), GFXTwinKind::AnimatedModeled);
    // There was no old twin, so nothing may be retired.
    EXPECT_EQ(scene->RetiredTwins().size(), 0u);
}

TEST_F(ModeledTwins, BoundsFollowMatrixMovementAndGroundCircle) {
    // Leaves the bounds inverted, minimum above maximum, so that the first twin added sets them
    // outright.
    scene->ResetSectionBounds();
    GFXModeledObject* twin = Make(false, false);
    twin->SetMesh(staticMesh.get());
    // Turned 90 degrees about z, at (100, 200, 10): the box x range -1 ... 1 becomes the y range.
    twin->matrix = {0, -1, 0, 100, 1, 0, 0, 200, 0, 0, 1, 10};
    // Placing the twin also grows the list's bounds. The mesh box of -1 to 1 in x and y and 0 to 2
    // in z, turned and moved, gives 99 to 101, 199 to 201 and 10 to 12.
    twin->PlaceInSection(*scene, 100.0f, 200.0f);
    const GFXTwinList& list = scene->Section(0, 0).twinLists[StaticList];
    EXPECT_EQ(list.box.min, (GFXVec3{99, 199, 10}));
    EXPECT_EQ(list.box.max, (GFXVec3{101, 201, 12}));
    EXPECT_GT(list.rect.minX, list.rect.maxX) << "no ground circle grows no rectangle";

    // The circle gives the rectangle 100 - 5 = 95 as its least x and 200 + 5 = 205 as its greatest
    // y.
    twin->groundRadius = 5.0f;
    twin->movement = std::make_shared<GFXMapObjectMovement_Strait>();
    auto& strait = static_cast<GFXMapObjectMovement_Strait&>(*twin->movement);
    strait.from = {100, 200, 10};
    strait.to = {150, 200, 10};
    // Refresh grows the same list's bounds again without a reset, and the reference above sees the
    // change. The step ends at x = 150, so with the mesh's half width of 1 the box must reach 151.
    twin->Refresh();
    EXPECT_LE(list.box.min[0], 99.0f);
    EXPECT_GE(list.box.max[0], 151.0f) << "the box covers the whole step's motion";
    EXPECT_EQ(list.rect.minX, 95.0f);
    EXPECT_EQ(list.rect.maxY, 205.0f);
}

TEST_F(ModeledTwins, BoundingRadiusTakesLargestScale) {
    GFXModeledObject* twin = Make(false, false);
    twin->scale = {1.0f, 3.0f, 2.0f};
    // The largest scale, 3, times the radius of 2 in the built-in mesh's bounds. Taking one axis
    // or an average could leave part of a stretched twin outside the sphere.
    EXPECT_EQ(twin->GetBoundingRadius(), 6.0f);
    twin->Destroy();
}

// The second and third numbers are x and y divided by 512 and cut towards zero: 1100 gives 2, 600
// gives 1, and -700 gives -1 where rounding down would give -2. After them come the player, 4, and
// the object's id, 7.
TEST_F(ModeledTwins, DescribeWritesObjectReference) {
    struct Case {
        float x, y;
        const char* expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1100.0f, 600.0f, "\"0,2,1,4,7\""},
        {-100.0f, 511.9f, "\"0,0,0,4,7\""},
        {-700.0f, 0.0f, "\"0,-1,0,4,7\""},
        // Positions that are not numbers or far beyond any map still give whole numbers.
        {nan, inf, "\"0,0,4194303,4,7\""},
    };
    for (const Case& c : cases) {
        GFXModeledObject* twin = Make(false, false);
        twin->playerIndex = 4;
        // Elements 3 and 7 of the matrix are the x and y of its translation.
        twin->matrix[3] = c.x;
        twin->matrix[7] = c.y;
        std::ostringstream out;
        twin->Describe(out);
        EXPECT_EQ(out.str(), c.expected) << c.x << ", " << c.y;
        twin->Destroy();
    }
}

TEST_F(ModeledTwins, HitTestFindsNearestTriangleInsideBoundingSphere) {
    GFXModeledObject* twin = Make(false, false);
    // The triangle's bounds: the sphere reaches 8 units around (3, 3, 0).
    staticMesh->bounds = test::BoundsOf({0, 0, 0}, {10, 10, 0}, 8.0f, 8.0f, MeshShapeBox);
    // The farthest corner, (10, 0), is about 7.6 from this centre, so a radius of 8 takes in the
    // whole triangle.
    staticMesh->bounds.centre = {3, 3, 0};
    twin->SetMesh(staticMesh.get());
    twin->matrix = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 5};
    // Straight down from 50 above; depth measured along -z from height 100.
    GFXPickRay ray{{102, 2, 55}, {0, 0, -1}, {0, 0, -1}, 100.0f};
    float depth = 1000.0f;
    EXPECT_TRUE(twin->HitTest(ray, depth));
    // The ray comes down at (2, 2) in the twin's space, inside the triangle, whose plane the
    // matrix lifts to height 5: 100 - 5 = 95.
    EXPECT_NEAR(depth, 95.0f, 1e-3f);
    float nearer = 90.0f;
    EXPECT_FALSE(twin->HitTest(ray, nearer)) << "a hit behind the nearest one so far";
    EXPECT_EQ(nearer, 90.0f);
    // Within the triangle's plane but outside the bounding sphere: the triangle is never tried.
    staticMesh->bounds.sphereRadius = 0.5f;
    float unchanged = 1000.0f;
    EXPECT_FALSE(twin->HitTest(ray, unchanged));
    EXPECT_EQ(unchanged, 1000.0f);
    twin->Destroy();
}

} // namespace
