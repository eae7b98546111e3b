// Garrison exits, idling and projectile hits of creatures on behalf of the units that hold them.
#include "creatures/creature_hooks.h"

#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "creatures/weapon_script.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "script/state.h"

// Lets unit code that holds only a GMapObjectBase reach creature behaviour. The hooks that are
// given an object narrow it with As<GUnitCreature> first, and one that is no creature yields null,
// false, nil or no action. Ungarrison links the creature by its x and y as they stand, so a spot
// found by FindFreeSpot has to be in place before it runs.
GCreatureDest* GCreatureHooksForUnits::Destination(GMapObjectBase& creature) {
    GUnitCreature* c = creature.As<GUnitCreature>();
    return c ? &c->Destination() : nullptr;
}

bool GCreatureHooksForUnits::FindFreeSpot(GMapObjectBase& creature, GMapSearches& searches) {
    GUnitCreature* c = creature.As<GUnitCreature>();
    if (!c) return false;
    // Each call takes one off the wait: a time of 3 gives three false results, and the fourth call
    // goes on to look for room.
    if (!c->Path.empty() && c->Path.front().teleporter_time != 0) {
        --c->Path.front().teleporter_time;
        return false;
    }
    const float radius = c->GetCollisionRadius();
    if (!searches.IsAreaClear(*c, c->x, c->y, c->MapLevel, radius)) {
        // The search works on a local copy, so a failed search leaves the creature's own x and y
        // as they were.
        GMapLocation place = c->Location();
        if (!searches.FindPlaceOnCircle(*c, place, radius, radius)) return false;
        c->x = place.x;
        c->y = place.y;
    }
    c->SetPositionEnd(c->x, c->y);
    return true;
}

void GCreatureHooksForUnits::Idle(GMapObjectBase& creature) {
    if (GUnitCreature* c = creature.As<GUnitCreature>())
        if (LuaEngineMainState) c->Idle(*LuaEngineMainState);
}

void GCreatureHooksForUnits::Ungarrison(GMapObjectBase& creature) {
    GUnitCreature* c = creature.As<GUnitCreature>();
    if (!c) return;
    c->Flags &= ~GMapObjectFlags::Garrisoned;
    GMapCell& cell = c->Map->CellAt(c->x, c->y);
    c->LinkToCell(cell);
    c->CurrentCell = &cell;
    // The destination is filed before the path request below. If no path is found, the creature
    // goes idle instead.
    c->Destination().FileInCell(*c->Map);
    const GCreatureDest& dest = c->Destination();
    const bool ordered = (c->Flags & GCreatureFlags::Ordered) != 0;
    if (!c->FindPathTo({dest.x, dest.y, dest.walkLevel}, ordered)) Idle(*c);
}

GMapObjectBase* GCreatureHooksForUnits::AttackTarget(GMapObjectBase& creature) {
    GUnitCreature* c = creature.As<GUnitCreature>();
    return c ? c->GetAttackTarget() : nullptr;
}

const GDamage* GCreatureHooksForUnits::WeaponDamage(LuaState& state, int slot) {
    // Slots count from 0 while script positions count from 1, so slot 2 reads position 3.
    const GCreatureWeapon* weapon = LuaToWeapon(state, slot + 1);
    return weapon ? &weapon->Damage : nullptr;
}

void GCreatureHooksForUnits::ProjectileHit(GMapObjectBase& launcher, GMapObjectBase& projectile,
                                           GUnitBI* target) {
    GUnitCreature* c = launcher.As<GUnitCreature>();
    GCreatureWeapon* weapon = c ? c->CurrentWeapon() : nullptr;
    if (!weapon) return;
    std::vector<GCreatureWeaponTemplate>& entries = c->CreatureTemplate().Weapons;
    // A negative index becomes a huge size_t and fails the size test below. A template list too
    // short for the index passes the empty reference.
    const size_t index = static_cast<size_t>(c->CurWeapon);
    CLuaObjectRef none;
    weapon->HandleProjectileHit(index < entries.size() ? entries[index].OnProjectileHit : none, projectile,
                                *c, target);
}

void GCreatureHooksForUnits::PushCurrentWeapon(LuaState& state, GMapObjectBase& creature) {
    GUnitCreature* c = creature.As<GUnitCreature>();
    if (c && c->CurrentWeapon())
        LuaPushCreatureWeapon(state, *c, static_cast<uint32_t>(c->CurWeapon));
    else
        state.PushNil();
}
