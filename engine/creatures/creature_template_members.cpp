// The members CreatureObjectTemplate adds to the BIObjectTemplate members: speeds, fatigue,
// attributes, weapon shortcuts, the weapon-template list, formation and pathing values, the event
// handlers and the attack attach points.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_value_classes.h"
#include "creatures/creature_script.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_unit_creature_template.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <array>
#include <cmath>

namespace {

using T = GUnitBITemplate;
using Binding = CLuaBind_Functions<T>;
using C = GUnitCreatureTemplate;
constexpr int assignedIndex = 3;

C& Creature(T& t) {
    return static_cast<C&>(t);
}
// Weapon template 1 always exists: the constructor makes it and nothing removes entries.
GCreatureWeaponTemplate& FirstWeapon(T& t) {
    return Creature(t).Weapons.front();
}

template <GCreatureEvent Event> Binding EventMember() {
    return Binding{[](LuaState& state, T& t) { state.PushObject(Creature(t).Handler(Event)); },
                   [](LuaState& state, T& t) { Creature(t).Handler(Event) = state.MakeRef(assignedIndex); }};
}
template <CLuaObjectRef GCreatureWeaponTemplate::*Field> Binding FirstWeaponHandler() {
    return Binding{[](LuaState& state, T& t) { state.PushObject(FirstWeapon(t).*Field); },
                   [](LuaState& state, T& t) { FirstWeapon(t).*Field = state.MakeRef(assignedIndex); }};
}

Binding range{[](LuaState& state, T& t) { state.PushNumber(FirstWeapon(t).weapon.Range); },
              [](LuaState& state, T& t) { FirstWeapon(t).weapon.Range = AssignedFloat(state); }};
Binding hitRating{
    [](LuaState& state, T& t) { state.PushNumber(static_cast<float>(FirstWeapon(t).weapon.HitRating)); },
    [](LuaState& state, T& t) { FirstWeapon(t).weapon.HitRating = AssignedInteger(state); }};
Binding rangeHeightBonus = FieldMember<&C::RangeHeightBonus>();
Binding walkSpeed = FieldMember<&C::WalkSpeed>();
Binding runSpeed = FieldMember<&C::RunSpeed>();
Binding fatigueCap = FieldMember<&C::FatigueCap>();
Binding fatigueUseRate = FieldMember<&C::FatigueUseRate>();
Binding fatigueRechargeRate = FieldMember<&C::FatigueRechargeRate>();
// New creatures start with it; unlike a creature's, any number is stored.
Binding stance = FieldMember<&C::Stance>();
Binding strength = FieldMember<&C::Strength>();
Binding intelligence = FieldMember<&C::Intelligence>();
Binding agility = FieldMember<&C::Agility>();
Binding fortitude = FieldMember<&C::Fortitude>();
Binding will = FieldMember<&C::Will>();
Binding initiative = FieldMember<&C::Initiative>();
Binding counterParry = FieldMember<&C::CounterParry>();
Binding parry = FieldMember<&C::Parry>();
Binding experienceCapFactor = FieldMember<&C::ExperienceCapFactor>();
Binding experienceGainedPerStrike = FieldMember<&C::ExperienceGainedPerStrike>();
Binding heavyWeight = FieldMember<&C::HeavyWeight>();
Binding taskable = FieldMember<&C::Taskable>();
Binding formationSpacing = FieldMember<&C::FormationSpacing>();
// The list value carries the template's own handle word, which the template revokes when it goes.
Binding weapon{[](LuaState& state, T& t) {
                   LuaPushEngineValue(state, CreatureScriptClasses.weaponTemplateList, &Creature(t));
               },
               nullptr};
// Scripts count from 1; a value that is no number stores -1 (no default weapon).
Binding defaultWeapon{
    [](LuaState& state, T& t) { state.PushNumber(static_cast<float>(Creature(t).DefaultWeapon) + 1.0f); },
    [](LuaState& state, T& t) {
        const double value =
            state.IsNumber(assignedIndex) ? std::trunc(double{state.ToNumber(assignedIndex)}) : 0.0;
        Creature(t).DefaultWeapon =
            state.IsNumber(assignedIndex) ? stx::saturate_cast<int32_t>(value - 1.0) : -1;
    }};
Binding massSelectionPriority{
    [](LuaState& state, T& t) {
        state.PushUnsigned(static_cast<uint32_t>(Creature(t).MassSelectionPriority));
    },
    [](LuaState& state, T& t) { Creature(t).MassSelectionPriority = AssignedInteger(state); }};
Binding recalcPath = FieldMember<&C::Hack_ShouldRecalcPathOnObstructionInCombat>();
Binding ignoreObstructions = FieldMember<&C::Hack_ShouldIgnoreObstructionsInCombat>();
Binding pathingRadius = FieldMember<&C::PathingRadius>();
Binding followingDistance = FieldMember<&C::FollowingDistance>();
Binding turnSpeed = FieldMember<&C::TurnSpeed>();
Binding friendlyCollision = FieldMember<&C::FriendlyCollision>();
// The point refers to the template's three floats; the template revokes them when it goes.
Binding ambientMultiplier{
    [](LuaState& state, T& t) { LuaPushPoint3D(state, Creature(t).AmbientMultiplier.data()); },
    [](LuaState& state, T& t) { Creature(t).AmbientMultiplier = LuaToPoint3D(state, assignedIndex); }};
Binding onAttemptStrike = FirstWeaponHandler<&GCreatureWeaponTemplate::OnStrike>();
Binding onProjectileHit = FirstWeaponHandler<&GCreatureWeaponTemplate::OnProjectileHit>();
Binding onLevelUp = EventMember<GCreatureEvent::OnLevelUp>();
Binding onIdle = EventMember<GCreatureEvent::OnIdle>();
Binding onWalk = EventMember<GCreatureEvent::OnWalk>();
Binding onDefend = EventMember<GCreatureEvent::OnDefend>();
Binding onWound = EventMember<GCreatureEvent::OnWound>();
Binding onAttack = EventMember<GCreatureEvent::OnAttack>();
Binding onAttackEnd = EventMember<GCreatureEvent::OnAttackEnd>();
Binding onAttackReady = EventMember<GCreatureEvent::OnAttackReady>();
Binding onKnockDown = EventMember<GCreatureEvent::OnKnockDown>();
Binding onCharge = EventMember<GCreatureEvent::OnCharge>();
Binding onRun = EventMember<GCreatureEvent::OnRun>();
Binding onEmote = EventMember<GCreatureEvent::OnEmote>();
Binding onSwim = EventMember<GCreatureEvent::OnSwim>();
Binding onClimb = EventMember<GCreatureEvent::OnClimb>();
Binding onStuck = EventMember<GCreatureEvent::OnStuck>();

// SetAttackAttachPoint (key, x1, y1, ...), on creature and battalion templates: the points replace the list
// under a number key (its integer part) or a name; a key of another type stores nothing. A coordinate that is
// no number counts as 0; an odd last coordinate is dropped.
int SetAttackAttachPoint(LuaState* state) {
    const void* found = LuaToEngineValue(*state, 1, CreatureScriptClasses.creatureObjectTemplate);
    if (!found) found = LuaToEngineValue(*state, 1, CreatureScriptClasses.battalionTemplate);
    if (!found) state->SelfTypeError("CreatureTemplate");
    C& t = *static_cast<C*>(const_cast<void*>(found));
    state->CheckMinArgCount(4, 3);
    const int count = state->FrameCount();
    GAttachPoints points;
    const auto coordinate = [&](int index) { return state->IsNumber(index) ? state->ToNumber(index) : 0.0f; };
    for (int index = 3; index + 1 <= count; index += 2)
        points.push_back({coordinate(index), coordinate(index + 1)});
    if (state->IsNumber(2))
        t.AttachPointsBySubType[stx::saturate_cast<int32_t>(state->ToNumber(2))] = std::move(points);
    else if (state->IsString(2))
        t.AttachPointsByName[state->ToString(2)] = std::move(points);
    return 0;
}

} // namespace

