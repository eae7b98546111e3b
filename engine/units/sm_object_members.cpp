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
#include <string_view>

namespace {

// The table's bindings receive the unit as its map-object base.
using Object = GMapObjectBase;
using Binding = CLuaBind_Functions<Object>;
// The setters in this file find the value a script assigned at stack position 3, after the object
// and the member name, which is the argument order of Lua's __newindex. Scale names the position
// itself, while the other setters leave it to the Assigned helpers.
constexpr int assignedIndex = 3;

// The downcast is unchecked, so the object must really be a GUnitObject. HasCollision, Scale and
// Height go through here, which is why SharedModeledMember leaves those three out.
GUnitObject& Unit(Object& object) {
    return static_cast<GUnitObject&>(object);
}
// The members shared with corpses touch only the modeled part and the unit template.
GModeledObject& Modeled(Object& object) {
    // Also unchecked, but it asks less than Unit: any object with a modeled part will do, so
    // bindings that stay on this cast can serve corpses too.
    return static_cast<GModeledObject&>(object);
}
// Dereferences Template without a test and assumes it is a unit template. The object must
// therefore carry a GUnitObjectTemplate before cmsh, ctxt, cnrm or cani is assigned.
const GUnitObjectTemplate& TemplateOf(Object& object) {
    return static_cast<const GUnitObjectTemplate&>(*object.Template);
}

// The field is a template argument rather than a captured value, so each texture field gets a
// plain function of its own that fits the binding's getter slot.
template <GTexture* GModeledObject::*Field> void PushTexture(LuaState& state, Object& o) {
    PushResource(state, ScriptClassTags.texture, Modeled(o).*Field);
}
// Pairs the generated getter with a setter passed as a plain function pointer, so the lambdas
// given to it must not capture anything.
template <GTexture* GModeledObject::*Field> Binding TextureMember(void (*set)(LuaState&, Object&)) {
    return Binding{PushTexture<Field>, set};
}

Binding curMesh{
    [](LuaState& state, Object& o) { PushResource(state, ScriptClassTags.mesh, Modeled(o).CurMesh); },
    [](LuaState& state, Object& o) {
        // The two strings hand the helper the member's name and the kinds of value it accepts.
        // Keep them in step with the key in AddSMObjectProperties if the member is renamed.
        Modeled(o).CurMesh = AssignedResource<GMesh>(state, ScriptClassTags.mesh, "CurMesh", "Mesh or Nil");
    }};
Binding curTexture = TextureMember<&GModeledObject::CurTexture>([](LuaState& state, Object& o) {
    Modeled(o).CurTexture =
        AssignedResource<GTexture>(state, ScriptClassTags.texture, "CurTexture", "Texture or Nil");
});
Binding curNormalMap = TextureMember<&GModeledObject::CurNormalMap>([](LuaState& state, Object& o) {
    Modeled(o).CurNormalMap =
        AssignedResource<GTexture>(state, ScriptClassTags.texture, "CurNormalMap", "Texture or Nil");
});
Binding curOverlay = TextureMember<&GModeledObject::CurOverlay>([](LuaState& state, Object& o) {
    Modeled(o).CurOverlay =
        AssignedResource<GTexture>(state, ScriptClassTags.texture, "CurOverlay", "Texture or Nil");
});
Binding curAnimation{[](LuaState& state, Object& o) {
                         PushResource(state, ScriptClassTags.animation, Modeled(o).CurAnimation);
                     },
                     [](LuaState& state, Object& o) {
                         GModeledObject& unit = Modeled(o);
                         unit.CurAnimation = AssignedResource<GAnimation>(state, ScriptClassTags.animation,
                                                                          "CurAnimation", "Animation or Nil");
                         // Assigning an animation restarts playback even when it is the one
                         // already playing: position 0, loop 1, speed 1. A script that wants
                         // another speed or end must therefore assign AnimationSpeed and
                         // AnimationEnd after CurAnimation, or this reset overwrites them.
                         unit.AnimationPosition = 0.0f;
                         unit.AnimationLoop = 1;
                         unit.AnimationSpeed = 1.0f;
                         // The largest float means no end limit, because SyncRenderTwin draws the
                         // smaller of position and end.
                         unit.AnimationEnd = std::numeric_limits<float>::max();
                     }};
Binding animationSpeed{[](LuaState& state, Object& o) { state.PushNumber(Modeled(o).AnimationSpeed); },
                       [](LuaState& state, Object& o) { Modeled(o).AnimationSpeed = AssignedFloat(state); }};
// Scripts give the end as a frame number, and it is stored as a time by multiplying with the
// current animation's frameTime: frame 10 at a frameTime of 0.5 gives 5.0. The product is not
// recomputed if the animation changes later. There is no getter.
Binding animationEnd{nullptr, [](LuaState& state, Object& o) {
                         GModeledObject& unit = Modeled(o);
                         // Without an animation there is no frameTime to convert with, so the
                         // assignment is dropped and the old end stays.
                         if (!unit.CurAnimation) return;
                         unit.AnimationEnd =
                             static_cast<float>(AssignedInteger(state)) * unit.CurAnimation->frameTime;
                     }};
Binding transparency{[](LuaState& state, Object& o) { state.PushNumber(Modeled(o).Transparency); },
                     [](LuaState& state, Object& o) { Modeled(o).Transparency = AssignedFloat(state); }};
// Reading tests the flag bit directly, but writing goes through SetHasCollision instead of
// changing the bit in Flags here.
Binding hasCollision{
    [](LuaState& state, Object& o) { state.PushBoolean((o.Flags & GMapObjectFlags::HasCollision) != 0); },
    [](LuaState& state, Object& o) { Unit(o).SetHasCollision(AssignedFlag(state)); }};
// The point refers to the unit's scale, which the unit revokes when it goes; assigning the member
// goes through SetScale so the footprint and walk mesh follow.
Binding scale{[](LuaState& state, Object& o) { LuaPushPoint3D(state, Unit(o).Scale.data()); },
              [](LuaState& state, Object& o) {
                  // All three components are read before SetScale is called, so the unit gets the
                  // new scale in one call and not axis by axis.
                  const std::array<float, 3> s = LuaToPoint3D(state, assignedIndex);
                  Unit(o).SetScale(s[0], s[1], s[2]);
              }};
// Worked out on each read from the template's collision height and the unit's vertical scale: a
// height of 2.0 with Scale[2] at 1.5 reads as 3.0. It follows later changes to either value, and
// having no setter it cannot be assigned.
Binding height{[](LuaState& state, Object& o) {
                   GUnitObject& unit = Unit(o);
                   state.PushNumber(unit.UnitTemplate().CollisionHeight * unit.Scale[2]);
               },
               nullptr};

// The save lines' members: write-only in effect, but reading them gives nil rather than an error.
void PushNil(LuaState& state, Object&) {
    state.PushNil();
}
// Takes an index into the template's mesh list, where CurMesh takes the resource itself. The index
// only has meaning against the template the unit has at that moment.
Binding cmsh{PushNil, [](LuaState& state, Object& o) {
                 GModeledObject& unit = Modeled(o);
                 unit.CurMesh = GUnitObjectTemplate::Entry(TemplateOf(o).Meshes, AssignedInteger(state));
             }};
Binding ctxt{PushNil, [](LuaState& state, Object& o) {
                 GModeledObject& unit = Modeled(o);
                 unit.CurTexture = GUnitObjectTemplate::Entry(TemplateOf(o).Textures, AssignedInteger(state));
             }};
// Normal maps have no list of their own; the index counts in the same Textures list that ctxt
// uses.
Binding cnrm{PushNil, [](LuaState& state, Object& o) {
                 GModeledObject& unit = Modeled(o);
                 unit.CurNormalMap =
                     GUnitObjectTemplate::Entry(TemplateOf(o).Textures, AssignedInteger(state));
             }};
// Unlike CurAnimation, this sets only the animation and leaves position, loop, speed and end as
// they are, so values restored before it are not reset.
Binding cani{PushNil, [](LuaState& state, Object& o) {
                 GModeledObject& unit = Modeled(o);
                 unit.CurAnimation =
                     GUnitObjectTemplate::Entry(TemplateOf(o).Animations, AssignedInteger(state));
             }};

} // namespace

