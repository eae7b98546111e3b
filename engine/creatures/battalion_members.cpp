// The Battalion properties: most read the first member (the one of smallest ID) and write every
// member. A battalion without members reads 0 (false for flags) from them; its writes change nothing.
#include "bindings/script_binding_helpers.h"
#include "creatures/battalion_script.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/g_unit_bi_template.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

namespace {

using Binding = CLuaBind_Functions<GBattalion>;
// A setter finds the assigned value third on the stack, after the battalion itself and the member
// name.
constexpr int assignedIndex = 3;

// Applying a member pointer to an lvalue gives a reference type, so the reference is stripped
// here. Without that, the floating-point test in MemberValue would fail for a float field and its
// setter would take the integer path.
template <auto Field> using FieldType = std::remove_cvref_t<decltype(std::declval<GUnitCreature&>().*Field)>;

// A number field of the members: floats store the number, integers its truncation (0 for a value
// that is not a number).
template <auto Field> Binding MemberValue() {
    // Field is a template argument, so neither lambda has to capture anything. Only the first
    // member is read: when members differ, the script sees that one's value until a write makes
    // them equal.
    return Binding{[](LuaState& state, GBattalion& b) {
                       const GUnitCreature* first = b.FirstMember();
                       state.PushNumber(first ? static_cast<float>(first->*Field) : 0.0f);
                   },
                   [](LuaState& state, GBattalion& b) {
                       // The branch is chosen at compile time from the field's type. Assigning 2.9
                       // stores 2.9 in a float field and 2 in an integer field.
                       if constexpr (std::is_floating_point_v<FieldType<Field>>)
                           b.SetEachMember(Field, AssignedFloat(state));
                       else
                           b.SetEachMember(Field, AssignedInteger(state));
                   }};
}
// For flags kept as bits of the members' Flags word. Flag is a mask, not a bit number, because the
// getter ANDs it directly with the word.
template <uint32_t Flag> Binding FlagBitMember() {
    return Binding{[](LuaState& state, GBattalion& b) {
                       const GUnitCreature* first = b.FirstMember();
                       // The test for a first member comes before the dereference, so an empty
                       // battalion gives false. The comparison with 0 turns any set bit of the
                       // mask into true.
                       state.PushBoolean(first && (first->Flags & Flag) != 0);
                   },
                   [](LuaState& state, GBattalion& b) { b.SetObjectFlag(Flag, AssignedFlag(state)); }};
}
// For values the battalion works out itself through a const method. These do not go through the
// first member here, so the result for an empty battalion is whatever Read returns. The null
// second slot means the binding has no setter.
template <class Result, Result (GBattalion::*Read)() const> Binding ReadOnly() {
    return Binding{[](LuaState& state, GBattalion& b) { state.PushNumber(static_cast<float>((b.*Read)())); },
                   nullptr};
}

// Read from the battalion's own template, so it gives a name even when no members are left.
Binding templateName{[](LuaState& state, GBattalion& b) { state.PushString(b.Template->Name.c_str()); },
                     nullptr};
// Scripts change the count through methods such as AddMember and DropMembers, not by assignment.
Binding memberCount = ReadOnly<int32_t, &GBattalion::MemberCount>();
// The cap belongs to the battalion, not its members. It has no setter because RaiseMemberCap and
// SMC change it, and both hold it to the template's MaxMemberCap.
Binding memberCap{[](LuaState& state, GBattalion& b) { state.PushNumber(static_cast<float>(b.MemberCap)); },
                  nullptr};
// Reading asks the battalion through GetTransparency, while writing stores the number in the field
// of each member, so the two sides do not mirror each other as they do in MemberValue.
Binding transparency{[](LuaState& state, GBattalion& b) { state.PushNumber(b.GetTransparency()); },
                     [](LuaState& state, GBattalion& b) {
                         b.SetEachMember(&GModeledObject::Transparency, AssignedFloat(state));
                     }};
// View is declared in GUnitBI. The pointer still works on a GUnitCreature, which derives from it,
// so MemberValue serves base class fields too.
Binding view = MemberValue<&GUnitBI::View>();
Binding viewHeightBonus = MemberValue<&GUnitBI::ViewHeightBonus>();
// At least 1; the members' hit points stay as they are.
Binding hitPointCap{[](LuaState& state, GBattalion& b) {
                        const GUnitCreature* first = b.FirstMember();
                        state.PushNumber(first ? static_cast<float>(first->HitPointCap) : 0.0f);
                    },
                    [](LuaState& state, GBattalion& b) {
                        // The lower bound is applied after conversion: 0 and -5 both store 1, and
                        // so does a value that is not a number, since AssignedInteger gives 0 for
                        // it.
                        b.SetEachMember(&GUnitBI::HitPointCap, std::max(AssignedInteger(state), 1));
                    }};
Binding healthPercent = ReadOnly<float, &GBattalion::GetHealthPercent>();
Binding defenceRating = MemberValue<&GUnitBI::DefenceRating>();
Binding selectable = FlagBitMember<GUnitBIFlags::Selectable>();
// This cannot be a FlagBitMember: the getter tests the flag in the same way, but the setter has to
// go through SetHasCollision instead of SetObjectFlag.
Binding hasCollision{[](LuaState& state, GBattalion& b) {
                         const GUnitCreature* first = b.FirstMember();
                         state.PushBoolean(first && (first->Flags & GMapObjectFlags::HasCollision) != 0);
                     },
                     [](LuaState& state, GBattalion& b) { b.SetHasCollision(AssignedFlag(state)); }};
Binding range{[](LuaState& state, GBattalion& b) {
                  const GUnitCreature* first = b.FirstMember();
                  // The range comes from the first weapon of the first member, not from the weapon
                  // CurWeapon selects. The empty test must stay ahead of front(), which is
                  // undefined on an empty container. A reading of 0 can therefore mean no member,
                  // no weapon or a weapon of range 0.
                  state.PushNumber(first && !first->Weapons.empty() ? first->Weapons.front().Range : 0.0f);
              },
              [](LuaState& state, GBattalion& b) { b.SetRange(AssignedFloat(state)); }};
// Unlike Range, this is a field of the creature itself, so it reads the same whether or not the
// creature has weapons.
Binding rangeHeightBonus = MemberValue<&GUnitCreature::RangeHeightBonus>();
Binding walkSpeed = MemberValue<&GUnitCreature::WalkSpeed>();
Binding runSpeed = MemberValue<&GUnitCreature::RunSpeed>();
Binding fatigueCap = MemberValue<&GUnitCreature::FatigueCap>();
Binding fatiguePercent = ReadOnly<float, &GBattalion::GetFatiguePercent>();
Binding agility = MemberValue<&GUnitCreature::Agility>();
Binding fortitude = MemberValue<&GUnitCreature::Fortitude>();
Binding will = MemberValue<&GUnitCreature::Will>();
Binding initiative = MemberValue<&GUnitCreature::Initiative>();
Binding counterParry = MemberValue<&GUnitCreature::CounterParry>();
Binding parry = MemberValue<&GUnitCreature::Parry>();
Binding level = MemberValue<&GUnitCreature::Level>();
// Unlike a creature's, with no range test.
Binding stance = MemberValue<&GUnitCreature::Stance>();
// Scripts count from 1; a value that is no number stores -1 (no weapon).
Binding curWeapon{[](LuaState& state, GBattalion& b) {
                      const GUnitCreature* first = b.FirstMember();
                      // Widening to 64 bits before adding 1 keeps the largest stored index from
                      // overflowing. A stored -1 reads as 0, the same as a battalion without
                      // members.
                      state.PushNumber(first ? static_cast<float>(int64_t{first->CurWeapon} + 1) : 0.0f);
                  },
                  [](LuaState& state, GBattalion& b) {
                      // This start value survives only when the assigned value is not a number.
                      int32_t index = -1;
                      // Truncation comes before the subtraction: 2.9 becomes 2 and stores 1, while
                      // 0.5 becomes 0 and stores -1. The subtraction is done in double, and the
                      // saturating cast then holds huge numbers within the int32_t range.
                      if (state.IsNumber(assignedIndex))
                          index = stx::saturate_cast<int32_t>(
                              std::trunc(double{state.ToNumber(assignedIndex)}) - 1.0);
                      b.SetEachMember(&GUnitCreature::CurWeapon, index);
                  }};
Binding hideFromEnemies = FlagBitMember<GUnitBIFlags::HiddenFromEnemies>();
Binding skill = MemberValue<&GUnitCreature::Skill>();
// A player outside 0 to 8 leaves the battalion as it is, as its members refuse one; a value that is
// not a number gives player 0.
Binding player{[](LuaState& state, GBattalion& b) { state.PushNumber(static_cast<float>(b.Owner)); },
               [](LuaState& state, GBattalion& b) {
                   // The range test works on the truncated number, so 8.7 is taken as player 8.
                   const int32_t owner = AssignedInteger(state);
                   if (owner >= 0 && owner < static_cast<int32_t>(UnitPlayerCount)) b.SetPlayer(owner);
               }};

} // namespace