void AddCreatureObjectTemplateMembers(LuaInterfacePropertyManagerBase& table) {
    const LuaClassEntry members[] = {
        {"Range", &range},
        {"RangeHeightBonus", &rangeHeightBonus},
        {"WalkSpeed", &walkSpeed},
        {"RunSpeed", &runSpeed},
        {"FatigueCap", &fatigueCap},
        {"FatigueUseRate", &fatigueUseRate},
        {"FatigueRechargeRate", &fatigueRechargeRate},
        {"HitRating", &hitRating},
        {"Stance", &stance},
        {"Strength", &strength},
        {"Intelligence", &intelligence},
        {"Agility", &agility},
        {"Fortitude", &fortitude},
        {"Will", &will},
        {"Initiative", &initiative},
        {"CounterParry", &counterParry},
        {"Parry", &parry},
        {"ExperienceCapFactor", &experienceCapFactor},
        {"ExperienceGainedPerStrike", &experienceGainedPerStrike},
        {"HeavyWeight", &heavyWeight},
        {"Taskable", &taskable},
        {"FormationSpacing", &formationSpacing},
        {"Weapon", &weapon},
        {"DefaultWeapon", &defaultWeapon},
        {"MassSelectionPriority", &massSelectionPriority},
        {"Hack_ShouldRecalcPathOnObstructionInCombat", &recalcPath},
        {"Hack_ShouldIgnoreObstructionsInCombat", &ignoreObstructions},
        {"PathingRadius", &pathingRadius},
        {"FollowingDistance", &followingDistance},
        {"TurnSpeed", &turnSpeed},
        {"FriendlyCollision", &friendlyCollision},
        {"AmbientMultiplier", &ambientMultiplier},
        {"OnAttemptStrike", &onAttemptStrike},
        {"OnProjectileHit", &onProjectileHit},
        {"OnLevelUp", &onLevelUp},
        {"OnIdle", &onIdle},
        {"OnWalk", &onWalk},
        {"OnDefend", &onDefend},
        {"OnWound", &onWound},
        {"OnAttack", &onAttack},
        {"OnAttackEnd", &onAttackEnd},
        {"OnAttackReady", &onAttackReady},
        {"OnKnockDown", &onKnockDown},
        {"OnCharge", &onCharge},
        {"OnRun", &onRun},
        {"OnEmote", &onEmote},
        {"OnSwim", &onSwim},
        {"OnClimb", &onClimb},
        {"OnStuck", &onStuck},
        {"SetAttackAttachPoint", &SetAttackAttachPoint},
    };
    table.Add(members);
}
