// The members BIObjectTemplate adds to the SMObjectTemplate members: icon, view, hit points, damage
// arrays, resources, actioners, flags, population, sub-type sets, garrison caps, radii and handlers.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "objects/script_member_binding.h"
#include "raster/script_resource_fields.h"
#include "script/state.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/g_unit_bi_template.h"
#include "units/id_table.h"
#include "units/resource_name.h"
#include "units/unit_script_classes.h"

#include <algorithm>
#include <array>

namespace {

using T = GUnitBITemplate;
using Binding = CLuaBind_Functions<T>;
// Assignment handlers run with the Lua __newindex arguments: the object at 1, the key at 2 and the
// new value at 3.
constexpr int assignedIndex = 3;

// The field is a template argument, so the two lambdas can name it without capturing anything. A
// write is clamped rather than refused: 150 is stored as 100 and -5 as 0.
template <int32_t T::*Field> Binding CapMember() {
    return Binding{[](LuaState& state, T& t) { state.PushNumber(static_cast<float>(t.*Field)); },
                   [](LuaState& state, T& t) { t.*Field = std::clamp(AssignedInteger(state), 0, 100); }};
}
// A write folds the assigned table of IDs into one mask, and a read pushes that mask as a handle.
// A script therefore does not get back the table it assigned.
template <uint32_t T::*Field> Binding MaskMember() {
    return Binding{[](LuaState& state, T& t) { state.PushHandle(t.*Field); },
                   [](LuaState& state, T& t) { t.*Field = LuaIDTableToMask(state, assignedIndex); }};
}
// Keeps a reference to the value at the assigned index and pushes the referenced object on a read.
// The value's type is not tested at this point.
template <CLuaObjectRef T::*Field> Binding HandlerMember() {
    return Binding{[](LuaState& state, T& t) { state.PushObject(t.*Field); },
                   [](LuaState& state, T& t) { t.*Field = state.MakeRef(assignedIndex); }};
}

// The self argument of a template method and its one string argument.
T& CheckSelfAndName(LuaState& state, std::string& name) {
    const LuaValue self = state.ValueAt(1);
    // Self must both convert to a pointer and carry the template tag before it is cast below.
    // SelfTypeError has to raise and not return, because the pointer is dereferenced at the end.
    // Testing self before the count means a call on a wrong object is reported as that, not as a
    // wrong number of arguments.
    const void* found = LuaToEngineValue(state, 1, UnitScriptClasses.biObjectTemplate);
    if (!found || !IsScriptClassTag(self.tag, UnitScriptClasses.biObjectTemplate))
        state.SelfTypeError("BITemplate");
    state.CheckArgCount(2, 1);
    // The check helpers count stack slots from zero, while ValueAt counts from one. Slot 1 is
    // therefore the value behind self, and the second 1 is the argument number for the error
    // message.
    name = LuaCheckStdString(state, 1, 1);
    return *static_cast<T*>(const_cast<void*>(found));
}

// The method returns a reference, so a script gets an actioner to work on straight away, with no
// nil case to test as in GetActioner.
int AddActioner(LuaState* state) {
    std::string name;
    T& t = CheckSelfAndName(*state, name);
    LuaPushActioner(*state, t.AddActioner(name));
    return 1;
}

// An unknown name gives nil instead of an error, so a script can use this call to ask whether the
// template has the actioner.
int GetActioner(LuaState* state) {
    std::string name;
    T& t = CheckSelfAndName(*state, name);
    if (GActionerTemplate* found = t.GetActioner(name))
        LuaPushActioner(*state, *found);
    else
        state->PushNil();
    return 1;
}

Binding icon{[](LuaState& state, T& t) {
                 if (t.Icon)
                     LuaPushEngineValue(state, ScriptClassTags.texture, t.Icon);
                 else
                     state.PushNil();
             },
             [](LuaState& state, T& t) {
                 // Names that would leave the resource tree clear the icon instead of reaching a file.
                 if (!IsResourceTreeName(LuaAssignedResourceName(state), "Template icon")) {
                     t.Icon = nullptr;
                     return;
                 }
                 // The name check above only looks at the assigned value. This call reads it again
                 // and stores through the reference to the field, so it must stay behind the early
                 // return for refused names.
                 LuaAssignTextureNoRef(state, t.Icon);
             }};
Binding view = FieldMember<&T::View>();
Binding viewHeightBonus = FieldMember<&T::ViewHeightBonus>();
Binding fogofWarView = FieldMember<&T::FogofWarView>();
// The cap is kept at 1 or more: assigning 0 or -20 stores 1. There is no upper limit here, unlike
// the garrison caps.
Binding hitPointCap{[](LuaState& state, T& t) { state.PushNumber(static_cast<float>(t.HitPointCap)); },
                    [](LuaState& state, T& t) { t.HitPointCap = std::max(1, AssignedInteger(state)); }};
Binding defenceRating = FieldMember<&T::DefenceRating>();
Binding shortName{[](LuaState& state, T& t) { state.PushStdString(t.ShortName); },
                  [](LuaState& state, T& t) {
                      // Numbers pass as text because Lua converts them, so assigning 12 gives
                      // "12". A value of another type, nil included, clears the name instead of
                      // raising.
                      const bool text = state.IsString(assignedIndex) || state.IsNumber(assignedIndex);
                      t.ShortName = text ? state.ToString(assignedIndex) : "";
                  }};
// There is no setter, so the array cannot be replaced as a whole. A script changes single entries
// through the accessor, which refers to the template's own bytes.
Binding damageAbsorbtion{[](LuaState& state, T& t) { LuaPushDamageAbsorbtion(state, t.DamageAbsorbtion); },
                         nullptr};
Binding damageResistance{[](LuaState& state, T& t) { LuaPushDamageResistance(state, t.DamageResistance); },
                         nullptr};
Binding defenceBonus{[](LuaState& state, T& t) { LuaPushDefenceBonus(state, t.DefenceBonus); }, nullptr};
// The value pushed is the template's address under the list's class tag; the actioner list below
// pushes the same address under another tag, so the tag alone tells them apart. It is read inside
// the lambda because it is still 0 when this binding is constructed and gets its value at
// registration.
Binding resourceDropOff{
    [](LuaState& state, T& t) { LuaPushEngineValue(state, BIAccessorClasses.resourceDropOffList, &t); },
    nullptr};
Binding gatheringType = FieldMember<&T::GatheringType>();
Binding resourceType = FieldMember<&T::ResourceType>();
Binding resourceAmount = FieldMember<&T::ResourceAmount>();
Binding resourceDecayRate = FieldMember<&T::ResourceDecayRate>();
Binding button{[](LuaState& state, T& t) { LuaPushEngineValue(state, BIAccessorClasses.actionerList, &t); },
               nullptr};
Binding useHalfEggPicking = FieldMember<&T::UseHalfEggPicking>();
Binding hasSingularInterface = FieldMember<&T::HasSingularInterface>();
Binding killable = FieldMember<&T::Killable>();
Binding visibleOnlyByOwner = FieldMember<&T::VisibleOnlyByOwner>();
Binding popValue = FieldMember<&T::PopValue>();
Binding popCapValue = FieldMember<&T::PopCapValue>();
Binding targetExclude = MaskMember<&T::TargetExcludeSubTypes>();
Binding autoTargetExclude = MaskMember<&T::AutoTargetExcludeSubTypes>();
Binding targetInclude = MaskMember<&T::TargetIncludeSubTypes>();
Binding garrisonCap = CapMember<&T::GarrisonCap>();
Binding garrisonManualCap = CapMember<&T::GarrisonManualCap>();
Binding selectionBaseRadius = FieldMember<&T::SelectionBaseRadius>();
Binding targetingBaseRadius = FieldMember<&T::TargetingBaseRadius>();
Binding portraitAnimationSpeed = FieldMember<&T::PortraitAnimationSpeed>();
Binding buildStatTable = HandlerMember<&T::BuildStatTable>();
Binding clickOnUnit = HandlerMember<&T::ClickOnUnit>();
Binding clickOnLocation = HandlerMember<&T::ClickOnLocation>();
Binding onStruck = HandlerMember<&T::OnStruck>();
Binding onDeath = HandlerMember<&T::OnDeath>();
Binding onEndDying = HandlerMember<&T::OnEndDying>();
Binding onDecaying = HandlerMember<&T::OnDecaying>();
Binding onSpeak = HandlerMember<&T::OnSpeak>();
Binding onOneHP = HandlerMember<&T::OnOneHP>();

} // namespace

