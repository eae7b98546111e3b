// Modeled twins' view tests: distance, sphere and hull by bounds shape, water sides, the shadow and
// reflection volumes, and the selection rectangle.
#include "modeled_resources.h"
#include "objects/g_map_object_base_template.h"
#include "render/gfx_cull_volume.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "render/gfx_shadow_projector.h"
#include "render_test_support.h"
#include "stx/camera.h"
#include "stx/selection_frustum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A reflection volume that every shape passes.
class OpenVolume : public GFXCullVolume {
public:
    bool IsSphereVisible(const GFXVec3&, float) const override { return true; }
    bool IsHullVisible8(const GFXVec3*) const override { return true; }
    bool IsHullVisible4(const GFXVec3*) const override { return true; }
};

// The shadow projector as a reflection volume, so that both views can be asked about one place.
class ProjectorVolume : public GFXCullVolume {
public:
    explicit ProjectorVolume(const GFXShadowProjector& projector) : projector_(projector) {}
    bool IsSphereVisible(const GFXVec3& c, float r) const override {
        return projector_.IsSphereVisible(c, r);
    }
    bool IsHullVisible8(const GFXVec3 p[8]) const override { return projector_.AreCornersInside(8, p); }
    bool IsHullVisible4(const GFXVec3 p[4]) const override { return projector_.AreCornersInside(4, p); }
    bool HoldsPoint(const GFXVec3& p, float reach) const override { return projector_.HoldsPoint(p, reach); }

private:
    const GFXShadowProjector& projector_;
};

// A shadow projector whose texture ranges span the box lo .. hi, axis by axis: its sphere test is then
// exact, and its corner test rejects points all beyond one face (but the near face of the depth axis).
GFXShadowProjector ProjectorOver(const GFXVec3& lo, const GFXVec3& hi) {
    GFXShadowProjector projector;
    for (int k = 0; k < 3; ++k) {
        const float scale = 1.0f / (hi[k] - lo[k]);
        projector.textureRows[k] = {0, 0, 0, -lo[k] * scale};
        projector.textureRows[k][k] = scale;
        projector.inverseExtents[k] = scale;
    }
    return projector;
}

// A box the walk would claim the projector holds, reaching everywhere: a sphere shape centred in it
// passes without its tests.
GFXShadowHeldBox HeldEverywhere() {
    const float inf = std::numeric_limits<float>::infinity();
    return {{{-inf, -inf, -inf}, {inf, inf, inf}}, std::numeric_limits<float>::max()};
}

class ModeledVisibility : public test::ModeledResources {
protected:
    ModeledVisibility() {
        // At (0, 0, 100) looking along +y, level.
        camera.position = {0, 0, 100};
        camera.forward = {0, 1, 0};
        camera.nearDistance = 1;
        camera.farDistance = 10000;
        camera.fieldOfView = 60;
        camera.Update(800, 600);
    }

    GFXModeledObject* Twin(const MeshBounds& bounds, float x, float y, float z) {
        GFXTwinPair twins{};
        GFXModeledObject* twin = CreateModeledTwin(twins, 0, *scene, 5, nullptr, staticMesh.get(), 1.0f);
        twin->SetMesh(staticMesh.get());
        staticMesh->bounds = bounds;
        twin->matrix = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
        return twin;
    }

    bool Visible(const GFXModeledObject& twin, bool skipFrustum = false) {
        bool above = false, below = false;
        return twin.IsVisible(staticMesh->bounds, camera, skipFrustum, *scene, above, below);
    }

    GCamera camera{};
    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
};

MeshBounds Shape(uint32_t kind, float sphereRadius) {
    MeshBounds bounds = test::BoundsOf({-1, -1, -1}, {1, 1, 1}, sphereRadius, 1.0f, kind);
    return bounds;
}

TEST_F(ModeledVisibility, MainViewTestsTheHullOfEachShapeKind) {
    struct Case {
        const char* name;
        uint32_t kind;
        float x, y;
        bool visible;
    };
    // (-80, 50) lies well left of the view; a bounding sphere of 60 still reaches into it.
    const Case cases[] = {
        {"sphere ahead", MeshShapeSphere, 0, 50, true},
        {"box ahead", MeshShapeBox, 0, 50, true},
        {"cylinder ahead", MeshShapeCylinder, 0, 50, true},
        {"capsule ahead", MeshShapeCapsule, 0, 50, true},
        {"sphere beside, reaching in", MeshShapeSphere, -80, 50, true},
        {"box beside: corners all outside one plane", MeshShapeBox, -80, 50, false},
        {"cylinder beside", MeshShapeCylinder, -80, 50, false},
        {"unknown kind ahead", 7, 0, 50, false},
        {"sphere behind", MeshShapeSphere, 0, -500, false},
    };
    for (const Case& c : cases) {
        GFXModeledObject* twin = Twin(Shape(c.kind, 60.0f), c.x, c.y, 100.0f);
        EXPECT_EQ(Visible(*twin), c.visible) << c.name;
        twin->Destroy();
    }
}

