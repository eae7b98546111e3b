// The members BIObject adds to the SMObject members: player mask, view, hit points, damage arrays,
// resources, flags, targeting counts and the BI methods (damage, gathering, actioner masks, numbered
// groups, owner sounds).
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/bi_script.h"
#include "units/g_creature_hooks.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"
#include "units/strike_flags.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

using Object = GMapObjectBase;
using Binding = CLuaBind_Functions<Object>;
// Binds the script names of a BI unit to GUnitBI. Member handlers receive a GMapObjectBase and
// downcast it through BI(), while methods take self from the stack and mostly go through
// CheckSelf, which finds the unit in the world and raises an error when there is none. Some
// members are more than plain fields: assigning HitPoints can kill the unit or run a script
// handler, and the damage arrays are reached through accessor values. AddBIObjectMembers puts
// bindings and methods into the table together.
constexpr int assignedIndex = 3;

// The cast is unchecked. It holds because these members are registered for the class whose objects
// are of kind BI; adding them to a class with other objects would break it.
GUnitBI& BI(Object& object) {
    return static_cast<GUnitBI&>(object);
}

// A dead unit stays dead; 0 or less kills whatever the killable flag; 1 raises OnOneHP.
void SetHitPoints(LuaState& state, Object& o) {
    GUnitBI& unit = BI(o);
    const int32_t value = AssignedInteger(state);
    if (unit.HitPoints <= 0) return;
    // Death goes through Kill rather than through storing the number, so the assigned value
    // itself, say -20, is not written here.
    if (value <= 0) {
        unit.Kill();
        return;
    }
    // Nothing changes, so nothing is raised: assigning 1 to a unit already at 1 does not call
    // OnOneHP again.
    if (value == unit.HitPoints) return;
    // Stored before the event, so the handler sees the new value.
    unit.HitPoints = value;
    if (value == 1) unit.CallEventHandler(state, "OnOneHP", unit.BITemplate().OnOneHP);
}

Binding curPlayerMask{[](LuaState& state, Object& o) {
                          if (GTexture* mask = BI(o).CurPlayerMask)
                              LuaPushEngineValue(state, ScriptClassTags.texture, mask);
                          else
                              state.PushNil();
                      },
                      [](LuaState& state, Object& o) {
                          // Nil is a legal value meaning no mask, so it is dealt with before the
                          // texture check, which would reject it.
                          if (state.ValueAt(assignedIndex).IsNil()) {
                              BI(o).CurPlayerMask = nullptr;
                              return;
                          }
                          const void* mask = LuaToEngineValue(state, assignedIndex, ScriptClassTags.texture);
                          // The message names CurTexture, as scripts have always seen it.
                          if (!mask) state.FieldTypeError("CurTexture", "Texture or Nil");
                          // The lookup gives a const pointer while the field holds a mutable one,
                          // hence the const_cast.
                          BI(o).CurPlayerMask = static_cast<GTexture*>(const_cast<void*>(mask));
                      }};
Binding view = FieldMember<&GUnitBI::View>();
Binding viewHeightBonus = FieldMember<&GUnitBI::ViewHeightBonus>();
Binding hitPoints{[](LuaState& state, Object& o) { state.PushNumber(static_cast<float>(BI(o).HitPoints)); },
                  SetHitPoints};
// The floor of 1 keeps an assigned cap from making HealthPercent divide by zero: 0 and -5 are both
// stored as 1.
Binding hitPointCap{
    [](LuaState& state, Object& o) { state.PushNumber(static_cast<float>(BI(o).HitPointCap)); },
    [](LuaState& state, Object& o) { BI(o).HitPointCap = std::max(1, AssignedInteger(state)); }};
// A fraction, not a number out of 100: 50 hit points with a cap of 200 read as 0.25.
Binding healthPercent{[](LuaState& state, Object& o) {
                          GUnitBI& unit = BI(o);
                          state.PushNumber(static_cast<float>(unit.HitPoints) /
                                           static_cast<float>(unit.HitPointCap));
                      },
                      nullptr};
Binding defenceRating = FieldMember<&GUnitBI::DefenceRating>();
// Pushes an accessor onto the unit's own array, so a script assigning to its Fire key changes this
// unit in place. The array as a whole has no setter.
Binding damageAbsorbtion{
    [](LuaState& state, Object& o) { LuaPushDamageAbsorbtion(state, BI(o).DamageAbsorbtion); }, nullptr};
Binding damageResistance{
    [](LuaState& state, Object& o) { LuaPushDamageResistance(state, BI(o).DamageResistance); }, nullptr};
Binding defenceBonus{[](LuaState& state, Object& o) { LuaPushDefenceBonus(state, BI(o).DefenceBonus); },
                     nullptr};
