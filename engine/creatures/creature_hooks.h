// The creature behaviour units ask for through their creature slot: destinations, garrison exits,
// idling and the hits of creatures' projectiles.
#pragma once

#include "units/g_creature_hooks.h"

class GCreatureHooksForUnits : public GCreatureHooks {
public:
    GCreatureDest* Destination(GMapObjectBase& creature) override;
    // Waits while the first waypoint's teleporter time runs down, then looks for room around the
    // creature.
    bool FindFreeSpot(GMapObjectBase& creature, GMapSearches& searches) override;
    void Idle(GMapObjectBase& creature) override;
    GMapObjectBase* AttackTarget(GMapObjectBase& creature) override;
    // The damage of a live Weapon or WeaponTemplate value.
    const GDamage* WeaponDamage(LuaState& state, int slot) override;
    // Back in the cell under the creature with its destination filed, heading for that destination.
    void Ungarrison(GMapObjectBase& creature) override;
    // The current weapon with its template entry's OnProjectileHit; nothing for a creature whose
    // current weapon index names none.
    void ProjectileHit(GMapObjectBase& launcher, GMapObjectBase& projectile, GUnitBI* target) override;
    void PushCurrentWeapon(LuaState& state, GMapObjectBase& creature) override;
};