// The array is local, but the bindings it points to live at namespace scope and outlast the call.
// A new member needs a binding above and a line here, plus one in SharedModeledMember if it
// touches only the modeled part.
void AddSMObjectProperties(LuaInterfacePropertyManagerBase& table) {
    const LuaClassEntry members[] = {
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
    };
    table.Add(members);
}

// Returns the very binding objects that SMObject's own table uses, so a change to one of them
// changes both classes. The comparison is exact and case-sensitive: "CurMesh" is found, "curmesh"
// gives null.
CLuaBind_Value_Base* SharedModeledMember(std::string_view name) {
    // The size is written out, so it has to be raised together with the list. Only bindings that
    // avoid the Unit cast may be added.
    const std::array<std::pair<std::string_view, Binding*>, 12> shared = {{
        {"CurMesh", &curMesh},
        {"CurTexture", &curTexture},
        {"CurNormalMap", &curNormalMap},
        {"CurOverlay", &curOverlay},
        {"CurAnimation", &curAnimation},
        {"AnimationSpeed", &animationSpeed},
        {"AnimationEnd", &animationEnd},
        {"Transparency", &transparency},
        {"cmsh", &cmsh},
        {"ctxt", &ctxt},
        {"cnrm", &cnrm},
        {"cani", &cani},
    }};
    for (const auto& [key, binding] : shared)
        if (key == name) return binding;
    return nullptr;
}