Binding gatheringType = FieldMember<&GUnitBI::GatheringType>();
Binding resourceType = FieldMember<&GUnitBI::ResourceType>();
Binding resourceAmount = FieldMember<&GUnitBI::ResourceAmount>();
// Reads as 0 and ignores what is assigned, so scripts that use the name keep running.
Binding resourceDecayCounter{[](LuaState& state, Object&) { state.PushNumber(0.0f); },
                             [](LuaState&, Object&) {}};
Binding selectable = FlagBitMember<GUnitBIFlags::Selectable>();
Binding targetable = FlagBitMember<GUnitBIFlags::Targetable>();
// No setter under this name; _TargetedCount is bound to the same field through FieldMember.
Binding targetedCount{
    [](LuaState& state, Object& o) { state.PushNumber(static_cast<float>(BI(o).TargetedCount)); }, nullptr};
// Gives the global _NotifyPlayer, whichever unit it is read from.
Binding notifyPlayer{[](LuaState& state, Object&) { state.GetGlobal("_NotifyPlayer"); }, nullptr};
// Another way to set CurPlayerMask, by number: the value picks an entry from the template's
// Textures. Reading gives nil, not the mask.
Binding cpmk{[](LuaState& state, Object&) { state.PushNil(); },
             [](LuaState& state, Object& o) {
                 GUnitBI& unit = BI(o);
                 unit.CurPlayerMask =
                     GUnitObjectTemplate::Entry(unit.BITemplate().Textures, AssignedInteger(state));
             }};
Binding storedTargetedCount = FieldMember<&GUnitBI::TargetedCount>();

// The self argument of a BI method as a live BI unit of any BI class, then the exact count.
GUnitBI& CheckSelf(LuaState& state, int count) {
    const uint32_t tag = state.ValueAt(1).tag;
    // The payload is looked up only when the tag is a unit class's, because for other values it is
    // not an object's handle. A unit the world no longer finds ends in the same error as a wrong
    // type.
    GMapObjectBase* object =
        IsUnitClassTag(tag) ? EngineScriptWorld().FindObject(state.ValueAt(1).payload) : nullptr;
    GUnitBI* unit = object ? object->As<GUnitBI>() : nullptr;
    if (!unit) state.SelfTypeError("BIObject");
    // count includes self, which is left out of the second number: DoDamage passes 8 for self and
    // seven damage values.
    state.CheckArgCount(count, count - 1);
    return *unit;
}

int DoDamage(LuaState* state) {
    GUnitBI& unit = CheckSelf(*state, 8);
    GDamage damage{};
    // k is both the zero-based stack offset, with self at 0, and the argument's number. The first
    // argument, at stack position 2, goes to element 0.
    for (int k = 1; k <= 7; ++k)
        damage[static_cast<size_t>(k - 1)] = LuaCheckInteger(*state, k, k);
    unit.ApplyDamage(damage);
    StrikeHitFlag = 1;
    return 0;
}

// Weapons belong to the creature code, which reads their damage through the creature hooks.
int DoWeaponDamage(LuaState* state) {
    GUnitBI& unit = CheckSelf(*state, 2);
    GCreatureHooks* hooks = CreatureHooks();
    // With no hooks installed the pointer stays null, so the call fails with the same type error
    // as an argument that is not a weapon.
    const GDamage* damage = hooks ? hooks->WeaponDamage(*state, 1) : nullptr;
    if (!damage) state->ArgTypeError(1, 1, "Weapon");
    unit.ApplyDamage(*damage);
    StrikeHitFlag = 1;
    return 0;
}

// Looks at neither self nor arguments, so it raises the flag without needing a live unit.
int MarkHit(LuaState*) {
    StrikeHitFlag = 1;
    return 0;
}

int CanBeGatheredFrom(LuaState* state) {
    GUnitBI& unit = CheckSelf(*state, 1);
    // A unit with no hit points still counts as present while FlaggedTarget is set. Both type
    // numbers must be non-zero as well; ResourceAmount plays no part.
    const bool present = unit.HitPoints > 0 || (unit.Flags & GUnitBIFlags::FlaggedTarget);
    state->PushBoolean(present && unit.ResourceType != 0 && unit.GatheringType != 0);
    return 1;
}

// The GUnitBI method is a template argument, so each use in the table is a plain function of its
// own with the same checks. Self is checked before the name, so a bad self is the error reported
// first.
template <void (GUnitBI::*Change)(const std::string&)> int ActionerChange(LuaState* state) {
    GUnitBI& unit = CheckSelf(*state, 2);
    (unit.*Change)(LuaCheckStdString(*state, 1, 1));
    return 0;
}

