// Render twins fed from the map objects' twin records.
#include "modeled_resources.h"
#include "objects/g_twin_records.h"
#include "render/gfx_light_object.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_sphere_icon.h"
#include "render/gfx_text_object.h"
#include "render/gfx_twin_feed.h"
#include "render_test_support.h"

namespace {

// Feeds twin records into a scene and checks the render twin that each feed leaves in its
// GFXTwinPair slot: its fields, flags, movement, texture uses and section list. The tests share a
// scene of 4 by 4 sections and a pair that starts empty. Typically a record is filled and fed,
// then changed and fed to the same slot again, which shows whether the twin is kept, moved,
// replaced or detached. Twins that are replaced or retired wait in the scene until
// DeleteRetiredTwins destroys them, so checks on released textures come after that call.
class TwinFeed : public test::ModeledResources {
protected:
    // The twins in the list of that kind in the section, head to tail.
    std::vector<const GFXMapObjectBase*> Listed(uint32_t sx, uint32_t sy, GFXTwinKind kind) {
        std::vector<const GFXMapObjectBase*> twins;
        for (const GFXMapObjectBase* t = scene->Section(sx, sy).List(kind).head; t; t = t->Next())
            twins.push_back(t);
        return twins;
    }

    // Builds a record for object 12, unrotated and standing at (x, y). The mesh is read here, so
    // it must not be null. Tests change single fields afterwards, and whatever is not set keeps
    // the record's defaults.
    GModeledTwinRecord Modeled(GMesh* mesh, bool masked, float x, float y) {
        GModeledTwinRecord record;
        record.objectId = 12;
        record.mesh = mesh;
        record.masked = masked;
        record.animated = mesh->animated;
        record.matrix[0][0] = record.matrix[1][1] = record.matrix[2][2] = 1.0f;
        // The record's matrix is indexed by row, then column, with the translation in column 3: x
        // is [0][3] and y is [1][3].
        record.matrix[0][3] = x;
        record.matrix[1][3] = y;
        record.texture = &paint;
        record.player = 3;
        record.view = 700.0f;
        return record;
    }

    // Declared before the scene that is made from it, so it is constructed first and destroyed
    // last.
    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    // The braces make both slots null, which is what lets the first feed create a twin.
    GFXTwinPair twins{};
};

TEST_F(TwinFeed, LightAndIconRecordsPlaceTwinsAndDetachThem) {
    GLightTwinRecord light;
    light.objectId = 4;
    light.position = {700, 100, 5};
    light.colour = {1, 2, 3};
    light.range = 9.0f;
    // Only slot 1 is fed, so slot 0 has to stay null. The position (700, 100) falls into section
    // (1, 0).
    FeedLightTwin(twins, 1, *scene, light);
    auto* lightTwin = static_cast<GFXLightObject*>(twins[1]);
    ASSERT_NE(lightTwin, nullptr);
    EXPECT_EQ(twins[0], nullptr);
    EXPECT_EQ(lightTwin->colour, (GFXVec3{1, 2, 3}));
    EXPECT_EQ(lightTwin->reach, 9.0f);
    EXPECT_EQ(Listed(1, 0, GFXTwinKind::Light), std::vector<const GFXMapObjectBase*>{lightTwin});

    // Detaching keeps the same twin in the slot and only marks it, so a later record can bring it
    // back without making a new one.
    light.detached = true;
    FeedLightTwin(twins, 1, *scene, light);
    EXPECT_EQ(twins[1], lightTwin);
    EXPECT_NE(lightTwin->flags & GFXTwinFlags::Detached, 0u);
    // The record returns attached and elsewhere: one feed has to clear the flag and also move the
    // twin from the list of section (1, 0) to that of (0, 2).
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
    // A pair of its own, because slot 1 of the shared one still holds the light twin.
    GFXTwinPair icons{};
    FeedSphereIconTwin(icons, 0, *scene, icon);
    auto* iconTwin = static_cast<GFXSphereIcon*>(icons[0]);
    ASSERT_NE(iconTwin, nullptr);
    EXPECT_EQ(iconTwin->radius, 6.0f);
    EXPECT_EQ(iconTwin->colour[0], 0.5f);
    EXPECT_EQ(Listed(0, 0, GFXTwinKind::SphereIcon), std::vector<const GFXMapObjectBase*>{iconTwin});
}

TEST_F(TwinFeed, ModeledRecordsChooseTheKindAndCarryTheirFields) {
    // The static mesh together with masked = true is what selects the MaskedModeled kind checked
    // below.
    GModeledTwinRecord record = Modeled(staticMesh.get(), true, 600, 40);
    record.flags = GFXTwinFlags::NoReflection;
    // The fade start of the record arrives as the twin's opacity.
    record.fadeStart = 0.5f;
    FeedModeledTwin(twins, 0, *scene, record);
    auto* twin = static_cast<GFXModeledObject*>(twins[0]);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Kind(), GFXTwinKind::MaskedModeled);
    EXPECT_EQ(twin->Mesh(), staticMesh.get());
    EXPECT_EQ(twin->texture.Get(), &paint);
    EXPECT_EQ(paint.useCount, 1u);
    // The twin keeps its matrix flat, row after row, so element 3 is the record's [0][3], the x
    // position.
    EXPECT_EQ(twin->matrix[3], 600.0f);
    EXPECT_EQ(twin->playerIndex, 3u);
    EXPECT_EQ(twin->opacity, 0.5f);
    EXPECT_EQ(twin->viewDistance, 700.0f);
    EXPECT_NE(twin->flags & GFXTwinFlags::NoReflection, 0u);
    EXPECT_EQ(Listed(1, 0, GFXTwinKind::MaskedModeled), std::vector<const GFXMapObjectBase*>{twin});

