// The operations on the pair of twins (scene 0 and scene 1) a game object keeps.
#pragma once

#include <array>
#include <cstdint>

class GFXMapObjectBase;
class GFXScene;
class GFXSphereIcon;
class GMapObjectBaseTemplate;

using GFXTwinPair = std::array<GFXMapObjectBase*, 2>;

// Detaches twins[index] when there is one.
void DetachTwin(GFXTwinPair& twins, uint32_t index);
// Retires both twins that exist and forgets them.
void RetireTwins(GFXTwinPair& twins);
// The sphere icon of twins[index], made in the scene when missing, shown again either way.
GFXSphereIcon* RefreshSphereIconTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, uint32_t objectId,
                                     const GMapObjectBaseTemplate* objectTemplate, float viewDistance);
