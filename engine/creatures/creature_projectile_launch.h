// The hand-over of a creature weapon's projectile launch: what is launched, by whom, at what, and
// from where, made into a projectile by the weapon projectile launcher.
#pragma once

#include <array>
#include <cstdint>

class GAIMap;
class GMapObjectBase;
class GMapObjectBaseTemplate;
class GCreatureWeapon;
class GUnitBI;
class GUnitCreature;
class GUnitObject;

struct GProjectileLaunch {
    uint32_t launcherId = 0;
    uint32_t targetId = 0;
    GMapObjectBaseTemplate* projectile = nullptr;
    // The weapon's place in the launcher's list.
    int32_t weaponIndex = -1;
    // The launch bone of the current animation, or -1 when the weapon names none inside it.
    int32_t boneIndex = -1;
    float animationPosition = 0.0f;
    GAIMap* map = nullptr;
    int32_t player = 0;
    // World points: the launch bone (or half-way up the launcher) and half-way up the target.
    std::array<float, 3> from{};
    std::array<float, 3> aim{};
    // The target's movement, and its world height and half its collision height for the log.
    std::array<float, 3> targetVelocity{};
    float targetZ = 0.0f;
    float targetHalfHeight = 0.0f;
    bool operator==(const GProjectileLaunch&) const = default;
};

// Half-way up the unit's collision height, in the world.
std::array<float, 3> UnitMiddle(GUnitObject& unit);
// The bone's place at the current animation position when the creature has a mesh and a loaded
// animation with that bone; else half-way up the creature.
std::array<float, 3> CreatureLaunchPoint(GUnitCreature& creature, int32_t bone);

// The launch of the weapon's projectile from the creature at the target. A launch bone outside the
// current animation's bones (or without an animation) is not used.
GProjectileLaunch CreatureProjectileLaunch(GUnitCreature& creature, const GCreatureWeapon& weapon,
                                           GUnitBI& target);
// Launches that launch: the projectile made, or null when nothing was launched.
GMapObjectBase* LaunchCreatureProjectile(GUnitCreature& creature, const GCreatureWeapon& weapon,
                                         GUnitBI& target);