    // The same kind again: the twin stays and takes the new values.
    record.flags = 0;
    // Moving x from 600 to 100 takes the twin from section (1, 0) to (0, 0) without replacing it,
    // and the cleared flags show that a feed overwrites old flags instead of adding to them.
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
    // Detaching must not retire the twin: the pair still points to it, and a retired twin would be
    // deleted at the next safe point.
    EXPECT_TRUE(scene->RetiredTwins().empty());
}

TEST_F(TwinFeed, ModeledTwinsAreReplacedForANewKindOrWhenRenewed) {
    GModeledTwinRecord record = Modeled(staticMesh.get(), false, 50, 50);
    FeedModeledTwin(twins, 0, *scene, record);
    GFXMapObjectBase* first = twins[0];

    // Only the mesh is swapped. record.animated keeps what Modeled copied from the first mesh, and
    // the kind is still expected to follow the new one. A twin cannot change its kind, so a new
    // object takes the slot.
    record.mesh = animatedMesh.get();
    FeedModeledTwin(twins, 0, *scene, record);
    GFXMapObjectBase* second = twins[0];
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Kind(), GFXTwinKind::AnimatedModeled);
    EXPECT_EQ(static_cast<GFXModeledObject*>(second)->Mesh(), animatedMesh.get());

    // Renew travels in the same field as the twin flags and forces a new twin although mesh and
    // kind are unchanged.
    record.flags = GModeledTwinRecord::Renew;
    FeedModeledTwin(twins, 0, *scene, record);
    EXPECT_NE(twins[0], second);
    // Both replaced twins are waiting, in the order in which they were replaced.
    EXPECT_EQ(scene->RetiredTwins(), (std::vector<GFXMapObjectBase*>{first, second}));
    // Needed before the list is read: a retired twin stays linked until it is deleted, so the
    // second twin would still be listed beside the new one.
    scene->DeleteRetiredTwins();
    EXPECT_EQ(Listed(0, 0, GFXTwinKind::AnimatedModeled), std::vector<const GFXMapObjectBase*>{twins[0]});
}