// Counterpart of ActionerChange for the const queries, returning the answer to the script.
template <bool (GUnitBI::*Test)(const std::string&) const> int ActionerTest(LuaState* state) {
    GUnitBI& unit = CheckSelf(*state, 2);
    state->PushBoolean((unit.*Test)(LuaCheckStdString(*state, 1, 1)));
    return 1;
}

// Adding and removing differ only in the flag handed to the world, so both script methods come
// from this one body.
template <bool Add> int NumberedGroup(LuaState* state) {
    GUnitBI& unit = CheckSelf(*state, 2);
    UnitWorld().ChangeNumberedGroup(unit, LuaCheckInteger(*state, 1, 1), Add);
    return 0;
}

// Groups 0 to 9 only, not all thirty.
int RemoveFromAllNumberedGroups(LuaState* state) {
    GUnitBI& unit = CheckSelf(*state, 1);
    // Asks for removal from each group without first testing whether the unit is in it.
    for (int32_t group = 0; group < 10; ++group)
        UnitWorld().ChangeNumberedGroup(unit, group, false);
    return 0;
}

int PlaySfxForOwner(LuaState* state) {
    GUnitBI& unit = CheckSelf(*state, 2);
    // Read before the owner test, so a bad argument raises its error for every player and not just
    // for the owner.
    const int32_t slot = LuaCheckInteger(*state, 1, 1);
    // For a unit that is not the local player's this is a quiet success, not an error.
    if (unit.Owner != UnitWorld().LocalPlayer()) return 0;
    const auto& sounds = unit.Template->SoundEffects;
    const auto found = sounds.find(slot);
    // A slot with no entry and an entry holding no effect are both silent.
    if (found == sounds.end() || !found->second) return 0;
    // The world's queue takes its own use of the effect.
    EngineScriptWorld().QueueSound(found->second, false, unit.x, unit.y, unit.Elevation + unit.Hover);
    return 0;
}

} // namespace

void AddBIObjectMembers(LuaInterfacePropertyManagerBase& table) {
    // Several names may share a binding: DeathPoseWaitCount reads and sets the hit point cap,
    // including its floor of 1, and ArmorBonus is DefenceBonus. A change to either binding shows
    // under both of its names.
    const LuaClassEntry members[] = {
        {"CurPlayerMask", &curPlayerMask},
        {"View", &view},
        {"ViewHeightBonus", &viewHeightBonus},
        {"HitPoints", &hitPoints},
        {"HitPointCap", &hitPointCap},
        {"HealthPercent", &healthPercent},
        {"DefenceRating", &defenceRating},
        {"DeathPoseWaitCount", &hitPointCap},
        {"DamageAbsorbtion", &damageAbsorbtion},
        {"DamageResistance", &damageResistance},
        {"DefenceBonus", &defenceBonus},
        {"ArmorBonus", &defenceBonus},
        {"GatheringType", &gatheringType},
        {"ResourceType", &resourceType},
        {"ResourceAmount", &resourceAmount},
        {"ResourceDecayCounter", &resourceDecayCounter},
        {"Selectable", &selectable},
        {"Targetable", &targetable},
        {"TargetedCount", &targetedCount},
        {"NotifyPlayer", &notifyPlayer},
        {"cpmk", &cpmk},
        {"DoDamage", &DoDamage},
        {"DoWeaponDamage", &DoWeaponDamage},
        {"MarkHit", &MarkHit},
        {"CanBeGatheredFrom", &CanBeGatheredFrom},
        {"HideActioner", &ActionerChange<&GUnitBI::HideActioner>},
        {"ShowActioner", &ActionerChange<&GUnitBI::ShowActioner>},
        {"GreyActioner", &ActionerChange<&GUnitBI::GreyActioner>},
        {"UngreyActioner", &ActionerChange<&GUnitBI::UngreyActioner>},
        {"IsGreyedActioner", &ActionerTest<&GUnitBI::IsGreyedActioner>},
        {"RedActioner", &ActionerChange<&GUnitBI::RedActioner>},
        {"UnredActioner", &ActionerChange<&GUnitBI::UnredActioner>},
        {"IsRededActioner", &ActionerTest<&GUnitBI::IsRededActioner>},
        {"AddToNumberedGroup", &NumberedGroup<true>},
        {"RemoveFromNumberedGroup", &NumberedGroup<false>},
        {"RemoveFromAllNumberedGroups", &RemoveFromAllNumberedGroups},
        {"PlaySfxForOwner", &PlaySfxForOwner},
        {"_TargetedCount", &storedTargetedCount},
    };
    table.Add(members);
}
