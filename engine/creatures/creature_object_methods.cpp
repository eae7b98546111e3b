// The methods of CreatureObject: orders, state tests, scripted strikes and the restore helpers that
// saved games call.
#include "base/engine_log.h"
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "creatures/creature_method_checks.h"
#include "creatures/creature_script.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "creatures/weapon_script.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"
#include "units/g_strike_flags.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

namespace A = GCreatureActionType;

bool OptBoolean(LuaState& state, int slot) {
    if (!LuaArgumentPresent(state, slot)) return false;
    if (!state.IsBoolean(slot + 1)) state.ArgTypeError2(slot, slot, "Boolean", "Nil");
    return state.ToBoolean(slot + 1);
}
// A walk level, clamped to the two levels there are.
int32_t OptLevel(LuaState& state, int slot) {
    if (!LuaArgumentPresent(state, slot)) return 0;
    if (!state.IsNumber(slot + 1)) state.ArgTypeError2(slot, slot, "Number", "Nil");
    return std::clamp(LuaCheckInteger(state, slot, slot), 0, 1);
}
// Four numbers from the slot on: an ID's bytes, least significant first, combined without masking.
uint32_t CheckIdBytes(LuaState& state, int slot) {
    uint32_t id = 0;
    for (int k = 0; k < 4; ++k)
        id |= static_cast<uint32_t>(LuaCheckInteger(state, slot + k, slot + k)) << (8 * k);
    return id;
}

int Idle(LuaState* state) {
    LuaCheckCreatureSelf(*state, 0).Idle(*state);
    return 0;
}

int AttackUnit(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelfAtLeast(*state, 1);
    GUnitBI& target = *LuaCheckUnitBI(*state, 1, 1);
    const bool charge = OptBoolean(*state, 2);
    const bool hold = OptBoolean(*state, 3);
    state->PushBoolean(creature.AttackUnit(*state, target, charge, hold));
    return 1;
}

int ChargeUnit(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelfAtLeast(*state, 1);
    GUnitBI& target = *LuaCheckUnitBI(*state, 1, 1);
    const bool hold = OptBoolean(*state, 2);
    const bool taken = creature.AttackUnit(*state, target, true, hold);
    if (!taken) engine_log << "Script Forced Charge failed for " << creature.Template->Name << std::endl;
    state->PushBoolean(taken);
    return 1;
}

template <bool Run> int WalkTo(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelfAtLeast(*state, 2);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    const int32_t level = OptLevel(*state, 3);
    uint32_t formation = 0;
    if (LuaArgumentPresent(*state, 4)) {
        if (!state->IsHandle(5)) state->ArgTypeError2(4, 4, "Handle", "Nil");
        formation = state->ToHandle(5);
    }
    creature.WalkTo(*state, {x, y, level}, Run, formation);
    return 0;
}

// A move that keeps automatic targeting on, so the creature engages what it meets.
template <bool Run> int WalkToAttackOnSight(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelfOnly(*state);
    state->CheckArgCount2(3, 2, 4, 3);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    const int32_t level = OptLevel(*state, 3);
    if (!creature.WalkToAttackOnSight(*state, {x, y, level}, Run)) return 0;
    creature.Flags |= GCreatureFlags::Ordered;
    creature.AutoTargetPause = 0;
    return 0;
}

int WalkToObject(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 1);
    const GMapObjectBase& object = *LuaCheckMapObject(*state, 1, 1);
    creature.WalkTo(*state, {object.x, object.y, std::clamp(object.MapLevel, 0, 1)}, false, 0);
    return 0;
}

int Patrol(LuaState* state) {
    LuaCheckCreatureSelf(*state, 2);
    LuaCheckMapObject(*state, 1, 1);
    LuaCheckMapObject(*state, 2, 2);
    return 0;
}

template <uint32_t Kinds> int IsAction(LuaState* state) {
    state->PushBoolean((LuaCheckCreatureSelf(*state, 0).Action.Type() & Kinds) != 0);
    return 1;
}

// Rolls the record's hit rating against the target; a hit applies the record's damage and tells the
// weapon code through the strike-hit flag. The roll is drawn on every call.
bool ScriptedStrike(GUnitCreature& creature, GUnitBI& target, const GCreatureWeapon& record) {
    const uint32_t roll = RandomIntInRange(creature.Random, 0, GCreatureWeapon::MaxRoll);
    if (!record.Hits(roll, target)) return false;
    target.ApplyDamage(record.Damage);
    StrikeFlags.strikeHit = 1;
    return true;
}

