// What units need of creature behaviour (garrison exits, idling, their destinations), reached through
// a slot that the creature code fills; empty, no creature exists and none of this is asked.
#pragma once

#include "base/engine_service.h"
#include "units/g_unit_bi.h"

class GMapObjectBase;
class GMapSearches;
class LuaState;
struct GCreatureDest;

class GCreatureHooks {
public:
    virtual ~GCreatureHooks() = default;
    // The creature's own destination; null when it has none.
    virtual GCreatureDest* Destination(GMapObjectBase& creature) = 0;
    // Whether the garrisoned creature can leave now: its first path step is not waiting and a free
    // spot near it was found (which becomes its move target).
    virtual bool FindFreeSpot(GMapObjectBase& creature, GMapSearches& searches) = 0;
    // GUnitCreature::Idle with the main script state.
    virtual void Idle(GMapObjectBase& creature) = 0;
    // Puts a creature that left its garrison back on the map.
    virtual void Ungarrison(GMapObjectBase& creature) = 0;
    // The seven damage values of the Weapon value at the stack slot (counted from 0 at the frame's
    // base, as the argument checks count); null when the value is no live weapon.
    virtual const GDamage* WeaponDamage(LuaState& /*state*/, int /*slot*/) { return nullptr; }
    // The unit the creature's attack aims at; null when it attacks nothing.
    virtual GMapObjectBase* AttackTarget(GMapObjectBase& /*creature*/) { return nullptr; }
    // A hit of the creature's projectile, resolved by its current weapon (the weapon's damage roll or
    // its OnProjectileHit event); target is the BI struck, or null.
    virtual void ProjectileHit(GMapObjectBase& /*launcher*/, GMapObjectBase& /*projectile*/,
                               GUnitBI* /*target*/) {}
    // Pushes the creature's current weapon as a Weapon value; nil when it has none.
    virtual void PushCurrentWeapon(LuaState& state, GMapObjectBase& creature);
};

extern EngineService<GCreatureHooks> creature_hooks;
inline GCreatureHooks* CreatureHooks() {
    return creature_hooks.get();
}
