// Creature projectile launches handed to the launcher, or kept when none is installed.
#include "creatures/creature_projectile_launch.h"

#include "creatures/g_unit_creature.h"
#include "raster/g_animation.h"

namespace {

GProjectileLauncher* installedLauncher = nullptr;

} // namespace

void SetProjectileLauncher(GProjectileLauncher* launcher) {
    installedLauncher = launcher;
}

std::vector<GProjectileLaunch>& PendingProjectileLaunches() {
    static std::vector<GProjectileLaunch> pending;
    return pending;
}

void LaunchCreatureProjectile(GUnitCreature& creature, const GCreatureWeapon& weapon, GUnitBI& target) {
    GProjectileLaunch launch;
    launch.launcherId = creature.ID;
    launch.targetId = target.ID;
    launch.projectile = weapon.ProjectileTemplate;
    const GAnimation* animation = creature.CurAnimation;
    const int32_t bone = weapon.LaunchBoneIndex;
    if (animation && bone >= 0 && static_cast<uint32_t>(bone) < animation->boneCount) launch.boneIndex = bone;
    launch.animationPosition = creature.AnimationPosition;
    launch.from = {creature.x, creature.y, creature.Elevation + creature.Hover};
    launch.walkLevel = creature.MapLevel;
    if (installedLauncher)
        installedLauncher->Launch(launch);
    else
        PendingProjectileLaunches().push_back(launch);
}
