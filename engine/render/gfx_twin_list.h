// GFXTwinList: one section's intrusive list of the twins of one kind, with the bounds they cover.
#pragma once

#include "render/gfx_bounds.h"

#include <cstdint>

class GFXMapObjectBase;

// The kinds in the order of a section's lists.
enum class GFXTwinKind : uint8_t {
    StaticModeled,
    MaskedModeled,
    AnimatedModeled,
    AnimatedMaskedModeled,
    ParticleEffect,
    SphereIcon,
    Light,
    TextLabel,
};
constexpr uint32_t GFXTwinKindCount = 8;

struct GFXTwinList {
    GFXMapObjectBase* head = nullptr;
    GFXMapObjectBase* tail = nullptr;
    GFXBox box;
    GFXVec3 centre{};
    float radius = 0.0f;
    GFXRect rect;
    uint8_t flags = 0;

    // Box, centre, radius and rectangle back to empty; the links stay.
    void ClearBounds() {
        box.Clear();
        centre = {};
        radius = 0.0f;
        rect.Clear();
    }
};
