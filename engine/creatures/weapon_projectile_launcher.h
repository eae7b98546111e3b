// The launcher of creature weapons' projectiles: a projectile of the weapon's projectile template,
// filed on the launcher's map and tied to its launcher and weapon, with the template's OnLaunch.
#pragma once

#include "creatures/creature_projectile_launch.h"

class GWeaponProjectileLauncher : public GProjectileLauncher {
public:
    // Nothing for a template of another kind or a launch without a map.
    GMapObjectBase* Launch(const GProjectileLaunch& launch) override;
};