TEST_F(TwinFeed, ModeledRecordsCarryTexturesMaskMotionAndTheCreatureSwitch) {
    GModeledTwinRecord record = Modeled(animatedMesh.get(), true, 100, 100);
    record.texture = nullptr;
    record.normalMap = &paint;
    record.maskTexture = nullptr;
    record.animationEnd = 0.5f;
    // The creature switch is a field of its own. The twin shows it as the Creature flag, next to
    // the two flags given in record.flags.
    record.creature = true;
    record.flags = GFXTwinFlags::Selectable | GFXTwinFlags::Targetable;
    // An index into the scene's fog sections, which the feed turns into a pointer to that element.
    record.fogSection = 0;
    record.motion = GModeledTwinRecord::Motion::Turning;
    // The start and end points differ as well as the directions, and the Turning motion yields the
    // movement that does both, StraitAndTurning.
    record.moveFrom = {100, 100, 0};
    record.moveTo = {104, 100, 0};
    record.turnFrom = {1, 0, 0};
    record.turnTo = {0, 1, 0};
    FeedModeledTwin(twins, 0, *scene, record);
    auto* twin = static_cast<GFXModeledObject_Ani_Mask*>(twins[0]);
    ASSERT_EQ(twin->Kind(), GFXTwinKind::AnimatedMaskedModeled);
    // No texture draws the engine's white one; no mask the white mask.
    EXPECT_EQ(twin->texture.Get(), &white);
    EXPECT_EQ(twin->normalMap.Get(), &paint);
    EXPECT_EQ(twin->mask.Get(), &white);
    EXPECT_EQ(twin->animationEnd, 0.5f);
    EXPECT_EQ(twin->fogSection, &scene->FogSections()[0]);
    EXPECT_EQ(twin->flags & (GFXTwinFlags::Selectable | GFXTwinFlags::Targetable | GFXTwinFlags::Creature),
              GFXTwinFlags::Selectable | GFXTwinFlags::Targetable | GFXTwinFlags::Creature);
    ASSERT_NE(twin->movement, nullptr);
    EXPECT_EQ(twin->movement->Kind(), GFXMovementKind::StraitAndTurning);

    // The creature's twin of a fitting kind is kept; standing still drops the motion, moving
    // straight gives a straight one.
    record.motion = GModeledTwinRecord::Motion::Still;
    // The index with all bits set stands for no fog section, so the twin's pointer goes back to
    // null.
    record.fogSection = 0xffffffffu;
    FeedModeledTwin(twins, 0, *scene, record);
    EXPECT_EQ(twins[0], twin);
    EXPECT_EQ(twin->movement, nullptr);
    EXPECT_EQ(twin->fogSection, nullptr);
    // The record is reused, so moveTo is still (104, 100, 0) from above and has to turn up as the
    // target of the straight movement.
    record.motion = GModeledTwinRecord::Motion::Straight;
    FeedModeledTwin(twins, 0, *scene, record);
    ASSERT_NE(twin->movement, nullptr);
    EXPECT_EQ(twin->movement->Kind(), GFXMovementKind::Strait);
    EXPECT_EQ(static_cast<GFXMapObjectMovement_Strait&>(*twin->movement).to, (GFXVec3{104, 100, 0}));
    // The flag has to go when the switch does; the mesh and mask are as before, so it is still the
    // same twin.
    record.creature = false;
    FeedModeledTwin(twins, 0, *scene, record);
    EXPECT_EQ(twin->flags & GFXTwinFlags::Creature, 0u);
    // A projectile's twin takes the whole arc.
    record.motion = GModeledTwinRecord::Motion::Arc;
    record.arcVelocity = {300, 0, 80};
    record.arcStart = {100, 100, 50};
    record.arcGravity = 70.0f;
    record.arcStepsSinceLaunch = 3;
    // A flight time with a fraction: 9.5 must arrive as it is, so rounding it to whole steps would
    // fail the check below.
    record.arcFlightSteps = 9.5f;
    FeedModeledTwin(twins, 0, *scene, record);
    ASSERT_NE(twin->movement, nullptr);
    ASSERT_EQ(twin->movement->Kind(), GFXMovementKind::Arc);
    const auto& arc = static_cast<const GFXMapObjectMovement_Arc&>(*twin->movement);
    EXPECT_EQ(arc.velocity, (GFXVec3{300, 0, 80}));
    EXPECT_EQ(arc.start, (GFXVec3{100, 100, 50}));
    EXPECT_EQ(arc.gravity, 70.0f);
    EXPECT_EQ(arc.stepsSinceLaunch, 3);
    EXPECT_EQ(arc.flightSteps, 9.5f);
}

