// ChildModeledObject: a child mesh's drawn resources, animation, scale and transparency, and the save
// lines' short members. Values carry a handle word, so a destroyed child raises instead of being read.
#include "units/child_modeled_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_ai_map.h"
#include "objects/g_modeled_object.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "raster/g_animation.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/g_child_modeled_object.h"
#include "units/g_unit_object_template.h"
#include "units/resource_members.h"
#include "units/unit_script_classes.h"

#include <array>

namespace {

constexpr const char* className = "ChildModeledObject";
using Child = GChildModeledObject;
using Binding = CLuaBind_Functions<Child>;

LuaInterfacePropertyManager<Child> members;
const LuaEngineClass childClass{className, &members, &UnitScriptClasses.childModeledObject, true};

// The self argument: a value of another class is the self-type error, a destroyed child the
// "no longer exists" error; then the exact argument count (self included).
Child& Self(LuaState& state, int count) {
    if (!IsScriptClassTag(state.ValueAt(1).tag, UnitScriptClasses.childModeledObject))
        state.SelfTypeError(className);
    // The result is dereferenced without a null test, so this call has to raise for a destroyed
    // child. It runs after the tag test, which keeps the two errors apart.
    Child& child = *static_cast<Child*>(LuaResolveEngineObject(state, 1, childClass));
    // Here the count includes self, unlike CheckSelf for buildings: SetAnimation passes 4 for its
    // three arguments, and the message speaks of 3.
    state.CheckArgCount(count, count - 1);
    return child;
}

// The mesh, texture and animation lists reached through this belong to the unit template and not
// to the child. Children of one template hand out the same lists.
const GUnitObjectTemplate& TemplateOf(const Child& child) {
    return child.UnitTemplate();
}

// Getter for the short members, which can be assigned but have nothing to give back. The unused
// child is there only to match the getter signature.
void PushNil(LuaState& state, Child&) {
    state.PushNil();
}

// A child without a name reads as nil rather than as an empty value, and the name cannot be
// assigned.
Binding name{[](LuaState& state, Child& c) {
                 if (c.Name.IsEmpty())
                     state.PushNil();
                 else
                     state.PushObject(c.Name);
             },
             nullptr};
Binding isModeled{[](LuaState& state, Child&) { state.PushBoolean(true); }, nullptr};
Binding mesh{[](LuaState& state, Child& c) {
                 LuaPushEngineValue(state, UnitScriptClasses.meshList, &TemplateOf(c).Meshes);
             },
             nullptr};
Binding texture{[](LuaState& state, Child& c) {
                    LuaPushEngineValue(state, UnitScriptClasses.textureList, &TemplateOf(c).Textures);
                },
                nullptr};
Binding animation{[](LuaState& state, Child& c) {
                      LuaPushEngineValue(state, UnitScriptClasses.animationList, &TemplateOf(c).Animations);
                  },
                  nullptr};
Binding curMesh{[](LuaState& state, Child& c) { PushResource(state, ScriptClassTags.mesh, c.CurMesh); },
                [](LuaState& state, Child& c) {
                    // The last two arguments word the error for a wrong type: the member's name
                    // and what it accepts. The other resource members follow the same pattern.
                    c.CurMesh =
                        AssignedResource<GMesh>(state, ScriptClassTags.mesh, "CurMesh", "Mesh or Nil");
                }};

template <GTexture* Child::*Field, const char* Member> Binding TextureMember() {
    return Binding{[](LuaState& state, Child& c) { PushResource(state, ScriptClassTags.texture, c.*Field); },
                   [](LuaState& state, Child& c) {
                       c.*Field = AssignedResource<GTexture>(state, ScriptClassTags.texture, Member,
                                                             "Texture or Nil");
                   }};
}
// These names are arrays with static storage because C++ does not allow a string literal as a
// template argument.
constexpr char curTextureName[] = "CurTexture";
constexpr char curNormalMapName[] = "CurNormalMap";
constexpr char curPlayerMaskName[] = "CurPlayerMask";
Binding curTexture = TextureMember<&Child::CurTexture, curTextureName>();
Binding curNormalMap = TextureMember<&Child::CurNormalMap, curNormalMapName>();
Binding curPlayerMask = TextureMember<&Child::CurPlayerMask, curPlayerMaskName>();

// Position and end stay as they are: the child's clock runs on.
Binding curAnimation{
    [](LuaState& state, Child& c) { PushResource(state, ScriptClassTags.animation, c.CurAnimation); },
    [](LuaState& state, Child& c) {
        c.CurAnimation = AssignedResource<GAnimation>(state, ScriptClassTags.animation, "CurAnimation",
                                                      "Animation or Nil");
    }};
// The point refers to the child's scale, revoked when the child goes.
Binding scale{[](LuaState& state, Child& c) { LuaPushPoint3D(state, c.Scale.data()); },
              [](LuaState& state, Child& c) { c.Scale = LuaToPoint3D(state, 3); }};
Binding animationEnd{nullptr, [](LuaState& state, Child& c) {
                         // The assigned number counts frames, so it needs an animation to supply
                         // the frame time; without one the assignment is ignored. A script must
                         // therefore set CurAnimation first. With a frame time of 0.04, assigning
                         // 30 stores 1.2.
                         if (!c.CurAnimation) return;
                         c.AnimationEnd =
                             static_cast<float>(AssignedInteger(state)) * c.CurAnimation->frameTime;
                     }};
Binding transparency{[](LuaState& state, Child& c) { state.PushNumber(c.Transparency); },
                     [](LuaState& state, Child& c) { c.Transparency = AssignedFloat(state); }};

// Sets a current resource from its number in one of the template's lists, so a save line can hold
// a small integer instead of a resource. The number has meaning only together with the child's
// template.
template <class R, R* Child::*Field, std::map<int32_t, R*> GUnitObjectTemplate::*List> Binding IndexMember() {
    return Binding{PushNil, [](LuaState& state, Child& c) {
                       c.*Field = GUnitObjectTemplate::Entry(TemplateOf(c).*List, AssignedInteger(state));
                   }};
}
Binding cmsh = IndexMember<GMesh, &Child::CurMesh, &GUnitObjectTemplate::Meshes>();
// The texture, the player mask and the normal map are all numbered in the template's one Textures
// list.
Binding ctxt = IndexMember<GTexture, &Child::CurTexture, &GUnitObjectTemplate::Textures>();
Binding cpmk = IndexMember<GTexture, &Child::CurPlayerMask, &GUnitObjectTemplate::Textures>();
Binding cnrm = IndexMember<GTexture, &Child::CurNormalMap, &GUnitObjectTemplate::Textures>();
Binding cani = IndexMember<GAnimation, &Child::CurAnimation, &GUnitObjectTemplate::Animations>();

// The loop count and speed are checked but not kept: a child has neither.
int SetAnimation(LuaState* state) {
    Child& child = Self(*state, 4);
    GAnimation* chosen = nullptr;
    // Nil is a valid choice and leaves the pointer null, which takes the animation away. Another
    // value that does not convert to an animation raises.
    if (!state->ValueAt(2).IsNil()) {
        chosen = static_cast<GAnimation*>(
            const_cast<void*>(LuaToEngineValue(*state, 2, ScriptClassTags.animation)));
        if (!chosen) state->ArgTypeError(1, 1, "Animation");
    }
    // Both numbers are checked before the child is touched, so a wrong type raises and leaves the
    // running animation as it was.
    LuaCheckNumber(*state, 2, 2);
    LuaCheckNumber(*state, 3, 3);
    // Asking for the animation that is already current changes nothing, so a script can repeat the
    // call without restarting it.
    if (chosen == child.CurAnimation) return 0;
    child.CurAnimation = chosen;
    // A new animation starts from its beginning, unlike an assignment to CurAnimation, which keeps
    // the position.
    child.AnimationPosition = 0.0f;
    return 0;
}

// Children are not in the map's ID index, so the map drops such an entry at its next update.
template <bool Raise> int AddHoverModifier(LuaState* state) {
    Child& child = Self(*state, 2);
    const float seconds = LuaCheckNumber(*state, 1, 1);
    // The time is rounded to quarter-second steps, and a result of no step adds nothing. For
    // example 0.1 seconds gives 0.9, which is cut to 0, while 0.25 gives 1. Zero and negative
    // times end here too.
    if (stx::saturate_cast<int32_t>(seconds * 4.0f + 0.5f) <= 0) return 0;
    const float height = child.UnitTemplate().CollisionHeight;
    // The two heights are the start and the end of the movement. With a collision height of 2,
    // raising goes from -2 to 0 and sinking from 0 to -2.
    if (Raise)
        child.Parent->Map->ObjectQueues().AddHoverModifier(child.ID, -height, 0.0f, seconds);
    else
        child.Parent->Map->ObjectQueues().AddHoverModifier(child.ID, 0.0f, -height, seconds);
    return 0;
}

int SetScale(LuaState* state) {
    Child& child = Self(*state, 4);
    // The same number serves as the zero-based stack slot behind self and as the argument number
    // in the message, so axis 0 reads slot 1.
    for (int axis = 0; axis < 3; ++axis)
        child.Scale[axis] = LuaCheckNumber(*state, axis + 1, axis + 1);
    return 0;
}

// Pushes three plain numbers, which stay as they are when the scale changes later. The Scale
// member hands out a point that refers to the child instead. The returned 3 must match the number
// of values pushed.
int GetScale(LuaState* state) {
    Child& child = Self(*state, 1);
    for (float value : child.Scale)
        state->PushNumber(value);
    return 3;
}

} // namespace

void LuaSetUp_ChildModeled(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (members.Size() == 0) {
        const LuaClassEntry table[] = {
            {"Name", &name},
            {"IsModeled", &isModeled},
            {"Mesh", &mesh},
            {"Texture", &texture},
            {"Animation", &animation},
            {"CurMesh", &curMesh},
            {"CurTexture", &curTexture},
            {"CurNormalMap", &curNormalMap},
            {"CurPlayerMask", &curPlayerMask},
            {"CurAnimation", &curAnimation},
            {"Scale", &scale},
            {"AnimationEnd", &animationEnd},
            {"Transparency", &transparency},
            {"cmsh", &cmsh},
            {"ctxt", &ctxt},
            {"cpmk", &cpmk},
            {"cnrm", &cnrm},
            {"cani", &cani},
            {"SetAnimation", &SetAnimation},
            {"AddRaiseModifier", &AddHoverModifier<true>},
            {"AddSinkModifier", &AddHoverModifier<false>},
            {"SetScale", &SetScale},
            {"GetScale", &GetScale},
        };
        members.Add(table);
    }
    // Registration stays outside the size test: the bindings are filled once, but each Lua state
    // needs the class registered in it.
    LuaRegisterEngineClass<childClass>(state);
}
