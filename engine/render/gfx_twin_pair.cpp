// Twin-pair helpers shared by every object kind.
#include "render/gfx_twin_pair.h"

#include "render/gfx_scene.h"
#include "render/gfx_sphere_icon.h"

// Keeps the twin in its slot, so a later refresh can show the same one again.
void DetachTwin(GFXTwinPair& twins, uint32_t index) {
    if (GFXMapObjectBase* twin = twins[index & 1]) twin->Detach();
}

void RetireTwins(GFXTwinPair& twins) {
    // Iterates by reference so that the slots themselves become null; a second call then finds
    // nothing to retire.
    for (GFXMapObjectBase*& twin : twins) {
        if (twin) twin->Retire();
        twin = nullptr;
    }
}

GFXSphereIcon* RefreshSphereIconTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, uint32_t objectId,
                                     const GMapObjectBaseTemplate* objectTemplate, float viewDistance) {
    GFXMapObjectBase*& slot = twins[index & 1];
    if (!slot) slot = scene.NewTwin<GFXSphereIcon>(objectId, objectTemplate, viewDistance);
    // Clearing the flag undoes an earlier DetachTwin; on a newly made icon it is harmless.
    slot->flags &= ~GFXTwinFlags::Detached;
    return static_cast<GFXSphereIcon*>(slot);
}