TEST_F(ModeledVisibility, SkipFrustumKeepsDistanceAndShapeKindChecks) {
    GFXModeledObject* behind = Twin(Shape(MeshShapeBox, 2.0f), 0, -500, 100);
    EXPECT_TRUE(Visible(*behind, true));
    staticMesh->bounds.shapeKind = 9;
    EXPECT_FALSE(Visible(*behind, true));
    GTextObjectTemplate near("Near");
    near.MaxDrawDistance = 100.0f;
    GFXModeledObject* far = Twin(Shape(MeshShapeSphere, 2.0f), 0, 150, 100);
    far->objectTemplate = &near;
    EXPECT_FALSE(Visible(*far, true));
    near.MaxDrawDistance = 200.0f;
    EXPECT_TRUE(Visible(*far, true));
    behind->Destroy();
    far->Destroy();
}

TEST_F(ModeledVisibility, WaterSidesComeFromTheShapesHeightRange) {
    // The water of the tile under (40, 40) stands at 50.
    grids.water[1 * (grids.across * 16 + 1) + 1].surface = 50;
    struct Case {
        uint32_t kind;
        float z;
        bool above, below;
    };
    const Case cases[] = {
        {MeshShapeSphere, 50, true, true},  {MeshShapeSphere, 60, true, false},
        {MeshShapeSphere, 40, false, true}, {MeshShapeBox, 50.5f, true, true},
        {MeshShapeBox, 52, true, false},    {MeshShapeCylinder, 49.5f, true, true},
    };
    for (const Case& c : cases) {
        GFXModeledObject* twin = Twin(Shape(c.kind, 3.0f), 40, 40, c.z);
        bool above = false, below = false;
        ASSERT_TRUE(twin->IsVisible(staticMesh->bounds, camera, true, *scene, above, below));
        EXPECT_EQ(above, c.above) << c.kind << " at " << c.z;
        EXPECT_EQ(below, c.below) << c.kind << " at " << c.z;
        twin->Destroy();
    }
}

TEST_F(ModeledVisibility, OtherVolumesFallBackToEndSpheresForCapsulesOnly) {
    // The shadow's texture ranges span 0 .. 10 on each axis. The twins stand at x 5, z 5 and the case's
    // y, seen from far along -y; beyond the face y 10 lie a box's corners from y 11 on, the side points
    // of a cylinder or capsule from 10, a capsule's end spheres (radius 2) from 12, a bounding sphere
    // of 4 from 14.
    const GFXShadowProjector projector = ProjectorOver({0, 0, 0}, {10, 10, 10});
    const ProjectorVolume reflection(projector);
    const GFXShadowHeldBox none;
    const GFXVec3 eye{5, -100, 5};
    struct Case {
        const char* name;
        uint32_t kind;
        float y;
        bool visible;
    };
    const Case cases[] = {
        {"box, corners reach in", MeshShapeBox, 10.5f, true},
        {"box, corners beyond where a capsule's end spheres reach in", MeshShapeBox, 11.5f, false},
        {"cylinder, side points beyond", MeshShapeCylinder, 11.5f, false},
        {"capsule, side points beyond, an end sphere reaches in", MeshShapeCapsule, 11.5f, true},
        {"capsule, end spheres beyond too", MeshShapeCapsule, 12.5f, false},
        {"sphere, only its bounding sphere reaches in", MeshShapeSphere, 12.5f, true},
    };
    for (const Case& c : cases) {
        GFXModeledObject* twin = Twin(test::BoundsOf({-1, -1, -3}, {1, 1, 3}, 4.0f, 2.0f, c.kind), 5, c.y, 5);
        EXPECT_EQ(twin->IsVisibleInShadow(staticMesh->bounds, eye, projector, none), c.visible)
            << c.name << " (shadow)";
        EXPECT_EQ(twin->IsVisibleInReflection(staticMesh->bounds, eye, reflection), c.visible)
            << c.name << " (reflection)";
        // A bounding sphere of 0.5 beyond the face hides every shape, though a box's corners and a
        // capsule's end spheres would reach in.
        staticMesh->bounds.sphereRadius = 0.5f;
        twin->matrix[7] = 10.6f;
        EXPECT_FALSE(twin->IsVisibleInShadow(staticMesh->bounds, eye, projector, none)) << c.name;
        twin->Destroy();
    }
}

