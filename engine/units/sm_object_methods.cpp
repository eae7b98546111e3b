// The methods SMObject adds: animation and scale, the raise and sink modifiers, child objects, the
// animation's name and the unit's teleporters.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "map/g_ai_map.h"
#include "objects/child_object_methods.h"
#include "path/gpathmap.h"
#include "raster/g_animation.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"
#include "units/static_model_script.h"

#include <algorithm>
#include <array>

namespace {

// The self argument as a unit of any unit class.
GUnitObject& Self(LuaState& state) {
    const uint32_t tag = state.ValueAt(1).tag;
    GMapObjectBase* object = nullptr;
    if (IsScriptClassTag(tag, ScriptClassTags.smObject) || IsUnitClassTag(tag))
        object = EngineScriptWorld().FindObject(state.ValueAt(1).payload);
    GUnitObject* unit = object ? object->As<GUnitObject>() : nullptr;
    if (!unit) state.SelfTypeError("BIObject");
    return *unit;
}

// The self argument, after the exact argument count (self included).
GUnitObject& CheckSelf(LuaState& state, int count) {
    GUnitObject& unit = Self(state);
    state.CheckArgCount(count, count - 1);
    return unit;
}

// A child-object method of objects/child_object_methods.h on the unit; it checks its own counts.
template <int (*Method)(LuaState&, GModeledObject&)> int ChildMethod(LuaState* state) {
    return Method(*state, Self(*state));
}

int SetAnimation(LuaState* state) {
    GUnitObject& unit = CheckSelf(*state, 4);
    GAnimation* animation = nullptr;
    if (!state->ValueAt(2).IsNil()) {
        animation = static_cast<GAnimation*>(
            const_cast<void*>(LuaToEngineValue(*state, 2, ScriptClassTags.animation)));
        if (!animation) state->ArgTypeError(1, 1, "Animation");
    }
    const int32_t loop = LuaCheckInteger(*state, 2, 2);
    const float speed = LuaCheckNumber(*state, 3, 3);
    if (animation == unit.CurAnimation) return 0;
    unit.CurAnimation = animation;
    unit.AnimationPosition = 0.0f;
    unit.AnimationLoop = loop;
    unit.AnimationSpeed = speed;
    return 0;
}

int SetScale(LuaState* state) {
    GUnitObject& unit = CheckSelf(*state, 4);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    const float z = LuaCheckNumber(*state, 3, 3);
    unit.SetScale(x, y, z);
    return 0;
}

int32_t ModifierSteps(float seconds) {
    return stx::saturate_cast<int32_t>(seconds * 4.0f + 0.5f);
}

// The unit drops by its collision height and rises back over the time. A time that rounds to no
// step leaves the unit where it is: dropping it with nothing to raise it would sink it for good.
int AddRaiseModifier(LuaState* state) {
    GUnitObject& unit = CheckSelf(*state, 2);
    const float seconds = LuaCheckNumber(*state, 1, 1);
    if (ModifierSteps(seconds) <= 0) return 0;
    const float height = unit.UnitTemplate().CollisionHeight;
    unit.Map->ObjectQueues().AddHoverModifier(unit.ID, unit.Hover - height, unit.Hover, seconds);
    unit.Hover -= height;
    return 0;
}

int AddSinkModifier(LuaState* state) {
    GUnitObject& unit = CheckSelf(*state, 2);
    const float seconds = LuaCheckNumber(*state, 1, 1);
    if (ModifierSteps(seconds) <= 0) return 0;
    unit.Map->ObjectQueues().AddHoverModifier(unit.ID, unit.Hover, unit.Hover - unit.UnitTemplate().CollisionHeight,
                               seconds);
    return 0;
}

int GetAnimationName(LuaState* state) {
    GUnitObject& unit = CheckSelf(*state, 1);
    state->PushStdString(unit.CurAnimation ? unit.CurAnimation->name : std::string());
    return 1;
}

// Both ends are given in the unit's own frame and placed through its world matrix.
int CreateTeleporter(LuaState* state) {
    GUnitObject& unit = CheckSelf(*state, 9);
    LuaCheckString(*state, 1, 1);
    const float ax = LuaCheckNumber(*state, 2, 2);
    const float ay = LuaCheckNumber(*state, 3, 3);
    const int32_t aLevel = LuaCheckInteger(*state, 4, 4);
    const float bx = LuaCheckNumber(*state, 5, 5);
    const float by = LuaCheckNumber(*state, 6, 6);
    const int32_t bLevel = LuaCheckInteger(*state, 7, 7);
    const float seconds = LuaCheckNumber(*state, 8, 8);
    gpathmap* pathMap = unit.Map->PathMap().get();
    if (!(unit.Flags & GMapObjectFlags::PathLock) || !pathMap) return 0;
    float m[3][4];
    unit.GetWorldMatrix(m);
    const int32_t timeValue = std::max(0, stx::saturate_cast<int32_t>(seconds * 4.0f));
    const uint64_t mask = unit.GetSearchMask();
    pathMap->add_teleporter(
        unit.ID, m[0][0] * ax + m[0][1] * ay + m[0][3], m[1][0] * ax + m[1][1] * ay + m[1][3], aLevel,
        m[0][0] * bx + m[0][1] * by + m[0][3], m[1][0] * bx + m[1][1] * by + m[1][3], bLevel,
        static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32), timeValue);
    return 0;
}

// The name selects nothing: every teleporter of the unit goes.
int DestroyTeleporter(LuaState* state) {
    GUnitObject& unit = CheckSelf(*state, 2);
    LuaCheckString(*state, 1, 1);
    if (gpathmap* pathMap = unit.Map->PathMap().get()) pathMap->remove_teleporter(unit.ID);
    return 0;
}

} // namespace

void AddSMObjectMethods(LuaInterfacePropertyManagerBase& table) {
    const LuaClassEntry methods[] = {
        {"SetAnimation", &SetAnimation},
        {"SetScale", &SetScale},
        {"AddRaiseModifier", &AddRaiseModifier},
        {"AddSinkModifier", &AddSinkModifier},
        {"NewChildObject", &ChildMethod<LuaNewChildObject>},
        {"GetChildObject", &ChildMethod<LuaGetChildObject>},
        {"DestroyChildObject", &ChildMethod<LuaDestroyChildObject>},
        {"NewChildObjectSaved", &ChildMethod<LuaNewChildObjectSaved>},
        {"GetAnimationName", &GetAnimationName},
        {"CreateTeleporter", &CreateTeleporter},
        {"DestroyTeleporter", &DestroyTeleporter},
        {"Children", &ChildMethod<LuaPushChildren>},
    };
    table.Add(methods);
}
