// Twin records into render twins.
#include "render/gfx_twin_feed.h"

#include "objects/g_twin_records.h"
#include "raster/gfx_resource_ref.h"
#include "render/gfx_light_object.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_scene.h"
#include "render/gfx_sphere_icon.h"
#include "render/gfx_text_object.h"

#include <cstring>

namespace {

// The record's switches that the twin keeps; the creature bit comes from the record's own switch.
constexpr uint32_t RecordFlagBits =
    GFXTwinFlags::ModeledAttachment | GFXTwinFlags::NoShadow | GFXTwinFlags::Attachment |
    GFXTwinFlags::Selectable | GFXTwinFlags::Targetable | GFXTwinFlags::OnWalkMesh |
    GFXTwinFlags::RectangleFootprint | GFXTwinFlags::CircleFootprint | GFXTwinFlags::HasWalkMesh |
    GFXTwinFlags::Dead | GFXTwinFlags::NoReflection;

GFXVec3 Vec(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// A child's twin follows its parent's twin at the child's place in the parent's frame while the
// parent moves, and stands otherwise.
template <class Record> void FollowParent(GFXMapObjectBase& twin, const Record& record) {
    // The record's objectId is the parent's ID here. Once the parent stops, the old movement is
    // dropped so the twin stays at the position its record gave.
    if (record.moving)
        twin.SetMovementChild(record.objectId, Vec(record.childPosition), Vec(record.childForward),
                              Vec(record.childUp));
    else
        twin.movement.reset();
}

// The step's motion: a child follows its parent's twin while the parent moves; others stand, move
// straight or move while turning.
void SetMotion(GFXModeledObject& twin, const GModeledTwinRecord& record) {
    // A child returns before its motion field is looked at, so that field has no effect on
    // attached twins.
    if (record.childId != 0) {
        FollowParent(twin, record);
        return;
    }
    switch (record.motion) {
    case GModeledTwinRecord::Motion::Straight:
        twin.SetMovementStrait(Vec(record.moveFrom), Vec(record.moveTo));
        break;
    case GModeledTwinRecord::Motion::Turning:
        twin.SetMovementStraitAndTurning(Vec(record.moveFrom), Vec(record.moveTo), Vec(record.turnFrom),
                                         Vec(record.turnTo));
        break;
    case GModeledTwinRecord::Motion::Arc:
        twin.SetMovementArc(Vec(record.arcVelocity), Vec(record.arcStart), record.arcGravity,
                            record.arcStepsSinceLaunch, record.arcFlightSteps);
        break;
    case GModeledTwinRecord::Motion::Still:
        // Clears the movement left from an earlier step, which would otherwise go on moving a twin
        // that now stands still.
        twin.movement.reset();
        break;
    }
}

// The scene copy's view of the fog section, or null for none.
const GFXFogSectionView* FogView(const GFXScene& scene, uint32_t fogSection) {
    const auto& fog = scene.FogSections();
    // An index past the end means no fog section. The result points into the scene's own
    // container, so it is only good while that container keeps its elements in place.
    return fogSection < fog.size() ? &fog[fogSection] : nullptr;
}

// False when the record only detaches the twin.
bool Shown(GFXMapObjectBase& twin, const GTwinRecord& record) {
    // The callers stop on false, so a detached twin keeps the position and appearance from its
    // last shown step.
    if (record.detached) {
        twin.Detach();
        return false;
    }
    twin.flags &= ~GFXTwinFlags::Detached;
    return true;
}

} // namespace

// Only the lowest bit of index counts, so steps 6 and 7 use slots 0 and 1. The twin is made on
// first use, then detached or refilled from the record. PlaceInSection comes last, once the new
// position and reach are stored.
void FeedLightTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GLightTwinRecord& record) {
    GFXMapObjectBase*& slot = twins[index & 1];
    if (!slot)
        slot = scene.NewTwin<GFXLightObject>(record.objectId, record.objectTemplate, record.maxDrawDistance);
    // The cast is unchecked, so a pair given to this function must only ever hold light twins; the
    // other feeds have the same rule for their own kinds.
    auto& light = static_cast<GFXLightObject&>(*slot);
    if (!Shown(light, record)) return;
    light.position = record.position;
    light.colour = record.colour;
    light.cap = record.cap;
    light.reach = record.range;
    light.brightness = record.brightness;
    light.PlaceInSection(scene, record.position[0], record.position[1]);
}

// Follows the same steps as FeedLightTwin: make the twin if the slot is empty, stop if the record
// detaches it, copy the fields, then file it under its new position.
void FeedSphereIconTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene,
                        const GSphereIconRecord& record) {
    GFXMapObjectBase*& slot = twins[index & 1];
    if (!slot)
        slot = scene.NewTwin<GFXSphereIcon>(record.objectId, record.objectTemplate, record.maxDrawDistance);
    auto& icon = static_cast<GFXSphereIcon&>(*slot);
    if (!Shown(icon, record)) return;
    icon.position = record.position;
    icon.radius = record.size;
    icon.colour = record.colour;
    icon.PlaceInSection(scene, record.position[0], record.position[1]);
}

void FeedParticleTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene,
                      const GParticleTwinRecord& record) {
    GFXMapObjectBase*& slot = twins[index & 1];
    if (!slot)
        slot =
            scene.NewTwin<GFXParticleEffect>(record.objectId, record.objectTemplate, record.maxDrawDistance);
    auto& effect = static_cast<GFXParticleEffect&>(*slot);
    // A child emitter's twin answers to its parent's ID; the second ID names the child itself.
    effect.ownerId = record.child ? record.childId : record.objectId;
    // The owner ID is set before this test, so even a twin that is made and detached at once
    // carries the right ID.
    if (!Shown(effect, record)) return;
    effect.SetSettings(record.settings);
    std::memcpy(effect.matrix.data(), record.matrix, sizeof(record.matrix));
    // Both bits are cleared first so that neither outlives a record that no longer asks for it.
    effect.flags &= ~(GFXTwinFlags::NoReflection | GFXTwinFlags::Attachment);
    if (record.noReflection) effect.flags |= GFXTwinFlags::NoReflection;
    if (record.child) {
        effect.flags |= GFXTwinFlags::Attachment;
        FollowParent(effect, record);
    } else {
        // Only an emitter of its own takes its fog view from the record; a child's fogView is not
        // touched here.
        effect.fogView = FogView(scene, record.fogSectionIndex);
    }
    // The matrix is stored in rows of four, so elements 3 and 7 are the x and y of its
    // translation.
    effect.PlaceInSection(scene, effect.matrix[3], effect.matrix[7]);
}

// Handles detaching and renewal first, then lets RefreshMaskedModeledTwin supply the twin, and
// finally copies the record into it. Flags and owner ID are written before the detached test,
// appearance and motion after it, and the section is chosen last from the new matrix.
void FeedModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GModeledTwinRecord& record) {
    GFXMapObjectBase*& slot = twins[index & 1];
    // Detaching an existing twin ends here, so a Renew flag in the same record does not replace
    // it. A detached record with an empty slot goes on, gets its twin made and is detached by
    // Shown below.
    if (slot && record.detached) {
        slot->Detach();
        return;
    }
    if (slot && (record.flags & GModeledTwinRecord::Renew)) {
        slot->Retire();
        // The slot has to be emptied after Retire, so that the refresh below makes a new twin and
        // does not reuse the retired one.
        slot = nullptr;
    }
    // A positive view in the record overrides the draw distance: with view 30 and maxDrawDistance
    // 80 the twin gets 30, with view 0 it gets 80.
    GFXModeledObject* twin =
        RefreshMaskedModeledTwin(twins, index, scene, record.objectId, record.objectTemplate, record.mesh,
                                 record.masked, record.view > 0.0f ? record.view : record.maxDrawDistance);
    // Replaces only the bits the record owns and keeps the rest. If Dead was set last step and the
    // record no longer has it, it is cleared, while Detached is outside the mask and stays until
    // Shown clears it.
    twin->flags = (twin->flags & ~(RecordFlagBits | GFXTwinFlags::Creature)) |
                  (record.flags & RecordFlagBits) | (record.creature ? GFXTwinFlags::Creature : 0u);
    // A child's twin answers to its parent's ID; the second ID names the child itself.
    twin->ownerId = record.childId != 0 ? record.childId : record.objectId;
    if (!Shown(*twin, record)) return;
    twin->SetMesh(record.mesh);
    twin->SetAnimation(record.animation, record.animationTime);
    twin->SetAnimationEnd(record.animationEnd);
    // A model without a texture gets the white one, so the twin's texture is set either way.
    twin->texture.Set(record.texture ? record.texture : GFXWhiteTexture());
    twin->normalMap.Set(record.normalMap);
    twin->overlay.Set(record.overlay);
    twin->SetMaskTexture(record.maskTexture);
    std::memcpy(twin->matrix.data(), record.matrix, sizeof(record.matrix));
    twin->opacity = record.fadeStart;
    twin->fadeSlope = record.fadeSlope;
    twin->scale = record.scale;
    twin->waterHeight = record.waterHeight;
    twin->waterDepth = record.waterValue;
    twin->waterColour = record.waterColour;
    twin->playerIndex = static_cast<uint32_t>(record.player);
    twin->fogSection = FogView(scene, record.fogSection);
    // Runs on every shown step, since a movement from the previous step would otherwise carry on
    // with outdated end points.
    SetMotion(*twin, record);
    twin->PlaceInSection(scene, twin->matrix[3], twin->matrix[7]);
}

// A label is always treated as attached: its owner is the record's childId, and FollowParent runs
// without a child test. The two flags are only ever added here, as no label record turns them off.
void FeedTextTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GTextTwinRecord& record) {
    GFXMapObjectBase*& slot = twins[index & 1];
    if (!slot)
        slot = scene.NewTwin<GFXTextObject>(record.objectId, record.objectTemplate, record.maxDrawDistance);
    auto& label = static_cast<GFXTextObject&>(*slot);
    label.ownerId = record.childId;
    if (!Shown(label, record)) return;
    label.flags |= GFXTwinFlags::NoReflection | GFXTwinFlags::Attachment;
    label.text = record.text;
    label.position = Vec(record.position);
    FollowParent(label, record);
    label.PlaceInSection(scene, record.position[0], record.position[1]);
}
