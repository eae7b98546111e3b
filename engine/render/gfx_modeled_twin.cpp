// The create and refresh rules of modeled twins.
#include "render/gfx_modeled_twin.h"

#include "raster/g_mesh.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"

namespace {

// Chooses the twin class that fits a mesh and a wanted mask, and replaces a slot's twin when it no
// longer fits. The refresh functions keep a matching twin; otherwise they retire it and have the
// create functions fill the slot, and either way they return it with its Detached flag cleared. A
// missing mesh counts as static throughout.
bool Animated(const GMesh* mesh) {
    return mesh && mesh->animated;
}

// The cast holds because callers pass a twin that ModeledIn has accepted or a create function has
// just made.
GFXModeledObject* Shown(GFXMapObjectBase* twin) {
    twin->flags &= ~GFXTwinFlags::Detached;
    return static_cast<GFXModeledObject*>(twin);
}

// The slot's twin as a modeled twin, or null when the slot holds none (or another kind).
GFXModeledObject* ModeledIn(GFXMapObjectBase* twin) {
    if (!twin) return nullptr;
    const GFXTwinKind kind = twin->Kind();
    // Names the four kinds built on GFXModeledObject. A modeled kind missing here would be taken
    // for a foreign twin and replaced at every refresh.
    const bool modeled = kind == GFXTwinKind::StaticModeled || kind == GFXTwinKind::MaskedModeled ||
                         kind == GFXTwinKind::AnimatedModeled || kind == GFXTwinKind::AnimatedMaskedModeled;
    return modeled ? static_cast<GFXModeledObject*>(twin) : nullptr;
}

// Takes the slot by reference so that it can be emptied: a retired twin must not be reached
// through it again.
void RetireSlot(GFXMapObjectBase*& slot) {
    if (slot) slot->Retire();
    slot = nullptr;
}

} // namespace

GFXModeledObject* CreateModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, uint32_t objectId,
                                    const GMapObjectBaseTemplate* objectTemplate, const GMesh* mesh,
                                    float viewDistance) {
    GFXModeledObject* twin;
    // The mesh only selects the class. The new twin holds its built-in default until the caller
    // sets the mesh.
    if (Animated(mesh))
        twin = scene.NewTwin<GFXModeledObject_Ani>(objectId, objectTemplate, viewDistance);
    else
        twin = scene.NewTwin<GFXModeledObject>(objectId, objectTemplate, viewDistance);
    // Only the lowest bit counts, so indices 2 and 3 mean slots 0 and 1. The old pointer is
    // overwritten without being retired; a filled slot has to go through RetireSlot first, as the
    // refresh functions do.
    twins[index & 1] = twin;
    return twin;
}

GFXModeledObject* CreateMaskedModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene,
                                          uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                                          const GMesh* mesh, bool wantMask, float viewDistance) {
    if (!wantMask)
        return CreateModeledTwin(twins, index, scene, objectId, objectTemplate, mesh, viewDistance);
    GFXModeledObject* twin;
    if (Animated(mesh))
        twin = scene.NewTwin<GFXModeledObject_Ani_Mask>(objectId, objectTemplate, viewDistance);
    else
        twin = scene.NewTwin<GFXModeledObject_Mask>(objectId, objectTemplate, viewDistance);
    twins[index & 1] = twin;
    return twin;
}

GFXModeledObject* RefreshModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, uint32_t objectId,
                                     const GMapObjectBaseTemplate* objectTemplate, const GMesh* mesh,
                                     float viewDistance) {
    // A reference into the pair, so the twin a create function stores is what Shown(slot) returns
    // below.
    GFXMapObjectBase*& slot = twins[index & 1];
    const GFXModeledObject* current = ModeledIn(slot);
    // A creature's twin is replaced even if its mesh kind fits. The mask is not compared here.
    const bool keep =
        current && !(current->flags & GFXTwinFlags::Creature) && current->IsAnimated() == Animated(mesh);
    if (!keep) {
        RetireSlot(slot);
        CreateModeledTwin(twins, index, scene, objectId, objectTemplate, mesh, viewDistance);
    }
    return Shown(slot);
}

GFXModeledObject* RefreshMaskedModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene,
                                           uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                                           const GMesh* mesh, bool wantMask, float viewDistance) {
    GFXMapObjectBase*& slot = twins[index & 1];
    const GFXModeledObject* current = ModeledIn(slot);
    // The mask must match both ways: a masked twin is also replaced when no mask is wanted.
    const bool keep = current && current->IsAnimated() == Animated(mesh) && current->HasMask() == wantMask;
    if (!keep) {
        RetireSlot(slot);
        CreateMaskedModeledTwin(twins, index, scene, objectId, objectTemplate, mesh, wantMask, viewDistance);
    }
    return Shown(slot);
}
