// Making, keeping and replacing the modeled twin in one slot of an object's twin pair.
#pragma once

#include "render/gfx_twin_pair.h"

#include <cstdint>

class GFXModeledObject;
class GMesh;

// twins[index] becomes a new animated twin when the mesh is animated, else a new static one; the
// masked form picks one of the four kinds by (animated, wantMask). The old twin is not touched.
GFXModeledObject* CreateModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, uint32_t objectId,
                                    const GMapObjectBaseTemplate* objectTemplate, const GMesh* mesh,
                                    float viewDistance);
GFXModeledObject* CreateMaskedModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene,
                                          uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                                          const GMesh* mesh, bool wantMask, float viewDistance);

// Keeps twins[index] when its kind still fits the mesh (and is no creature twin), else retires it and
// makes a new one; either way the twin is shown again. A twin is replaced, never converted.
GFXModeledObject* RefreshModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, uint32_t objectId,
                                     const GMapObjectBaseTemplate* objectTemplate, const GMesh* mesh,
                                     float viewDistance);
// The same by (animated, wantMask); creature twins of a fitting kind are kept.
GFXModeledObject* RefreshMaskedModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene,
                                           uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                                           const GMesh* mesh, bool wantMask, float viewDistance);