TEST_F(TwinFeed, ParticleRecordsCarryTheirSettingsAndOneTextureUse) {
    GParticleTwinRecord record;
    record.objectId = 30;
    record.settings.Texture = &paint;
    record.settings.Gravity = 2.5f;
    record.settings.AgeMax = {0.25f, 0.5f};
    // The visual size becomes the twin's extent, which is checked as 20 below.
    record.settings.VisualSize = 20.0f;
    record.noReflection = true;
    record.fogSectionIndex = 0;
    record.matrix[0][0] = record.matrix[1][1] = record.matrix[2][2] = 1.0f;
    record.matrix[0][3] = 600;
    record.matrix[1][3] = 40;
    FeedParticleTwin(twins, 1, *scene, record);
    auto* effect = static_cast<GFXParticleEffect*>(twins[1]);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Settings(), record.settings);
    EXPECT_EQ(effect->extent, 20.0f);
    EXPECT_EQ(paint.useCount, 1u);
    EXPECT_EQ(effect->fogView, &scene->FogSections()[0]);
    // Attachment is included in the mask to prove that it is absent: a record that is no child
    // sets only NoReflection.
    EXPECT_EQ(effect->flags & (GFXTwinFlags::NoReflection | GFXTwinFlags::Attachment),
              GFXTwinFlags::NoReflection);
    EXPECT_EQ(Listed(1, 0, GFXTwinKind::ParticleEffect), std::vector<const GFXMapObjectBase*>{effect});
    // Fed again: the use stays one; a new texture moves it; detached keeps the old copy.
    FeedParticleTwin(twins, 1, *scene, record);
    EXPECT_EQ(paint.useCount, 1u);
    // The use has to move with the texture: paint goes from 1 to 0 and white from 0 to 1. Taking
    // the new one without releasing the old would leave paint at 1.
    record.settings.Texture = &white;
    FeedParticleTwin(twins, 1, *scene, record);
    EXPECT_EQ(paint.useCount, 0u);
    EXPECT_EQ(white.useCount, 1u);
    // The gravity changes in the same record that detaches, so the 2.5 read below proves that a
    // detached record does not copy its settings.
    record.detached = true;
    record.settings.Gravity = 9.0f;
    FeedParticleTwin(twins, 1, *scene, record);
    EXPECT_NE(effect->flags & GFXTwinFlags::Detached, 0u);
    EXPECT_EQ(effect->Settings().Gravity, 2.5f);

    // A child emitter answers to its parent's ID, is an attachment and follows the moving parent.
    GParticleTwinRecord child = record;
    // The copied record was detached by the step before, and that has to be undone for the child
    // to take its settings and movement.
    child.detached = false;
    child.child = true;
    child.childId = 31;
    child.moving = true;
    child.settings.Texture = &paint;
    GFXTwinPair childTwins{};
    FeedParticleTwin(childTwins, 1, *scene, child);
    GFXMapObjectBase* childTwin = childTwins[1];
    // The twin's objectId is the parent's 30, while the child's own 31 is kept in ownerId.
    EXPECT_EQ(childTwin->objectId, 30u);
    EXPECT_EQ(childTwin->ownerId, 31u);
    EXPECT_NE(childTwin->flags & GFXTwinFlags::Attachment, 0u);
    ASSERT_NE(childTwin->movement, nullptr);
    EXPECT_EQ(childTwin->movement->Kind(), GFXMovementKind::Child);

    // Destroyed twins give their uses back.
    RetireTwins(twins);
    RetireTwins(childTwins);
    scene->DeleteRetiredTwins();
    EXPECT_EQ(paint.useCount, 0u);
    EXPECT_EQ(white.useCount, 0u);
}

