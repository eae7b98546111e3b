// The launcher of creature weapons' projectiles: a projectile of the weapon's projectile template,
// filed on the launcher's map and tied to its launcher and weapon, with the template's OnLaunch.
#pragma once

#include "creatures/creature_projectile_launch.h"

// The projectile made and filed; nothing (null) for a template of another kind or a launch without
// a map.
GMapObjectBase* LaunchWeaponProjectile(const GProjectileLaunch& launch);
