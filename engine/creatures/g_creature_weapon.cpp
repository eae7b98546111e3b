// The creature weapon: the to-hit roll, the strike, the projectile hit and the table form.
#include "creatures/g_creature_weapon.h"

#include "bindings/script_binding_helpers.h"
#include "creatures/g_unit_creature.h"
#include "creatures/weapon_script.h"
#include "objects/g_map_object_base.h"
#include "objects/g_template_registry.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"
#include "units/g_strike_flags.h"

// Settles weapon strikes and projectile hits, either with the built-in roll and damage or through
// a script handler. Without a handler, ResolveHit rolls, applies the damage and lets a surviving
// target react. With one, the shared StrikeFlags are cleared, the handler runs, and ReportToTarget
// turns the flags it left into the target's reaction, so nothing may clear them in between. The
// table functions at the end fill the record these paths read.
int32_t GCreatureWeapon::DefenceBonusAgainst(const GUnitBI& target) const {
    if (Type < 0 || static_cast<size_t>(Type) >= target.DefenceBonus.size()) return 0;
    return target.DefenceBonus[static_cast<size_t>(Type)];
}

bool GCreatureWeapon::Hits(uint32_t roll, const GUnitBI& target) const {
    // In 64 bits: ratings anywhere in the 32-bit range neither wrap nor overflow.
    const int64_t attack = int64_t{HitRating} + roll;
    // The 16 centres the roll: with equal totals, rolls 16 to 31 hit, half of the 32. HitRating 5
    // against bonus 2 and rating 3 needs 5 + roll >= 21, so again 16 or more. A total 16 above the
    // defence hits on every roll, one 16 below it on none.
    const int64_t defence = int64_t{DefenceBonusAgainst(target)} + target.DefenceRating + 16;
    return attack >= defence;
}

bool GCreatureWeapon::RollToHit(GUnitBI& attacker, const GUnitBI& target) const {
    return Hits(RandomIntInRange(attacker.Random, 0, MaxRoll), target);
}

void GCreatureWeapon::ResolveHit(uint32_t& randomState, GUnitBI& target, GUnitBI* attacker, int32_t hitKind) {
    // The roll is drawn first in every case, so each call advances the generator whatever the
    // outcome.
    const bool hit = Hits(RandomIntInRange(randomState, 0, MaxRoll), target);
    if (hit) target.ApplyDamage(Damage);
    // A target the strike killed no longer reacts.
    if (target.HitPoints <= 0) return;
    if (hit) target.CallOnStruck(attacker);
    // A miss arrives here too, with hit false, because a target may also react to being missed.
    target.OnHit(attacker, hit, hitKind);
}

void GCreatureWeapon::ReportToTarget(GUnitBI& target, GUnitBI* attacker, int32_t hitKind) {
    // No roll and no damage here: both were the handler's business. A handler that never set the
    // flag counts as a miss. Callers check first that the target is still alive.
    const bool hit = StrikeFlags.strikeHit != 0;
    if (hit) target.CallOnStruck(attacker);
    target.OnHit(attacker, hit, hitKind);
}

void GCreatureWeapon::PushToScript(LuaState& state, GUnitBI& owner) {
    // Scripts name a weapon by its creature and place in the list, never by its address.
    if (auto* creature = dynamic_cast<GUnitCreature*>(&owner))
        for (size_t i = 0; i < creature->Weapons.size(); ++i)
            if (&creature->Weapons[i] == this) {
                LuaPushCreatureWeapon(state, *creature, static_cast<uint32_t>(i));
                return;
            }
    // Something is pushed even when no weapon matches, since the callers pass a fixed argument
    // count. The search compares addresses, so a copy of a listed weapon ends here as well.
    state.PushNil();
}

