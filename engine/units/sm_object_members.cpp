// The properties SMObject adds to the shared object members: the drawn resources, the animation,
// transparency, collision, scale and height, and the short members the save lines call.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "objects/script_member_binding.h"
#include "raster/g_animation.h"
#include "script/state.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"
#include "units/resource_members.h"
#include "units/static_model_script.h"

#include <array>
#include <limits>

namespace {

// The table's bindings receive the unit as its map-object base.
using Object = GMapObjectBase;
using Binding = CLuaBind_Functions<Object>;
constexpr int assignedIndex = 3;

GUnitObject& Unit(Object& object) {
    return static_cast<GUnitObject&>(object);
}

template <GTexture* GModeledObject::*Field> void PushTexture(LuaState& state, Object& o) {
    PushResource(state, ScriptClassTags.texture, Unit(o).*Field);
}
template <GTexture* GModeledObject::*Field> Binding TextureMember(void (*set)(LuaState&, Object&)) {
    return Binding{PushTexture<Field>, set};
}

Binding curMesh{
    [](LuaState& state, Object& o) { PushResource(state, ScriptClassTags.mesh, Unit(o).CurMesh); },
    [](LuaState& state, Object& o) {
        Unit(o).CurMesh = AssignedResource<GMesh>(state, ScriptClassTags.mesh, "CurMesh", "Mesh or Nil");
    }};
Binding curTexture = TextureMember<&GModeledObject::CurTexture>([](LuaState& state, Object& o) {
    Unit(o).CurTexture =
        AssignedResource<GTexture>(state, ScriptClassTags.texture, "CurTexture", "Texture or Nil");
});
Binding curNormalMap = TextureMember<&GModeledObject::CurNormalMap>([](LuaState& state, Object& o) {
    Unit(o).CurNormalMap =
        AssignedResource<GTexture>(state, ScriptClassTags.texture, "CurNormalMap", "Texture or Nil");
});
Binding curOverlay = TextureMember<&GModeledObject::CurOverlay>([](LuaState& state, Object& o) {
    Unit(o).CurOverlay =
        AssignedResource<GTexture>(state, ScriptClassTags.texture, "CurOverlay", "Texture or Nil");
});
Binding curAnimation{
    [](LuaState& state, Object& o) { PushResource(state, ScriptClassTags.animation, Unit(o).CurAnimation); },
    [](LuaState& state, Object& o) {
        GUnitObject& unit = Unit(o);
        unit.CurAnimation = AssignedResource<GAnimation>(state, ScriptClassTags.animation, "CurAnimation",
                                                         "Animation or Nil");
        unit.AnimationPosition = 0.0f;
        unit.AnimationLoop = 1;
        unit.AnimationSpeed = 1.0f;
        unit.AnimationEnd = std::numeric_limits<float>::max();
    }};
Binding animationSpeed{[](LuaState& state, Object& o) { state.PushNumber(Unit(o).AnimationSpeed); },
                       [](LuaState& state, Object& o) { Unit(o).AnimationSpeed = AssignedFloat(state); }};
Binding animationEnd{nullptr, [](LuaState& state, Object& o) {
                         GUnitObject& unit = Unit(o);
                         if (!unit.CurAnimation) return;
                         unit.AnimationEnd =
                             static_cast<float>(AssignedInteger(state)) * unit.CurAnimation->frameTime;
                     }};
Binding transparency{[](LuaState& state, Object& o) { state.PushNumber(Unit(o).Transparency); },
                     [](LuaState& state, Object& o) { Unit(o).Transparency = AssignedFloat(state); }};
Binding hasCollision{
    [](LuaState& state, Object& o) { state.PushBoolean((o.Flags & GMapObjectFlags::HasCollision) != 0); },
    [](LuaState& state, Object& o) { Unit(o).SetHasCollision(AssignedFlag(state)); }};
// The point refers to the unit's scale, which the unit revokes when it goes; assigning the member
// goes through SetScale so the footprint and walk mesh follow.
Binding scale{[](LuaState& state, Object& o) { LuaPushPoint3D(state, Unit(o).Scale.data()); },
              [](LuaState& state, Object& o) {
                  const std::array<float, 3> s = LuaToPoint3D(state, assignedIndex);
                  Unit(o).SetScale(s[0], s[1], s[2]);
              }};
Binding height{[](LuaState& state, Object& o) {
                   GUnitObject& unit = Unit(o);
                   state.PushNumber(unit.UnitTemplate().CollisionHeight * unit.Scale[2]);
               },
               nullptr};

// The save lines' members: write-only in effect, but reading them gives nil rather than an error.
void PushNil(LuaState& state, Object&) {
    state.PushNil();
}
Binding cmsh{PushNil, [](LuaState& state, Object& o) {
                 GUnitObject& unit = Unit(o);
                 unit.CurMesh =
                     GUnitObjectTemplate::Entry(unit.UnitTemplate().Meshes, AssignedInteger(state));
             }};
Binding ctxt{PushNil, [](LuaState& state, Object& o) {
                 GUnitObject& unit = Unit(o);
                 unit.CurTexture =
                     GUnitObjectTemplate::Entry(unit.UnitTemplate().Textures, AssignedInteger(state));
             }};
Binding cnrm{PushNil, [](LuaState& state, Object& o) {
                 GUnitObject& unit = Unit(o);
                 unit.CurNormalMap =
                     GUnitObjectTemplate::Entry(unit.UnitTemplate().Textures, AssignedInteger(state));
             }};
Binding cani{PushNil, [](LuaState& state, Object& o) {
                 GUnitObject& unit = Unit(o);
                 unit.CurAnimation =
                     GUnitObjectTemplate::Entry(unit.UnitTemplate().Animations, AssignedInteger(state));
             }};

} // namespace

void AddSMObjectProperties(LuaInterfacePropertyManagerBase& table) {
    const std::array<std::pair<const char*, Binding*>, 15> members = {{
        {"CurMesh", &curMesh},
        {"CurTexture", &curTexture},
        {"CurNormalMap", &curNormalMap},
        {"CurOverlay", &curOverlay},
        {"CurAnimation", &curAnimation},
        {"AnimationSpeed", &animationSpeed},
        {"AnimationEnd", &animationEnd},
        {"Transparency", &transparency},
        {"HasCollision", &hasCollision},
        {"Scale", &scale},
        {"Height", &height},
        {"cmsh", &cmsh},
        {"ctxt", &ctxt},
        {"cnrm", &cnrm},
        {"cani", &cani},
    }};
    for (const auto& [name, binding] : members)
        table.AddBinding(name, binding);
}