void AddBIObjectTemplateMembers(LuaInterfacePropertyManagerBase& table) {
    // Three bindings stand under two names: DefenceRating and ArmorRating, DefenceBonus and
    // ArmorBonus, OnEndDying and OnEndDieing. Either name reaches the same field, so a change to
    // the binding affects both. The rows end with this call, but the bindings they point to have
    // static storage and outlive it.
    const LuaClassEntry members[] = {
        {"Icon", &icon},
        {"View", &view},
        {"ViewHeightBonus", &viewHeightBonus},
        {"FogofWarView", &fogofWarView},
        {"HitPointCap", &hitPointCap},
        {"DefenceRating", &defenceRating},
        {"ArmorRating", &defenceRating},
        {"ShortName", &shortName},
        {"DamageAbsorbtion", &damageAbsorbtion},
        {"DamageResistance", &damageResistance},
        {"DefenceBonus", &defenceBonus},
        {"ArmorBonus", &defenceBonus},
        {"ResourceDropOff", &resourceDropOff},
        {"GatheringType", &gatheringType},
        {"ResourceType", &resourceType},
        {"ResourceAmount", &resourceAmount},
        {"ResourceDecayRate", &resourceDecayRate},
        {"Button", &button},
        {"UseHalfEggPicking", &useHalfEggPicking},
        {"HasSingularInterface", &hasSingularInterface},
        {"Killable", &killable},
        {"VisibleOnlyByOwner", &visibleOnlyByOwner},
        {"PopValue", &popValue},
        {"PopCapValue", &popCapValue},
        {"TargetExcludeSubTypes", &targetExclude},
        {"AutoTargetExcludeSubTypes", &autoTargetExclude},
        {"TargetIncludeSubTypes", &targetInclude},
        {"GarrisonCap", &garrisonCap},
        {"GarrisonManualCap", &garrisonManualCap},
        {"SelectionBaseRadius", &selectionBaseRadius},
        {"TargetingBaseRadius", &targetingBaseRadius},
        {"PortraitAnimationSpeed", &portraitAnimationSpeed},
        {"BuildStatTable", &buildStatTable},
        {"ClickOnUnit", &clickOnUnit},
        {"ClickOnLocation", &clickOnLocation},
        {"OnStruck", &onStruck},
        {"OnDeath", &onDeath},
        {"OnEndDying", &onEndDying},
        {"OnEndDieing", &onEndDying},
        {"OnDecaying", &onDecaying},
        {"OnSpeak", &onSpeak},
        {"OnOneHP", &onOneHP},
        {"AddActioner", &AddActioner},
        {"GetActioner", &GetActioner},
    };
    table.Add(members);
}