TEST_F(ModeledVisibility, ATwinAtANonFinitePlaceIsInNoView) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, z;
    };
    GTextObjectTemplate far("Far");
    far.MaxDrawDistance = 1.0e30f;
    for (const Case& c : {Case{nan, 50, 100}, Case{0, inf, 100}, Case{0, 50, -inf}}) {
        for (const GMapObjectBaseTemplate* objectTemplate :
             {static_cast<GMapObjectBaseTemplate*>(&far), static_cast<GMapObjectBaseTemplate*>(nullptr)}) {
            GFXModeledObject* twin = Twin(Shape(MeshShapeSphere, 2.0f), c.x, c.y, c.z);
            twin->objectTemplate = objectTemplate;
            OpenVolume volume;
            EXPECT_FALSE(Visible(*twin, true)) << c.x << "," << c.y << "," << c.z;
            EXPECT_FALSE(twin->IsVisibleInShadow(staticMesh->bounds, {0, 0, 100}, GFXShadowProjector{},
                                                 HeldEverywhere()))
                << c.x;
            EXPECT_FALSE(twin->IsVisibleInReflection(staticMesh->bounds, {0, 0, 100}, volume)) << c.x;
            twin->Destroy();
        }
    }
}

// Boxes skip their corner test when the view holds their centre; a sweep of turned and stretched boxes
// (bounding spheres smaller than the boxes, centres inside and outside them) across the edges of the
// main view and of the shadow projector gets the answers of the sphere and eight-corner tests.
TEST_F(ModeledVisibility, BoxesAnswerAsTheirEightCornersDo) {
    for (GWaterRecord& water : grids.water)
        water.surface = 60;
    GFXShadowProjector projector;
    projector.SetSun(30.0f, 50.0f, 0.5f, 300.0f);
    projector.Fit(camera, 0.0f, 100.0f);
    const GFXVec3 eye{0, 0, 100};
    // The walk's call with a box the projector holds (centres in it pass untested) and with none: the
    // first square of the sweep's area, from 200 units wide down, that the projector holds.
    GFXShadowHeldBox held;
    for (float size = 200.0f; size >= 25.0f && held.reach < 0.0f; size /= 2.0f)
        for (float x = -700.0f; x <= 700.0f - size && held.reach < 0.0f; x += 25.0f)
            for (float y = -60.0f; y <= 900.0f - size && held.reach < 0.0f; y += 25.0f) {
                held.box = {{x, y, 10.0f}, {x + size, y + size, 90.0f}};
                held.reach = projector.HeldReach(held.box);
            }
    ASSERT_GT(held.reach, 0.0f);
    const GFXShadowHeldBox none;
    int heldSeen = 0;
    GFXModeledObject* twin = Twin(Shape(MeshShapeBox, 3.0f), 0, 0, 0);
    MeshBounds& bounds = staticMesh->bounds;
    int mainEdges = 0, shadowEdges = 0, mainSeen = 0, shadowSeen = 0;
    for (int variant = 0; variant < 4; ++variant) {
        bounds.centre = variant == 3 ? Vector3{3, 0, 0} : Vector3{0.25f * variant, 0, 0.5f};
        bounds.sphereRadius = variant == 2 ? 40.0f : 3.0f;
        const float turn = 0.4f * static_cast<float>(variant),
                    stretch = 4.0f + 5.0f * static_cast<float>(variant);
        const float c = std::cos(turn) * stretch, s = std::sin(turn) * stretch;
        for (float x = -700.0f; x <= 700.0f; x += 13.7f)
            for (float y = -60.0f; y <= 900.0f; y += 11.3f)
                for (const float z : {30.0f, 70.0f}) {
                    twin->matrix = {c, -s, 0, x, s * 0.5f, c, 0.3f, y, 0, 0.2f * s, stretch, z};
                    const GFXVec3 centre =
                        TransformPoint(twin->matrix, {bounds.centre.x, bounds.centre.y, bounds.centre.z});
                    GFXVec3 corners[8];
                    Vector3 cameraCorners[8];
                    float low = std::numeric_limits<float>::max(), high = -low;
                    for (int k = 0; k < 8; ++k) {
                        corners[k] = TransformPoint(twin->matrix, BoxCorner({-1, -1, -1}, {1, 1, 1}, k));
                        cameraCorners[k] = {corners[k][0], corners[k][1], corners[k][2]};
                        low = std::min(low, corners[k][2]);
                        high = std::max(high, corners[k][2]);
                    }
                    const float water = static_cast<float>(scene->GetWaterHeight(x, y));
                    const bool sphere =
                        camera.IsSphereVisible({centre[0], centre[1], centre[2]}, bounds.sphereRadius);
                    const bool main = sphere && camera.IsHullVisible8(cameraCorners);
                    for (const bool skip : {false, true}) {
                        bool above = false, below = false;
                        ASSERT_EQ(twin->IsVisible(bounds, camera, skip, *scene, above, below), skip || main)
                            << x << "," << y << "," << z << " variant " << variant;
                        if (!(skip || main)) continue;
                        EXPECT_EQ(above, water < high) << x << "," << y << "," << z;
                        EXPECT_EQ(below, low < water) << x << "," << y << "," << z;
                    }
                    const bool shadowSphere = projector.IsSphereVisible(centre, bounds.sphereRadius);
                    const bool inShadow = shadowSphere && projector.AreCornersInside(8, corners);
                    for (const GFXShadowHeldBox* box : {static_cast<const GFXShadowHeldBox*>(&held), &none})
                        ASSERT_EQ(twin->IsVisibleInShadow(bounds, eye, projector, *box), inShadow)
                            << x << "," << y << "," << z << " variant " << variant
                            << (box == &held ? " held" : "");
                    heldSeen += held.box.min[0] <= centre[0] && centre[0] <= held.box.max[0] &&
                                held.box.min[1] <= centre[1] && centre[1] <= held.box.max[1] &&
                                held.box.min[2] <= centre[2] && centre[2] <= held.box.max[2];
                    mainEdges += sphere && !main;
                    shadowEdges += shadowSphere && !inShadow;
                    mainSeen += main;
                    shadowSeen += inShadow;
                }
    }
    // The sweep reaches boxes whose spheres pass while their corners fail, and boxes in each view.
    EXPECT_GT(mainEdges, 0);
    EXPECT_GT(shadowEdges, 0);
    EXPECT_GT(mainSeen, 0);
    EXPECT_GT(shadowSeen, 0);
    EXPECT_GT(heldSeen, 0);
    twin->Destroy();
}

