// The members SMObjectTemplate adds to the shared template members: resource lists and defaults,
// the collision footprint, the walk mesh, flags, the default scale, sub-types and the unit events.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_value_classes.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "units/g_unit_object_template.h"
#include "units/id_table.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

using T = GUnitObjectTemplate;
using Binding = CLuaBind_Functions<T>;
// Stack position of the assigned value in a setter, after the template and the member name. The
// walk mesh, point, sub-type and handler setters pass it on themselves.
constexpr int assignedIndex = 3;

// Reading converts the integer to float, which is exact only up to 16777216; 16777217 would read
// back as 16777216. Writing stores the integer with no range check.
template <int32_t T::*Field> Binding IntegerMember() {
    return Binding{[](LuaState& state, T& t) { state.PushNumber(static_cast<float>(t.*Field)); },
                   [](LuaState& state, T& t) { t.*Field = AssignedInteger(state); }};
}
// Builds a getter and setter pair for one bool field. The field is fixed at compile time, so
// neither lambda needs a capture.
template <bool T::*Field> Binding FlagMember() {
    return Binding{[](LuaState& state, T& t) { state.PushBoolean(t.*Field); },
                   [](LuaState& state, T& t) { t.*Field = AssignedFlag(state); }};
}
// Stored truncated into one byte, as the template keeps it.
template <uint8_t T::*Field> Binding ByteMember() {
    // Only the low eight bits survive the cast: assigning 300 stores 44, and the script then reads
    // 44 back. Values from 0 to 255 come back unchanged.
    return Binding{[](LuaState& state, T& t) { state.PushNumber(static_cast<float>(t.*Field)); },
                   [](LuaState& state, T& t) { t.*Field = static_cast<uint8_t>(AssignedInteger(state)); }};
}
// The setter stores a reference made from the value on the stack rather than the stack slot, which
// is gone once the assignment returns. The getter pushes the object behind that reference.
template <CLuaObjectRef T::*Field> Binding HandlerMember() {
    return Binding{[](LuaState& state, T& t) { state.PushObject(t.*Field); },
                   [](LuaState& state, T& t) { t.*Field = state.MakeRef(assignedIndex); }};
}

// Reading hands the script the address of the template's own list, so the list has to live as long
// as the template. With no setter, a script fills the list in place and cannot swap it for
// another.
Binding mesh{[](LuaState& state, T& t) { LuaPushEngineValue(state, UnitScriptClasses.meshList, &t.Meshes); },
             nullptr};
Binding texture{
    [](LuaState& state, T& t) { LuaPushEngineValue(state, UnitScriptClasses.textureList, &t.Textures); },
    nullptr};
Binding animation{
    [](LuaState& state, T& t) { LuaPushEngineValue(state, UnitScriptClasses.animationList, &t.Animations); },
    nullptr};
// The defaults are stored as given. Nothing here compares them with the length of the resource
// lists, so they can be set before the lists are filled.
Binding defaultMesh = IntegerMember<&T::DefaultMesh>();
Binding defaultTexture = IntegerMember<&T::DefaultTexture>();
Binding defaultNormalMap = IntegerMember<&T::DefaultNormalMap>();
Binding defaultPlayerMask = IntegerMember<&T::DefaultPlayerMask>();
Binding defaultOverlay = IntegerMember<&T::DefaultOverlay>();
Binding defaultAnimation = IntegerMember<&T::DefaultAnimation>();
Binding hasCollision = FlagMember<&T::HasCollision>();
// Radius, width and length go through template methods instead of plain field writes, and none of
// the three can be read under its own name. CollisionQuickRadius is the readable side.
Binding collisionRadius{nullptr, [](LuaState& state, T& t) { t.SetCollisionRadius(AssignedFloat(state)); }};
Binding collisionWidth{nullptr, [](LuaState& state, T& t) { t.SetCollisionWidth(AssignedFloat(state)); }};
Binding collisionLength{nullptr, [](LuaState& state, T& t) { t.SetCollisionLength(AssignedFloat(state)); }};
// A plain field with no setter method behind it. Units read it at the moment of use, for Height
// and for the raise and sink modifiers, so a change also reaches units that already exist.
Binding collisionHeight{[](LuaState& state, T& t) { state.PushNumber(t.CollisionHeight); },
                        [](LuaState& state, T& t) { t.CollisionHeight = AssignedFloat(state); }};
// Reads the CollisionRadius field, although the script member called CollisionRadius is
// write-only. It has no setter, so the value changes only by way of the template.
Binding collisionQuickRadius{[](LuaState& state, T& t) { state.PushNumber(t.CollisionRadius); }, nullptr};
Binding walkMesh{nullptr, [](LuaState& state, T& t) {
                     std::string name;
                     // Numbers are taken as well as strings and turned into their text. Any other
                     // type, nil included, leaves the name empty, and SetWalkMesh is still called
                     // with it.
                     if (state.IsString(assignedIndex) || state.IsNumber(assignedIndex))
                         name = state.ToString(assignedIndex);
                     t.SetWalkMesh(name);
                 }};
