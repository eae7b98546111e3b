// Twin records into render twins.
#include "render/gfx_twin_feed.h"

#include "objects/g_twin_records.h"
#include "render/gfx_light_object.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "render/gfx_scene.h"
#include "render/gfx_sphere_icon.h"

#include <cstring>

namespace {

// The record's switches that the twin keeps: shadow, footprint kinds and reflection.
constexpr uint32_t RecordFlagBits = GFXTwinFlags::NoShadow | GFXTwinFlags::RectangleFootprint |
                                    GFXTwinFlags::CircleFootprint | GFXTwinFlags::NoReflection;

// False when the record only detaches the twin.
bool Shown(GFXMapObjectBase& twin, const GTwinRecord& record) {
    if (record.detached) {
        twin.Detach();
        return false;
    }
    twin.flags &= ~GFXTwinFlags::Detached;
    return true;
}

} // namespace

void FeedLightTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GLightTwinRecord& record) {
    GFXMapObjectBase*& slot = twins[index & 1];
    if (!slot)
        slot = scene.NewTwin<GFXLightObject>(record.objectId, record.objectTemplate, record.maxDrawDistance);
    auto& light = static_cast<GFXLightObject&>(*slot);
    if (!Shown(light, record)) return;
    light.position = record.position;
    light.colour = record.colour;
    light.cap = record.cap;
    light.reach = record.range;
    light.brightness = record.brightness;
    light.PlaceInSection(scene, record.position[0], record.position[1]);
}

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

void FeedModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GModeledTwinRecord& record) {
    GFXMapObjectBase*& slot = twins[index & 1];
    if (slot && record.detached) {
        slot->Detach();
        return;
    }
    if (slot && (record.flags & GModeledTwinRecord::Renew)) {
        slot->Retire();
        slot = nullptr;
    }
    GFXModeledObject* twin = RefreshMaskedModeledTwin(
        twins, index, scene, record.objectId, record.objectTemplate, record.mesh, record.masked, record.view);
    twin->flags = (twin->flags & ~RecordFlagBits) | (record.flags & RecordFlagBits);
    if (!Shown(*twin, record)) return;
    twin->SetMesh(record.mesh);
    twin->SetAnimation(record.animation, record.animationTime);
    twin->texture.Set(record.texture);
    std::memcpy(twin->matrix.data(), record.matrix, sizeof(record.matrix));
    twin->opacity = record.fadeStart;
    twin->fadeSlope = record.fadeSlope;
    twin->scale = record.scale;
    twin->waterHeight = record.waterHeight;
    twin->waterDepth = record.waterValue;
    twin->waterColour = record.waterColour;
    twin->playerIndex = static_cast<uint32_t>(record.player);
    twin->PlaceInSection(scene, twin->matrix[3], twin->matrix[7]);
}