void AddBattalionMembers(LuaInterfacePropertyManagerBase& table) {
    // The entries point at bindings with static storage, so those addresses remain valid after
    // this local array is gone. A new property needs both a binding above and an entry here, or
    // scripts cannot reach it.
    const LuaClassEntry members[] = {
        {"TemplateName", &templateName},
        {"MemberCount", &memberCount},
        {"MemberCap", &memberCap},
        {"Transparency", &transparency},
        {"View", &view},
        {"ViewHeightBonus", &viewHeightBonus},
        {"HitPointCap", &hitPointCap},
        {"HealthPercent", &healthPercent},
        {"DefenceRating", &defenceRating},
        {"Selectable", &selectable},
        {"HasCollision", &hasCollision},
        {"Range", &range},
        {"RangeHeightBonus", &rangeHeightBonus},
        {"WalkSpeed", &walkSpeed},
        {"RunSpeed", &runSpeed},
        {"FatigueCap", &fatigueCap},
        {"FatiguePercent", &fatiguePercent},
        {"Agility", &agility},
        {"Fortitude", &fortitude},
        {"Will", &will},
        {"Initiative", &initiative},
        {"CounterParry", &counterParry},
        {"Parry", &parry},
        {"Level", &level},
        {"Stance", &stance},
        {"CurWeapon", &curWeapon},
        {"HideFromEnemies", &hideFromEnemies},
        {"Skill", &skill},
        {"Player", &player},
    };
    table.Add(members);
}