TEST_F(ModeledVisibility, ReflectionSkipsTwinsMarkedToStayOut) {
    GFXModeledObject* twin = Twin(Shape(MeshShapeSphere, 2.0f), 0, 50, 0);
    OpenVolume volume;
    twin->flags |= GFXTwinFlags::NoReflection;
    EXPECT_FALSE(twin->IsVisibleInReflection(staticMesh->bounds, {0, 0, 100}, volume));
    EXPECT_TRUE(twin->IsVisibleInShadow(staticMesh->bounds, {0, 0, 100},
                                        ProjectorOver({-10, 40, -10}, {10, 60, 10}), GFXShadowHeldBox{}));
    twin->Destroy();
}

TEST_F(ModeledVisibility, SelectionTakesSelectableTwinsByBottomOrTopCentre) {
    GTextObjectTemplate mine("Mine"), other("Other");
    const GSelectionFrustum whole(camera, 1.0f, -1.0f, -1.0f, 1.0f);
    struct Case {
        const char* name;
        float y;
        float boxBottom, boxTop;
        bool selectable;
        const GMapObjectBaseTemplate* filter;
        bool selected;
    };
    const Case cases[] = {
        {"ahead", 50, -1, 1, true, nullptr, true},
        {"not selectable", 50, -1, 1, false, nullptr, false},
        {"its template", 50, -1, 1, true, &mine, true},
        {"another template", 50, -1, 1, true, &other, false},
        {"behind", -50, -1, 1, true, nullptr, false},
        // The bottom lies far below the view; the top centre is in it.
        {"only the top inside", 50, -100, 0, true, nullptr, true},
        {"neither inside", 50, -100, -80, true, nullptr, false},
    };
    for (const Case& c : cases) {
        GFXModeledObject* twin =
            Twin(test::BoundsOf({-1, -1, c.boxBottom}, {1, 1, c.boxTop}, 2, 1, 0), 0, c.y, 100);
        twin->objectTemplate = &mine;
        if (c.selectable) twin->flags |= GFXTwinFlags::Selectable;
        EXPECT_EQ(twin->IsInSelectionFrustum(whole, c.filter), c.selected) << c.name;
        twin->Destroy();
    }
}

} // namespace