// The first weapon with the attack type and the seven damage arguments, which name Fire before Cold
// as the damage array keeps them.
template <int32_t Type> int TypedStrike(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 8);
    GUnitBI& target = *LuaCheckUnitBI(*state, 1, 1);
    GCreatureWeapon record = creature.Weapons.empty() ? GCreatureWeapon{} : creature.Weapons.front();
    record.Type = Type;
    for (int k = 0; k < 7; ++k)
        record.Damage[static_cast<size_t>(k)] = LuaCheckInteger(*state, k + 2, k + 2);
    state->PushBoolean(ScriptedStrike(creature, target, record));
    return 1;
}

int AttemptWeaponStrike(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 2);
    GUnitBI& target = *LuaCheckUnitBI(*state, 1, 1);
    const GCreatureWeapon* weapon = LuaToWeapon(*state, 3);
    if (!weapon) state->ArgTypeError(2, 2, "Weapon");
    const GCreatureWeapon record = *weapon;
    state->PushBoolean(ScriptedStrike(creature, target, record));
    return 1;
}

int Perform(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 3);
    const int32_t animation = LuaCheckInteger(*state, 1, 1);
    const float speed = LuaCheckNumber(*state, 2, 2);
    creature.Perform(animation, LuaCheckInteger(*state, 3, 3), speed);
    return 0;
}

// Resource types 1 to 16; the search covers the whole map.
int FindNearestDropOff(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 1);
    const int32_t resource = LuaCheckInteger(*state, 1, 1);
    GMapObjectBase* found = resource >= 1 && resource <= 16
                                ? creature.Map->Searches().FindNearestDropOff(creature.Owner, resource - 1,
                                                                              creature.x, creature.y, -1.0f)
                                : nullptr;
    if (found)
        found->PushToScript(*state);
    else
        state->PushNil();
    return 1;
}

int TurnLootable(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 0);
    creature.Flags |= GUnitBIFlags::FlaggedTarget;
    creature.HitPoints = -1;
    return 0;
}

// Only while striking or standing ready: the next strike (or ready step) at the action's location.
template <bool Ready> int BeginAttackAgain(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 1);
    GUnitBI& target = *LuaCheckUnitBI(*state, 1, 1);
    if (!(creature.Action.Type() & (A::Attacking | A::AttackReady))) return 0;
    const bool ordered = (creature.Flags & GCreatureFlags::Ordered) != 0;
    const GMapLocation where = creature.Action.location;
    state->PushBoolean(Ready ? creature.BeginAttackReady(*state, target, where, ordered)
                             : creature.BeginAttack(*state, target, where, ordered));
    return 1;
}

int SetPE(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 2);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    if (x >= 0.0f && x < creature.Map->WorldWidth() && y >= 0.0f && y < creature.Map->WorldHeight())
        creature.SetPositionEnd(x, y);
    return 0;
}

int SetDest(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 3);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    const int32_t level = std::clamp(LuaCheckInteger(*state, 3, 3), 0, 1);
    creature.Destination().SetLocation(*creature.Map, {x, y, level}, creature);
    return 0;
}

float NumberAt(const LuaTable& table, int64_t n) {
    const LuaValue value = table.GetInt(static_cast<int32_t>(n));
    return value.IsNumber() ? value.AsNumber() : 0.0f;
}

