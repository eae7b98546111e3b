// Particle effects, child particles and projectiles hand their twin records to the map's render
// scenes: the particle twins carry a copy of the emitter settings with a texture use of their own, a
// projectile's modeled twin flies the object's arc between steps, and each goes with its object.
#include "objects_test_support.h"

#include "base/engine_settings.h"
#include "objects/g_child_particle_object.h"
#include "objects/g_particle_object.h"
#include "objects/g_projectile_object.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_sphere_icon.h"

#include <cmath>

namespace objects_test {
namespace {

// One switch answers for the whole map, whatever the position, so a test can fog or clear an
// effect between two steps without moving it.
class FoggyScenario : public ScenarioDouble {
public:
    bool HidesInFog(const GAIMap&, float, float) const override { return fogged; }
    bool fogged = false;
};

// The twins of one kind in a scene, by section and list order.
std::vector<GFXMapObjectBase*> Listed(GFXScene& scene, GFXTwinKind kind) {
    // The result borrows the twins. Its pointers stay good after a twin is retired, but not once
    // the scene deletes its retired twins.
    std::vector<GFXMapObjectBase*> twins;
    for (const GFXSceneSection& section : scene.Sections())
        for (GFXMapObjectBase* twin = section.twinLists[static_cast<int>(kind)].head; twin;
             twin = twin->Next())
            twins.push_back(twin);
    return twins;
}

// A map has two scene copies, 0 and 1, and Step names the one to write. The tests use this to
// update one copy and check what the other still holds.
class EffectTwinFeed : public ChildObjectsTest {
protected:
    void SetUp() override {
        ChildObjectsTest::SetUp();
        // Editor icons are off by default, so a twin that turns up belongs to the effect itself
        // unless a test switches them on.
        DrawHiddenUnits(false);
        index.SetScenario(&fog);
        Raster().meshManager.SetDeferred(true);
    }
    void TearDown() override {
        // The map is dropped before the templates its objects were made from, and the meshes are
        // deleted after both.
        map.reset();
        effects.reset();
        arrows.reset();
        Raster().meshManager.SetDeferred(false);
        Raster().meshManager.DeleteAll();
        ChildObjectsTest::TearDown();
    }
    GParticleObject& MakeEffect(float x, float y) {
        // The effect faces +y with +z up and hovers at 4, values that the matrix check relies on.
        // The template is shared by all effects of a test, so changing its fields affects each of
        // them at its next step.
        GMapObjectBase* object = map->NewObject(state, effects.get(), index.NextObjectID("Smoke"), {x, y, 0},
                                                4.0f, {0, 1, 0}, {0, 0, 1}, 0);
        EXPECT_NE(object, nullptr);
        return *object->As<GParticleObject>();
    }
    // True means the object is finished and wants to be removed. Update does not delete it; the
    // caller has to do so through the map. The hash is not looked at here.
    template <class Object> static bool Step(Object& object, uint32_t scene) {
        uint32_t hash = 0;
        return object.Update(scene, {}, hash);
    }
    // Deletes what both scenes retired, as the main thread does between steps.
    void DeleteRetired() {
        for (uint32_t s = 0; s < 2; ++s)
            MapScene(*map, s).DeleteRetiredTwins();
    }
    GTexture* Texture(const char* name) { return Raster().textureManager.FindOrAdd(name); }

