// GFXTwinBoundsCache: the mesh bounds of the modeled twins one frame's culling meets, found once per
// mesh and animation instead of once per twin and view: an animated mesh's bounds lie behind a mutex
// and a hash. The pointers stay good for the frame (neither kind of bounds moves once made).
#pragma once

#include "render/gfx_modeled_object.h"

#include <array>
#include <cstdint>

struct MeshBounds;

class GFXTwinBoundsCache {
public:
    // The twin's Bounds(); animated says the twin is of an animated kind (GFXModeledObject_Ani).
    const MeshBounds* Of(const GFXModeledObject& twin, bool animated) {
        if (!animated) return twin.Bounds();
        const auto& posed = static_cast<const GFXModeledObject_Ani&>(twin);
        GMesh* mesh = posed.Mesh();
        GAnimation* animation = posed.Animation();
        if (!mesh || !animation) return posed.Bounds();
        const uintptr_t key = reinterpret_cast<uintptr_t>(mesh) ^ (reinterpret_cast<uintptr_t>(animation) >> 4);
        Entry& entry = entries_[(key ^ (key >> 7) ^ (key >> 13)) % entries_.size()];
        if (entry.mesh != mesh || entry.animation != animation) entry = {mesh, animation, posed.Bounds()};
        return entry.bounds;
    }

private:
    struct Entry {
        const GMesh* mesh = nullptr;
        const GAnimation* animation = nullptr;
        const MeshBounds* bounds = nullptr;
    };
    std::array<Entry, 64> entries_{};
};