TEST_F(TwinFeed, AChildsTwinAnswersToItsParentAndFollowsItWhileItMoves) {
    GModeledTwinRecord parent = Modeled(staticMesh.get(), false, 100, 100);
    FeedModeledTwin(twins, 0, *scene, parent);
    GModeledTwinRecord child = Modeled(staticMesh.get(), false, 110, 100);
    // The child's own ID ends up as ownerId; objectId stays 12, which Modeled gives to the parent
    // and the child alike.
    child.childId = 40;
    child.flags = GFXTwinFlags::ModeledAttachment | GFXTwinFlags::Attachment;
    child.moving = true;
    // The child's place relative to its parent: it stands at x = 110 and the parent at x = 100,
    // hence 10 along x, facing +x with +z up.
    child.childPosition = {10, 0, 0};
    child.childForward = {1, 0, 0};
    child.childUp = {0, 0, 1};
    GFXTwinPair childTwins{};
    FeedModeledTwin(childTwins, 0, *scene, child);
    GFXMapObjectBase* twin = childTwins[0];
    EXPECT_EQ(twin->objectId, 12u);
    EXPECT_EQ(twin->ownerId, 40u);
    EXPECT_EQ(twin->flags & (GFXTwinFlags::ModeledAttachment | GFXTwinFlags::Attachment),
              GFXTwinFlags::ModeledAttachment | GFXTwinFlags::Attachment);
    ASSERT_NE(twin->movement, nullptr);
    EXPECT_EQ(twin->movement->Kind(), GFXMovementKind::Child);
    // A child that no longer moves loses its movement on the next feed, while its twin stays.
    child.moving = false;
    FeedModeledTwin(childTwins, 0, *scene, child);
    EXPECT_EQ(twin->movement, nullptr);
}

TEST_F(TwinFeed, ALabelsTwinIsAPointInTheTextListOfItsSection) {
    GTextTwinRecord record;
    record.objectId = 12;
    record.childId = 13;
    record.text = "Ahoy";
    record.position = {600, 40, 30};
    FeedTextTwin(twins, 1, *scene, record);
    auto* label = static_cast<GFXTextObject*>(twins[1]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Ahoy");
    EXPECT_EQ(label->ownerId, 13u);
    // The record sets neither flag; the feed gives both to the label on its own.
    EXPECT_EQ(label->flags & (GFXTwinFlags::NoReflection | GFXTwinFlags::Attachment),
              GFXTwinFlags::NoReflection | GFXTwinFlags::Attachment);
    EXPECT_EQ(Listed(1, 0, GFXTwinKind::TextLabel), std::vector<const GFXMapObjectBase*>{label});
    // The list's box collapses to the label's position, with min equal to max, so the size of the
    // text adds nothing to it.
    const GFXBox& box = scene->Section(1, 0).List(GFXTwinKind::TextLabel).box;
    EXPECT_EQ(box.min, (GFXVec3{600, 40, 30}));
    EXPECT_EQ(box.max, (GFXVec3{600, 40, 30}));

    // Moving gives the label a Child movement, and x = 100 in place of 600 relinks the same twin
    // into section (0, 0).
    record.moving = true;
    record.position = {100, 40, 30};
    FeedTextTwin(twins, 1, *scene, record);
    EXPECT_TRUE(Listed(1, 0, GFXTwinKind::TextLabel).empty());
    EXPECT_EQ(Listed(0, 0, GFXTwinKind::TextLabel), std::vector<const GFXMapObjectBase*>{label});
    ASSERT_NE(label->movement, nullptr);
    EXPECT_EQ(label->movement->Kind(), GFXMovementKind::Child);
    record.detached = true;
    FeedTextTwin(twins, 1, *scene, record);
    EXPECT_NE(label->flags & GFXTwinFlags::Detached, 0u);
}

} // namespace
