// DeadObject: the shared map-object members, the modeled members SMObject also has, the corpse's own
// state, and the child and sink methods. Values carry the object ID and are resolved at every access.
#include "units/dead_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "map/g_ai_map.h"
#include "objects/child_object_methods.h"
#include "objects/custom_properties.h"
#include "objects/map_object_script_members.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/bi_script.h"
#include "units/g_dead_object.h"
#include "units/g_unit_object_template.h"
#include "units/static_model_script.h"

#include <algorithm>
#include <array>

namespace {

constexpr const char* className = "DeadObject";
using Object = GMapObjectBase;
using Binding = CLuaBind_Functions<Object>;

LuaInterfacePropertyManager<Object> members;

bool IsDead(const GMapObjectBase& object) {
    return object.Is(GObjectKind::DeadObject);
}
const LuaMapObjectClass deadClass{className, className, &members, nullptr, IsDead, true};

GDeadObject& Dead(Object& object) {
    return static_cast<GDeadObject&>(object);
}

// Members, then the BI template's members for a corpse of a BI template (other unit templates have
// none of them), then custom properties, else nil.
int Get(LuaState* state) {
    GMapObjectBase& object = LuaResolveMapObject(*state, 1, deadClass);
    const LuaValue key = state->ValueAt(2);
    if (key.IsString()) {
        const LuaString& name = *state->global->String(key.payload);
        if (members.GetMember(*state, &object, name, className) == 1) return 1;
        if (object.Template->Is(GObjectKind::BI) &&
            BIObjectTemplateMemberTable().GetMember(*state, object.Template, name, className) == 1)
            return 1;
    }
    if (LuaGetCustomProperty(object.CustomProperties, *state) == 1) return 1;
    state->PushNil();
    return 1;
}

Binding initialTransparency{
    [](LuaState& state, Object& o) { state.PushNumber(Dead(o).InitialTransparency); },
    [](LuaState& state, Object& o) { Dead(o).InitialTransparency = AssignedFloat(state); }};
Binding mode{[](LuaState& state, Object& o) { state.PushNumber(static_cast<float>(Dead(o).Mode)); },
             [](LuaState& state, Object& o) { Dead(o).Mode = AssignedInteger(state); }};
// The point refers to the corpse's scale, which the corpse revokes when it goes.
Binding scale{[](LuaState& state, Object& o) { LuaPushPoint3D(state, Dead(o).Scale.data()); },
              [](LuaState& state, Object& o) { Dead(o).Scale = LuaToPoint3D(state, 3); }};
Binding cpmk{[](LuaState& state, Object&) { state.PushNil(); },
             [](LuaState& state, Object& o) {
                 GDeadObject& dead = Dead(o);
                 dead.CurPlayerMask =
                     GUnitObjectTemplate::Entry(dead.UnitTemplate().Textures, AssignedInteger(state));
             }};
// A count below 1 would end the held pose before it began: at least 1 is stored.
Binding deathPoseWaitCount{
    [](LuaState& state, Object& o) { state.PushNumber(static_cast<float>(Dead(o).DeathPoseWaitCount)); },
    [](LuaState& state, Object& o) { Dead(o).DeathPoseWaitCount = std::max(1, AssignedInteger(state)); }};

// The self argument: a DeadObject value whose ID still names a corpse.
GDeadObject& Self(LuaState& state) {
    GMapObjectBase* object = nullptr;
    if (IsScriptClassTag(state.ValueAt(1).tag, ScriptClassTags.deadObject))
        object = EngineScriptWorld().FindObject(state.ValueAt(1).payload);
    if (!object || !IsDead(*object)) state.SelfTypeError(className);
    return Dead(*object);
}

template <int (*Method)(LuaState&, GModeledObject&)> int ChildMethod(LuaState* state) {
    return Method(*state, Self(*state));
}

// The corpse sinks by its template's height over the time; a time of no step adds nothing.
int AddSinkModifier(LuaState* state) {
    GDeadObject& dead = Self(*state);
    state->CheckArgCount(2, 1);
    const float seconds = LuaCheckNumber(*state, 1, 1);
    if (stx::saturate_cast<int32_t>(seconds * 4.0f + 0.5f) <= 0) return 0;
    dead.Map->ObjectQueues().AddHoverModifier(dead.ID, dead.Hover, dead.Hover - dead.UnitTemplate().CollisionHeight,
                               seconds);
    return 0;
}

int SetScale(LuaState* state) {
    GDeadObject& dead = Self(*state);
    state->CheckArgCount(4, 3);
    for (int axis = 0; axis < 3; ++axis)
        dead.Scale[axis] = LuaCheckNumber(*state, axis + 1, axis + 1);
    return 0;
}

const LuaClassEntry ownMembers[] = {
    {"InitialTransparency", &initialTransparency},
    {"Mode", &mode},
    {"Scale", &scale},
    {"cpmk", &cpmk},
    {"DeathPoseWaitCount", &deathPoseWaitCount},
    {"NewChildObject", &ChildMethod<LuaNewChildObject>},
    {"GetChildObject", &ChildMethod<LuaGetChildObject>},
    {"DestroyChildObject", &ChildMethod<LuaDestroyChildObject>},
    {"AddSinkModifier", &AddSinkModifier},
    {"SetScale", &SetScale},
};

} // namespace

void LuaSetUp_Dead(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (members.Size() == 0) {
        members.InheritBindings(MapObjectMemberTable());
        for (const char* name :
             {"CurMesh", "CurTexture", "CurNormalMap", "CurOverlay", "CurAnimation", "AnimationSpeed",
              "AnimationEnd", "Transparency", "cmsh", "ctxt", "cnrm", "cani"})
            members.Add({name, SharedModeledMember(name)});
        members.Add(ownMembers);
    }
    ScriptClassTags.deadObject =
        LuaRegisterClass(state, className, &Get, &LuaMapObjectClassSetHandler<deadClass>);
}