void GCreatureWeapon::OnAttemptStrike(CLuaObjectRef& onStrike, GUnitBI& attacker, GUnitBI& target,
                                      int32_t hitKind) {
    if (onStrike.IsEmpty() || !LuaEngineMainState) {
        // Launching is not done here; without a handler such a strike makes no roll and causes no
        // reaction.
        if (ProjectileTemplate) return;
        ResolveHit(attacker.Random, target, &attacker, hitKind);
        return;
    }
    LuaState& state = *LuaEngineMainState;
    {
        LuaStackGuard guard(state);
        // Flags left by an earlier strike would otherwise be reported as this one's result.
        StrikeFlags.Clear();
        state.PushObject(onStrike);
        attacker.PushToScript(state);
        target.PushToScript(state);
        PushToScript(state, attacker);
        if (state.CallFunctionNamed("OnAttemptStrike", 3, 0) != 0) {
            // The reference belongs to the caller, so later strikes that use it take the path
            // without a handler. This strike ends without any reaction, unlike a failed projectile
            // handler.
            onStrike.Reset();
            return;
        }
    }
    // A handler that fired a projectile leaves the reaction to the projectile's hit.
    if (target.HitPoints <= 0 || StrikeFlags.projectileFired) return;
    ReportToTarget(target, &attacker, hitKind);
}

void GCreatureWeapon::HandleProjectileHit(CLuaObjectRef& onProjectileHit, GMapObjectBase& projectile,
                                          GUnitBI& launcher, GUnitBI* hit) {
    // Projectile hits report no attacker and are always of kind 1.
    constexpr int32_t projectileHitKind = 1;
    if (onProjectileHit.IsEmpty() || !LuaEngineMainState) {
        // The launcher supplies only the random state; a projectile that landed on no unit draws
        // no roll.
        if (hit) ResolveHit(launcher.Random, *hit, nullptr, projectileHitKind);
        return;
    }
    LuaState& state = *LuaEngineMainState;
    {
        LuaStackGuard guard(state);
        StrikeFlags.Clear();
        state.PushObject(onProjectileHit);
        launcher.PushToScript(state);
        // A unit already dead is passed as nil, just like a hit on no unit.
        if (hit && hit->HitPoints > 0)
            hit->PushToScript(state);
        else
            state.PushNil();
        projectile.PushToScript(state);
        PushToScript(state, launcher);
        if (state.CallFunctionNamed("OnProjectileHit", 4, 0) != 0) onProjectileHit.Reset();
    }
    // Reported whether or not the handler failed.
    if (hit && hit->HitPoints > 0) ReportToTarget(*hit, nullptr, projectileHitKind);
}

void GCreatureWeapon::SetFromTable(LuaState& state, int index) {
    const LuaTable* table = state.ToTable(index);
    // A value that is no table reads as a table of missing elements: the numbers become 0 and the
    // projectile is cleared.
    auto element = [&](int32_t n) -> LuaValue { return table ? table->GetInt(n) : LuaValue{}; };
    auto number = [&](int32_t n) {
        const LuaValue value = element(n);
        return value.IsNumber() ? value.AsNumber() : 0.0f;
    };
    // Numbers beyond the 32-bit range stop at its ends instead of overflowing.
    auto integer = [&](int32_t n) { return stx::saturate_cast<int32_t>(number(n)); };
    Type = integer(1);
    HitRating = integer(2);
    Range = number(3);
    // An unknown name raises its error at this point, when type, hit rating and range are already
    // replaced but the damage is not.
    SetProjectileFromValue(state, element(4));
    // The table lists Cold before Fire; the damage array keeps Fire first.
    Damage[Slashing] = integer(5);
    Damage[Crushing] = integer(6);
    Damage[Piercing] = integer(7);
    Damage[Cold] = integer(8);
    Damage[Fire] = integer(9);
    Damage[Electrical] = integer(10);
    Damage[MagicEnergy] = integer(11);
}

void GCreatureWeapon::SetProjectileFromScript(LuaState& state, int index) {
    SetProjectileFromValue(state, state.ValueAt(index));
}

void GCreatureWeapon::SetProjectileFromValue(LuaState& state, const LuaValue& value) {
    if (!value.IsString()) {
        ProjectileTemplate = nullptr;
        return;
    }
    std::string name;
    {
        LuaStackGuard guard(state);
        state.Push(value);
        // The text is copied out while the value is still on the stack.
        name = state.ToString(-1);
    }
    const GTemplateRegistry* registry = ActiveTemplateRegistry();
    // Having no active registry is treated like an unknown name.
    GMapObjectBaseTemplate* found = registry ? registry->FindTemplate(name) : nullptr;
    if (!found) state.RaiseError("Map Object Template not found \"" + name + "\"");
    ProjectileTemplate = found;
}
