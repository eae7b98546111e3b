// The hand-over of a creature weapon's projectile launch: what is launched, by whom, at what, and
// from where. Launches go to the installed launcher; without one they are kept, in launch order,
// for whoever takes them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class GMapObjectBaseTemplate;
class GCreatureWeapon;
class GUnitBI;
class GUnitCreature;

struct GProjectileLaunch {
    uint32_t launcherId = 0;
    uint32_t targetId = 0;
    GMapObjectBaseTemplate* projectile = nullptr;
    // The launch bone of the current animation, or -1 when the weapon names none inside it.
    int32_t boneIndex = -1;
    float animationPosition = 0.0f;
    // The launcher's position at its standing height.
    std::array<float, 3> from{};
    int32_t walkLevel = 0;
    bool operator==(const GProjectileLaunch&) const = default;
};

class GProjectileLauncher {
public:
    virtual ~GProjectileLauncher() = default;
    virtual void Launch(const GProjectileLaunch& launch) = 0;
};

// The launcher the creatures use; null keeps launches in PendingProjectileLaunches.
void SetProjectileLauncher(GProjectileLauncher* launcher);
std::vector<GProjectileLaunch>& PendingProjectileLaunches();

// Launches the weapon's projectile from the creature at the target. A launch bone outside the
// current animation's bones (or without an animation) is not used.
void LaunchCreatureProjectile(GUnitCreature& creature, const GCreatureWeapon& weapon, GUnitBI& target);