// Points refer to the template's own storage, which revokes them when it goes.
Binding walkMeshAdjustmentHack{
    [](LuaState& state, T& t) { LuaPushPoint2D(state, t.WalkMeshAdjustmentHack.data()); },
    [](LuaState& state, T& t) { t.WalkMeshAdjustmentHack = LuaToPoint2D(state, assignedIndex); }};
Binding hasGravity = FlagMember<&T::HasGravity>();
Binding floats = FlagMember<&T::Floats>();
Binding forceGaia = FlagMember<&T::ForceGaia>();
Binding recordInstances = FlagMember<&T::RecordInstances>();
Binding obstructsView = FlagMember<&T::ObstructsView>();
Binding noClipReflection{[](LuaState& state, T& t) { state.PushBoolean(t.NoClipReflection); },
                         [](LuaState& state, T& t) { t.NoClipReflection = AssignedFlag(state); }};
// This flag alone does not fade a unit: GUnitObject::TopFades also requires the engine setting
// topFadeEnabled.
Binding fadeTop = FlagMember<&T::FadeTop>();
Binding slopeReaction = ByteMember<&T::SlopeReaction>();
Binding waterReaction = ByteMember<&T::WaterReaction>();
// Read again whenever a twin's shadow flag is set, so a change takes effect at the next refresh of
// a unit's twin. A unit whose Transparency is not above zero gets no shadow whatever this says.
Binding castsShadow = FlagMember<&T::CastsShadow>();
Binding selectable = FlagMember<&T::Selectable>();
Binding targetable = FlagMember<&T::Targetable>();
// Reading gives a point over the template's storage, while assigning copies three components into
// that same storage. The array's address stays the same, so a point handed out earlier shows the
// new values.
Binding defaultScale{[](LuaState& state, T& t) { LuaPushPoint3D(state, t.DefaultScale.data()); },
                     [](LuaState& state, T& t) { t.DefaultScale = LuaToPoint3D(state, assignedIndex); }};
// The two directions differ in form: a script assigns a table of IDs, which is folded into a mask,
// and reading returns that mask as a handle and not the table.
Binding walkMeshExcludeSubTypes{
    [](LuaState& state, T& t) { state.PushHandle(t.WalkMeshExcludeSubTypes); },
    [](LuaState& state, T& t) { t.WalkMeshExcludeSubTypes = LuaIDTableToMask(state, assignedIndex); }};
// The four event members share one pattern and only hold the handler; nothing in this file calls
// it.
Binding onCreation = HandlerMember<&T::OnCreation>();
Binding onDestruction = HandlerMember<&T::OnDestruction>();
Binding onHeartBeat = HandlerMember<&T::OnHeartBeat>();
Binding onReload = HandlerMember<&T::OnReload>();

} // namespace

// Registers the bindings under their script names. The table receives pointers to namespace-scope
// objects, so the local array may go when the call ends.
void AddSMObjectTemplateMembers(LuaInterfacePropertyManagerBase& table) {
    const LuaClassEntry members[] = {
        {"Mesh", &mesh},
        {"Texture", &texture},
        {"Animation", &animation},
        {"DefaultMesh", &defaultMesh},
        {"DefaultTexture", &defaultTexture},
        {"DefaultNormalMap", &defaultNormalMap},
        {"DefaultPlayerMask", &defaultPlayerMask},
        {"DefaultOverlay", &defaultOverlay},
        {"DefaultAnimation", &defaultAnimation},
        {"HasCollision", &hasCollision},
        {"CollisionRadius", &collisionRadius},
        {"CollisionWidth", &collisionWidth},
        {"CollisionLength", &collisionLength},
        {"CollisionHeight", &collisionHeight},
        {"CollisionQuickRadius", &collisionQuickRadius},
        {"WalkMesh", &walkMesh},
        {"WalkMeshAdjustmentHack", &walkMeshAdjustmentHack},
        {"HasGravity", &hasGravity},
        {"Floats", &floats},
        {"ForceGaia", &forceGaia},
        {"RecordInstances", &recordInstances},
        {"ObstructsView", &obstructsView},
        {"NoClipReflection", &noClipReflection},
        {"FadeTop", &fadeTop},
        {"SlopeReaction", &slopeReaction},
        {"WaterReaction", &waterReaction},
        {"CastsShadow", &castsShadow},
        {"Selectable", &selectable},
        {"Targetable", &targetable},
        {"DefaultScale", &defaultScale},
        {"WalkMeshExcludeSubTypes", &walkMeshExcludeSubTypes},
        {"OnCreation", &onCreation},
        {"OnDestruction", &onDestruction},
        {"OnHeartBeat", &onHeartBeat},
        {"OnReload", &onReload},
    };
    table.Add(members);
}
