// GObjectKind: what a map object or a template is (light, marker, unit, ...), stored in its base so a
// kind test is a load and a bit test instead of a virtual call.
//
// The kinds nest: a building and a creature are BIs, a BI is a unit object, and a battalion template
// is a creature template. A kind test answers true for the object's own kind and every kind it nests
// in, so a creature answers true to Creature, BI and UnitObject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

enum class GObjectKind : uint8_t {
    // None of the kinds below: plain modeled objects, text templates.
    Plain,
    Light,
    Marker,
    ParticleEffect,
    Projectile,
    DeadObject,
    UnitObject,
    BI,
    Building,
    Creature,
    // Templates only: the template of a battalion, whose objects are its creatures.
    Battalion,
};

namespace object_kind_detail {
constexpr uint16_t Bit(GObjectKind kind) {
    return static_cast<uint16_t>(1u << static_cast<unsigned>(kind));
}
using enum GObjectKind;
// Each kind with the kinds it nests in, in the order of the enumeration.
inline constexpr uint16_t KindSets[] = {
    Bit(Plain),
    Bit(Light),
    Bit(Marker),
    Bit(ParticleEffect),
    Bit(Projectile),
    Bit(DeadObject),
    Bit(UnitObject),
    Bit(BI) | Bit(UnitObject),
    Bit(Building) | Bit(BI) | Bit(UnitObject),
    Bit(Creature) | Bit(BI) | Bit(UnitObject),
    Bit(Battalion) | Bit(Creature) | Bit(BI) | Bit(UnitObject),
};
static_assert(sizeof KindSets / sizeof KindSets[0] == static_cast<size_t>(Battalion) + 1, "one set per kind");
} // namespace object_kind_detail

// Whether something of the given kind is also of the asked kind.
constexpr bool IsKindOf(GObjectKind kind, GObjectKind asked) {
    return (object_kind_detail::KindSets[static_cast<size_t>(kind)] & object_kind_detail::Bit(asked)) != 0;
}

// The kind a kind class stands for, as the class-to-kind tables of the bases give it.
template <GObjectKind K> using GKindConstant = std::integral_constant<GObjectKind, K>;