// SetPath (count, steps) or (count, skip, steps): step i takes table positions 5i+1 to 5i+5 (kind,
// x, y, level, and a target {b0, b1, b2, b3, time} or nil). The count is clamped to the steps the
// table holds (a step ends the path when its kind is missing); a negative skip is refused before the
// path changes. The time is taken as saved games write it, in steps.
int SetPath(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelfOnly(*state);
    state->CheckArgCount2(3, 2, 4, 3);
    const bool withSkip = state->FrameCount() == 4;
    const int64_t count = LuaCheckInteger(*state, 1, 1);
    const int64_t skip = withSkip ? LuaCheckInteger(*state, 2, 2) : 0;
    const int tableSlot = withSkip ? 3 : 2;
    const LuaTable* table = state->ToTable(tableSlot + 1);
    if (!table) state->ArgTypeError(tableSlot, tableSlot, "Table");
    if (skip < 0) state->RaiseError("SetPath skip count is negative");
    creature.Path.clear();
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = 5 * i;
        if (at + 5 > std::numeric_limits<int32_t>::max() ||
            table->GetInt(static_cast<int32_t>(at + 1)).IsNil())
            break;
        if (i < skip) continue;
        path_waypoint step;
        step.kind = stx::saturate_cast<int32_t>(NumberAt(*table, at + 1));
        step.x = NumberAt(*table, at + 2);
        step.y = NumberAt(*table, at + 3);
        step.level = stx::saturate_cast<int32_t>(NumberAt(*table, at + 4));
        const LuaValue target = table->GetInt(static_cast<int32_t>(at + 5));
        if (target.IsTable()) {
            const LuaTable& entry = *state->global->Table(target.payload);
            for (int k = 0; k < 4; ++k)
                step.teleporter_owner |=
                    static_cast<uint32_t>(stx::saturate_cast<int32_t>(NumberAt(entry, k + 1))) << (8 * k);
            step.teleporter_time = stx::saturate_cast<int32_t>(NumberAt(entry, 5));
        }
        creature.Path.push_back(step);
    }
    return 0;
}

int SetTurnInfo(LuaState* state) {
    LuaCheckCreatureSelf(*state, 9);
    for (int k = 1; k <= 9; ++k)
        LuaCheckNumber(*state, k, k);
    return 0;
}

int SetForID(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 4);
    creature.FormationID = CheckIdBytes(*state, 1);
    return 0;
}

// Stored as given, without a test and without starting the action: the target's count is restored
// by its own line.
// The present action's kind is set through the creature, which tells the map.
template <bool Present> int SetAction(LuaState* state) {
    GUnitCreature& creature = LuaCheckCreatureSelf(*state, 8);
    const uint32_t type = static_cast<uint32_t>(LuaCheckInteger(*state, 1, 1));
    const float x = LuaCheckNumber(*state, 2, 2);
    const float y = LuaCheckNumber(*state, 3, 3);
    const int32_t level = LuaCheckInteger(*state, 4, 4);
    const uint32_t target = CheckIdBytes(*state, 5);
    GCreatureAction& record = Present ? creature.Action : creature.PrevAction;
    if constexpr (Present)
        creature.SetActionType(type);
    else
        creature.PrevAction.SetType(type);
    record.location = {x, y, level};
    record.targetId = target;
    return 0;
}

} // namespace

void AddCreatureObjectMethods(LuaInterfacePropertyManagerBase& table) {
    const LuaClassEntry methods[] = {
        {"Idle", &Idle},
        {"AttackUnit", &AttackUnit},
        {"ChargeUnit", &ChargeUnit},
        {"WalkTo", &WalkTo<false>},
        {"RunTo", &WalkTo<true>},
        {"WalkToAttackOnSight", &WalkToAttackOnSight<false>},
        {"RunToAttackOnSight", &WalkToAttackOnSight<true>},
        {"WalkToObject", &WalkToObject},
        {"Patrol", &Patrol},
        {"IsIdle", &IsAction<A::Idle>},
        {"IsMoving", &IsAction<A::Moving>},
        {"IsRunning", &IsAction<A::Running>},
        {"IsInCombat", &IsAction<A::Attacking | A::AttackReady>},
        {"AttemptBladeStrike", &TypedStrike<GAttackType::Blade>},
        {"AttemptBluntStrike", &TypedStrike<GAttackType::Blunt>},
        {"AttemptProjectileStrike", &TypedStrike<GAttackType::Projectile>},
        {"AttemptWeaponStrike", &AttemptWeaponStrike},
        {"Perform", &Perform},
        {"FindNearestDropOff", &FindNearestDropOff},
        {"TurnLootable", &TurnLootable},
        {"BeginAttackAgain", &BeginAttackAgain<false>},
        {"BeginAttackReady", &BeginAttackAgain<true>},
        {"SetPE", &SetPE},
        {"SetDest", &SetDest},
        {"SetPath", &SetPath},
        {"SetTurnInfo", &SetTurnInfo},
        {"SetForID", &SetForID},
        {"SetAction", &SetAction<true>},
        {"SetPrevAction", &SetAction<false>},
    };
    table.Add(methods);
}
