// The properties CreatureObject adds to the BIObject members: experience, speeds, fatigue,
// attributes, first-weapon shortcuts, stance, weapons, the current weapon and the flags scripts set.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "creatures/creature_script.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_battalion.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <array>
#include <cmath>

namespace {

using Object = GMapObjectBase;
using Binding = CLuaBind_Functions<Object>;
constexpr int assignedIndex = 3;

GUnitCreature& Creature(Object& object) {
    return static_cast<GUnitCreature&>(object);
}

// Weapon 1 of the creature's list; creatures copy at least one weapon from their template, and a
// list without one reads 0 and ignores assignments.
GCreatureWeapon* FirstWeapon(Object& o) {
    auto& weapons = Creature(o).Weapons;
    return weapons.empty() ? nullptr : &weapons.front();
}

Binding experience = FieldMember<&GUnitCreature::Experience>();
Binding range{[](LuaState& state, Object& o) {
                  const GCreatureWeapon* w = FirstWeapon(o);
                  state.PushNumber(w ? w->Range : 0.0f);
              },
              [](LuaState& state, Object& o) {
                  if (GCreatureWeapon* w = FirstWeapon(o)) w->Range = AssignedFloat(state);
              }};
Binding rangeHeightBonus = FieldMember<&GUnitCreature::RangeHeightBonus>();
Binding walkSpeed = FieldMember<&GUnitCreature::WalkSpeed>();
Binding runSpeed = FieldMember<&GUnitCreature::RunSpeed>();
Binding fatigue = FieldMember<&GUnitCreature::Fatigue>();
Binding fatigueCap = FieldMember<&GUnitCreature::FatigueCap>();
// A fraction, 1 when full; a cap of 0 gives 0 rather than a division by zero.
Binding fatiguePercent{[](LuaState& state, Object& o) {
                           const GUnitCreature& c = Creature(o);
                           state.PushNumber(c.FatigueCap == 0.0f ? 0.0f : c.Fatigue / c.FatigueCap);
                       },
                       nullptr};
Binding agility = FieldMember<&GUnitCreature::Agility>();
Binding fortitude = FieldMember<&GUnitCreature::Fortitude>();
Binding will = FieldMember<&GUnitCreature::Will>();
Binding initiative = FieldMember<&GUnitCreature::Initiative>();
Binding counterParry = FieldMember<&GUnitCreature::CounterParry>();
Binding parry = FieldMember<&GUnitCreature::Parry>();
Binding hitRating{[](LuaState& state, Object& o) {
                      const GCreatureWeapon* w = FirstWeapon(o);
                      state.PushNumber(w ? static_cast<float>(w->HitRating) : 0.0f);
                  },
                  [](LuaState& state, Object& o) {
                      if (GCreatureWeapon* w = FirstWeapon(o)) w->HitRating = AssignedInteger(state);
                  }};
Binding level = FieldMember<&GUnitCreature::Level>();
// Only the values of CombatStance; anything else is refused and the stance kept.
Binding stance{[](LuaState& state, Object& o) { state.PushNumber(static_cast<float>(Creature(o).Stance)); },
               [](LuaState& state, Object& o) {
                   const int32_t value = AssignedInteger(state);
                   if (!state.IsNumber(assignedIndex) || value < GCombatStance::Passive ||
                       value > GCombatStance::Aggressive)
                       state.RaiseError("Creature Stance set to bad value");
                   Creature(o).Stance = value;
               }};
Binding weapon{[](LuaState& state, Object& o) {
                   state.Push(LuaValue{CreatureScriptClasses.weaponList, o.ID});
               },
               nullptr};
// Scripts count from 1; a value that is no number stores -1 (no weapon), which reads back as 0.
Binding curWeapon{[](LuaState& state, Object& o) {
                      state.PushNumber(static_cast<float>(int64_t{Creature(o).CurWeapon} + 1));
                  },
                  [](LuaState& state, Object& o) {
                      if (!state.IsNumber(assignedIndex)) {
                          Creature(o).CurWeapon = -1;
                          return;
                      }
                      const double value = std::trunc(double{state.ToNumber(assignedIndex)});
                      Creature(o).CurWeapon = stx::saturate_cast<int32_t>(value - 1.0);
                  }};
Binding hideFromEnemies = FlagBitMember<GUnitBIFlags::HiddenFromEnemies>();
Binding skill = FieldMember<&GUnitCreature::Skill>();
// Only a change refreshes the footprint and then the walk mesh on the path map.
Binding pathLock{
    [](LuaState& state, Object& o) { state.PushBoolean((o.Flags & GMapObjectFlags::PathLock) != 0); },
    [](LuaState& state, Object& o) {
        const bool locked = (o.Flags & GMapObjectFlags::PathLock) != 0;
        const bool wanted = AssignedFlag(state);
        if (locked == wanted) return;
        o.Flags ^= GMapObjectFlags::PathLock;
        GUnitCreature& c = Creature(o);
        c.RefreshCollisionFootprint();
        c.RefreshWalkMesh();
    }};

// The creature's battalion as a Battalion value; nil outside one.
Binding battalion{[](LuaState& state, Object& o) {
                      if (const auto& b = Creature(o).Battalion)
                          b->PushToScript(state);
                      else
                          state.PushNil();
                  },
                  nullptr};

} // namespace

void AddCreatureObjectMembers(LuaInterfacePropertyManagerBase& table) {
    const LuaClassEntry members[] = {
        {"Experience", &experience},
        {"Range", &range},
        {"RangeHeightBonus", &rangeHeightBonus},
        {"WalkSpeed", &walkSpeed},
        {"RunSpeed", &runSpeed},
        {"Fatigue", &fatigue},
        {"FatigueCap", &fatigueCap},
        {"FatiguePercent", &fatiguePercent},
        {"Agility", &agility},
        {"Fortitude", &fortitude},
        {"Will", &will},
        {"Initiative", &initiative},
        {"CounterParry", &counterParry},
        {"Parry", &parry},
        {"HitRating", &hitRating},
        {"Level", &level},
        {"Stance", &stance},
        {"Weapon", &weapon},
        {"CurWeapon", &curWeapon},
        {"HideFromEnemies", &hideFromEnemies},
        {"Skill", &skill},
        {"PathLock", &pathLock},
        {"Battalion", &battalion},
    };
    table.Add(members);
}