    FoggyScenario fog;
    std::shared_ptr<GParticleObjectTemplate> effects = std::make_shared<GParticleObjectTemplate>("Pfx-Smoke");
    std::shared_ptr<GProjectileObjectTemplate> arrows = std::make_shared<GProjectileObjectTemplate>("Arrow");
};

TEST_F(EffectTwinFeed, AnEffectsTwinCopiesItsSettingsMatrixFlagsAndFogView) {
    effects->HasReflection = false;
    effects->MaxDrawDistance = 900.0f;
    GParticleObject& effect = MakeEffect(700, 300);
    // These changes are made on the object, not the template, so the twin can only have them from
    // the object's own settings.
    effect.Settings.Gravity = 3.5f;
    effect.Settings.VisualSize = 24.0f;
    GFXScene& written = MapScene(*map, 1);
    GFXScene& drawn = MapScene(*map, 0);
    Step(effect, 1);
    const std::vector<GFXMapObjectBase*> twins = Listed(written, GFXTwinKind::ParticleEffect);
    ASSERT_EQ(twins.size(), 1u);
    EXPECT_TRUE(Listed(drawn, GFXTwinKind::ParticleEffect).empty()) << "only the copy written";
    auto& twin = static_cast<GFXParticleEffect&>(*twins[0]);
    EXPECT_EQ(twin.objectId, effect.ID);
    EXPECT_EQ(twin.ownerId, effect.ID);
    EXPECT_EQ(twin.viewDistance, 900.0f);
    // x 700 lies in the second section along x and y 300 in the first along y, so a twin that
    // stayed in the default section would be noticed.
    EXPECT_EQ(twin.Section(), &written.Section(1, 0));
    // Each pass compares first and then changes the gravity, so the comparison sees what the step
    // before it copied: 3.5, then 4.5, then 5.5. An unchanged twin would fail on the second pass.
    for (int update = 0; update < 3; ++update) {
        EXPECT_EQ(twin.Settings(), effect.Settings) << "after update " << update;
        EXPECT_EQ(twin.extent, 24.0f);
        effect.Settings.Gravity += 1.0f;
        Step(effect, 1);
    }
    EXPECT_NE(twin.flags & GFXTwinFlags::NoReflection, 0u);
    EXPECT_EQ(twin.flags & GFXTwinFlags::Attachment, 0u);
    // Forward +y, up +z: the side is -x; the emitter stands at Elevation + Hover.
    const GFXMatrix34 expected{0, -1, 0, 700, 1, 0, 0, 300, 0, 0, 1, effect.Elevation + 4.0f};
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_FLOAT_EQ(twin.matrix[k], expected[k]) << k;
    const uint32_t fogSection = effect.CurrentCell->fogSectionIndex;
    // The index is checked before it is used, as the next line takes the address of that element.
    // The twin points into the scene's own list of fog sections.
    ASSERT_LT(fogSection, written.FogSections().size());
    EXPECT_EQ(twin.fogView, &written.FogSections()[fogSection]);
    // Reflections come back with the template's switch.
    effects->HasReflection = true;
    Step(effect, 1);
    EXPECT_EQ(twin.flags & GFXTwinFlags::NoReflection, 0u);
    map->DeleteObject(&effect);
    // Deleting the object hands its twin to the retired list without freeing it, so the pointers
    // collected earlier can still be compared.
    EXPECT_EQ(written.RetiredTwins(), twins);
}

TEST_F(EffectTwinFeed, FogDetachesTheEffectsTwinAndTheEditorIconStays) {
    engine_settings->drawHiddenUnits = true;
    GParticleObject& effect = MakeEffect(300, 300);
    GFXScene& scene = MapScene(*map, 0);
    Step(effect, 0);
    ASSERT_EQ(Listed(scene, GFXTwinKind::ParticleEffect).size(), 1u);
    // The reference is kept across the steps below. Fog only sets a flag on the same twin, and
    // clearing the fog takes the flag off again, so no new twin has to be fetched.
    GFXMapObjectBase& twin = *Listed(scene, GFXTwinKind::ParticleEffect)[0];
    ASSERT_EQ(Listed(scene, GFXTwinKind::SphereIcon).size(), 1u);
    auto& icon = static_cast<GFXSphereIcon&>(*Listed(scene, GFXTwinKind::SphereIcon)[0]);
    EXPECT_EQ(icon.radius, 12.0f);
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(icon.colour, (std::array<float, 4>{0, 1, 1, 1}));
    fog.fogged = true;
    Step(effect, 0);
    EXPECT_NE(twin.flags & GFXTwinFlags::Detached, 0u) << "hidden in the fog";
    EXPECT_EQ(icon.flags & GFXTwinFlags::Detached, 0u) << "the editor's icon stays";
    fog.fogged = false;
    Step(effect, 0);
    EXPECT_EQ(twin.flags & GFXTwinFlags::Detached, 0u) << "shown again out of the fog";
    // The switch takes effect at the next step, not at once, so the effect has to be updated
    // before the icon's flag is read.
    engine_settings->drawHiddenUnits = false;
    Step(effect, 0);
    EXPECT_NE(icon.flags & GFXTwinFlags::Detached, 0u) << "no icon outside the editor";
    // An effect fogged from its first update makes no twin to detach.
    fog.fogged = true;
    GParticleObject& hidden = MakeEffect(800, 800);
    Step(hidden, 0);
    // The one twin listed is the first effect's. The second effect adds none because it was hidden
    // before its first update.
    EXPECT_EQ(Listed(scene, GFXTwinKind::ParticleEffect).size(), 1u);
}

TEST_F(EffectTwinFeed, TextureUsesBalanceThroughRefreshChangeAndRemoval) {
    GTexture* smoke = Texture("resource\\other\\particle\\smoke");
    GTexture* fire = Texture("resource\\other\\particle\\fire");
    // MoveTextureUse changes the pointer and the use counts together. A plain assignment would
    // leave the counts below off by one.
    MoveTextureUse(effects->Settings.Texture, smoke);
    GParticleObject& effect = MakeEffect(300, 300);
    MapScene(*map, 0);
    // Template, object; then per scene copy the record and the render twin.
    EXPECT_EQ(smoke->useCount, 2u);
    // The template and the object hold one use each, and a record and a twin in each of two scene
    // copies add four, which makes 6. Later rounds must not raise that.
    for (int round = 0; round < 3; ++round) {
        Step(effect, 0);
        Step(effect, 1);
        EXPECT_EQ(smoke->useCount, 6u) << "refreshing takes no further use, round " << round;
    }
    // The object drops smoke at once, from 6 to 5, and the step on copy 0 gives back two more,
    // leaving 3. Copy 1 keeps its two until it is stepped as well.
    effect.SetTexture(fire);
    Step(effect, 0);
    EXPECT_EQ(smoke->useCount, 3u) << "the record and twin of the copy written gave theirs back";
    EXPECT_EQ(fire->useCount, 3u);
    Step(effect, 1);
    EXPECT_EQ(smoke->useCount, 1u);
    EXPECT_EQ(fire->useCount, 5u);
    // Fire falls from 5 to 4 with the object's use and to 2 with the step on copy 0. What remains
    // is the record and the twin of copy 1.
    effect.SetTexture(nullptr);
    Step(effect, 0);
    EXPECT_EQ(fire->useCount, 2u) << "a twin with no texture holds none";
    // Removal frees the record's use at once, while the twin keeps its own until the retired list
    // is emptied.
    map->DeleteObject(&effect);
    EXPECT_EQ(fire->useCount, 1u) << "the retired twin holds its use until it is deleted";
    DeleteRetired();
    EXPECT_EQ(fire->useCount, 0u);
    EXPECT_EQ(smoke->useCount, 1u) << "the template's own";
    MoveTextureUse(effects->Settings.Texture, nullptr);
}

TEST_F(EffectTwinFeed, AChildEmittersTwinIsKeptUnderItsOwnIdAndFollowsTheMovingParent) {
    GTexture* smoke = Texture("resource\\other\\particle\\smoke");
    GParticleObjectTemplate sparks("Sparks");
    MoveTextureUse(sparks.Settings.Texture, smoke);
    sparks.HasReflection = true;
    GChildObjectArgs args;
    args.objectTemplate = &sparks;
    args.id = 4321;
    // The offset is in the parent's frame. With an unrotated parent at x 100, the child's 10 puts
    // its twin at x 110.
    args.position = {10, 0, 3};
    auto& child = *static_cast<GChildParticleObject*>(parent->ChildList.NewChildObject(*parent, args));
    SetParentMatrix({{1, 0, 0, 100}, {0, 1, 0, 200}, {0, 0, 1, 5}});
    parentTwin.moving = true;
    parentTwin.mesh = Raster().meshManager.FindOrAdd("tower");
    GFXScene& scene = MapScene(*map, 0);
    // The parent's twin has to be in the scene before the child is updated, since the child's
    // movement follows it.
    map->RenderScenes->FeedModeled(0, parentTwin);
    const GFXMapObjectBase* parentRender = scene.FindParentTwin(parent->ID);
    ASSERT_NE(parentRender, nullptr);

    child.Update(0, *map, false, parentTwin);
    ASSERT_EQ(Listed(scene, GFXTwinKind::ParticleEffect).size(), 1u);
    auto& twin = static_cast<GFXParticleEffect&>(*Listed(scene, GFXTwinKind::ParticleEffect)[0]);
    // The twin carries the parent's ID as its object and its own ID as its owner. Because the
    // parent's ID now appears on two twins, a lookup by that ID must still return the parent's,
    // which is checked below.
    EXPECT_EQ(twin.objectId, parent->ID);
    EXPECT_EQ(twin.ownerId, 4321u);
    EXPECT_NE(twin.flags & GFXTwinFlags::Attachment, 0u);
    EXPECT_EQ(twin.flags & GFXTwinFlags::NoReflection, 0u);
    EXPECT_EQ(twin.Settings(), child.Settings);
    EXPECT_EQ(twin.matrix[3], 110.0f);
    EXPECT_EQ(scene.FindParentTwin(parent->ID), parentRender)
        << "the parent's twin is still the one followed";
    ASSERT_NE(twin.movement, nullptr);
    EXPECT_EQ(twin.movement->Kind(), GFXMovementKind::Child);
    parentTwin.moving = false;
    // The movement depends on the parent's state at each update, so a parent that stops takes it
    // away again and the matrix alone places the twin.
    child.Update(0, *map, false, parentTwin);
    EXPECT_EQ(twin.movement, nullptr) << "a standing parent is not followed";
    EXPECT_EQ(smoke->useCount, 4u) << "template, child, record and twin";
    child.ReleaseRender(0, 0.0f);
    EXPECT_NE(twin.flags & GFXTwinFlags::Detached, 0u) << "a hidden parent hides the child";
    parent->ChildList.DeleteAll();
    EXPECT_EQ(scene.RetiredTwins(), std::vector<GFXMapObjectBase*>{&twin});
    DeleteRetired();
    // The template is local to this test and still holds its use here, so that use is given back
    // before the template goes out of scope.
    EXPECT_EQ(smoke->useCount, 1u);
    MoveTextureUse(sparks.Settings.Texture, nullptr);
}

class ProjectileTwinFeed : public EffectTwinFeed {
protected:
    GProjectileObject& Launch(GMesh* mesh) {
        // The projectile is built directly and not through NewObject, so it has to be linked to
        // its cell by hand. The tests end it with DeleteObject on the map. The mesh may be null.
        auto* p = new GProjectileObject(*map, *arrows, index.NextObjectID("Arrow"), {100, 500, 50}, 70.0f,
                                        {800, 500, 50}, {0, 0, 0}, mesh, nullptr, nullptr, 2);
        p->LinkToCell(*p->CurrentCell);
        return *p;
    }
    GMesh* Mesh(const char* name, bool animated) {
        GMesh* mesh = Raster().meshManager.FindOrAdd(name);
        // The flag is set by hand, and it alone decides in these tests whether the projectile gets
        // a twin.
        mesh->animated = animated;
        return mesh;
    }
    // The drawn translation and opacity of the twin at step fraction t.
    static std::pair<GFXVec3, float> Drawn(const GFXModeledObject& twin, float t) {
        // Interpolate writes into the matrix and opacity it is given, so it gets copies and the
        // twin's fields stay untouched. Elements 3, 7 and 11 are the position column. The twin
        // must have a movement.
        GFXMatrix34 matrix = twin.matrix;
        float opacity = twin.opacity;
        twin.movement->Interpolate(t, twin.scale, matrix, opacity);
        return {GFXVec3{matrix[3], matrix[7], matrix[11]}, opacity};
    }
};

TEST_F(ProjectileTwinFeed, TheTwinDrawsAlongTheArcAndFadesAfterLanding) {
    GProjectileObject& p = Launch(Mesh("arrow", false));
    GFXScene& scene = MapScene(*map, 0);
    const float t = 0.5f;
    for (int n = 0; n < 3; ++n) {
        Step(p, 0);
        ASSERT_EQ(Listed(scene, GFXTwinKind::StaticModeled).size(), 1u);
        auto& twin = static_cast<GFXModeledObject&>(*Listed(scene, GFXTwinKind::StaticModeled)[0]);
        EXPECT_EQ(twin.objectId, p.ID);
        ASSERT_NE(twin.movement, nullptr);
        ASSERT_EQ(twin.movement->Kind(), GFXMovementKind::Arc);
        // The step has already raised the age, so the arc starts one step back. With AgeStep at 3
        // the drawing runs from age 2 to age 3, and t = 0.5 shows age 2.5.
        EXPECT_EQ(static_cast<const GFXMapObjectMovement_Arc&>(*twin.movement).stepsSinceLaunch,
                  p.AgeStep - 1);
        // Between the step's two ages the twin stands where the flight formula puts the projectile.
        const auto [position, opacity] = Drawn(twin, t);
        const GVector3 expected = p.PositionAt(static_cast<float>(p.AgeStep - 1) + t);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(position[k], expected[k], 1e-3f) << "step " << n << " axis " << k;
        EXPECT_EQ(opacity, 1.0f);
        const auto [end, unused] = Drawn(twin, 1.0f);
        EXPECT_NEAR(end[0], p.x, 1e-3f) << "the step ends where the object now is";
        EXPECT_NEAR(end[2], p.Elevation, 1e-3f);
    }
    // Fly on until the ground is hit, then the twin keeps the landing point and fades over 20 steps.
    for (int n = 0; n < 40 && !p.HasHit(); ++n)
        ASSERT_FALSE(Step(p, 0));
    ASSERT_TRUE(p.HasHit());
    // The landing point is taken at HitAge, which may fall between two steps, so it need not match
    // a position the object had at the end of a step.
    const GVector3 landing = p.PositionAt(p.HitAge);
    for (int n = 0; n < 10; ++n)
        Step(p, 0);
    auto& twin = static_cast<GFXModeledObject&>(*Listed(scene, GFXTwinKind::StaticModeled)[0]);
    const auto [position, opacity] = Drawn(twin, t);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(position[k], landing[k], 1e-3f);
    // The time since landing is counted from the drawn age, and each step takes off 0.05. With
    // AgeStep 21, t 0.5 and HitAge 10.5 it is 10 steps, which gives an opacity of 0.5.
    const float fallen = static_cast<float>(p.AgeStep - 1) + t - p.HitAge;
    EXPECT_NEAR(opacity, std::max(0.0f, 1.0f - fallen * 0.05f), 1e-5f);
    EXPECT_LT(opacity, 1.0f);
    // The step that removes it retires its twin.
    bool removed = false;
    // The loop ends as soon as a step reports the removal, and its limit keeps a projectile that
    // never finishes from hanging the test.
    for (int n = 0; n < 30 && !removed; ++n)
        removed = Step(p, 0);
    ASSERT_TRUE(removed);
    map->DeleteObject(&p);
    EXPECT_EQ(scene.RetiredTwins(), std::vector<GFXMapObjectBase*>{&twin});
}

TEST_F(ProjectileTwinFeed, AnAnimatedMeshIsNotDrawn) {
    GProjectileObject& p = Launch(Mesh("arrow", false));
    GFXScene& scene = MapScene(*map, 0);
    Step(p, 0);
    ASSERT_EQ(Listed(scene, GFXTwinKind::StaticModeled).size(), 1u);
    GFXMapObjectBase& twin = *Listed(scene, GFXTwinKind::StaticModeled)[0];
    // A script swaps the mesh: the use moves to the new one.
    GMesh* flapping = Mesh("flapping", true);
    // CurMesh stands for one counted use, so a swap by hand has to take a use of the new mesh and
    // release the old one before the pointer changes.
    Raster().meshManager.AddRef(flapping);
    Raster().meshManager.Release(p.CurMesh);
    p.CurMesh = flapping;
    Step(p, 0);
    EXPECT_NE(twin.flags & GFXTwinFlags::Detached, 0u) << "projectiles draw static meshes only";
    EXPECT_TRUE(Listed(scene, GFXTwinKind::AnimatedModeled).empty());
    map->DeleteObject(&p);
    // The first projectile's twin is cleared away here, so the empty list below speaks only for
    // the projectile without a mesh.
    DeleteRetired();
    GProjectileObject& bare = Launch(nullptr);
    Step(bare, 0);
    EXPECT_TRUE(Listed(scene, GFXTwinKind::StaticModeled).empty()) << "no mesh, no twin";
    map->DeleteObject(&bare);
}

} // namespace
} // namespace objects_test
