// GSearchFilter: what the filter arguments of a circle search ask for, as the script side parses
// them and the map's circle searches read them: a class mask (kinds taken whole), a template-type
// mask (kinds taken only for the templates named) and the set of templates named.
#pragma once

#include "objects/g_map_object_base_template.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The kind bits of the circle searches: the template type bits plus one bit for dead objects.
namespace GSearchKind {
constexpr uint32_t UnitObject = 0x1;
constexpr uint32_t ParticleEffect = 0x2;
constexpr uint32_t Projectile = 0x4;
constexpr uint32_t Light = 0x8;
constexpr uint32_t Marker = 0x10;
constexpr uint32_t BI = 0x100;
constexpr uint32_t Building = 0x10000;
constexpr uint32_t Creature = 0x20000;
constexpr uint32_t DeadObject = 0x80000000u;
constexpr uint32_t PlayerLists = BI | Building | Creature | Projectile;
} // namespace GSearchKind

// The highest set bit as a value; 0 for 0.
constexpr uint32_t HighestSetBit(uint32_t bits) {
    for (int bit = 31; bit >= 0; --bit)
        if (bits & (1u << bit)) return 1u << bit;
    return 0;
}

struct GSearchFilter {
    // The search's "kinds".
    uint32_t classMask = 0;
    // The search's "filtered kinds".
    uint32_t templateTypeMask = 0;
    // Each template at most once, in the order named; only membership is asked.
    std::vector<const GMapObjectBaseTemplate*> templateSet;

    // A template named by the filter: its highest type bit joins the template-type mask and it joins
    // the set.
    void AddTemplate(const GMapObjectBaseTemplate& objectTemplate) {
        templateTypeMask |= HighestSetBit(objectTemplate.GetTypeBits());
        if (!HasTemplate(&objectTemplate)) templateSet.push_back(&objectTemplate);
    }
    bool HasTemplate(const GMapObjectBaseTemplate* objectTemplate) const {
        return std::find(templateSet.begin(), templateSet.end(), objectTemplate) != templateSet.end();
    }
};
