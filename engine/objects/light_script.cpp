// LightObject and LightObjectTemplate: colour, intensity and cap of lights and their templates, the
// enabled switch of a light, and NewLightObjectTemplate.
#include "objects/light_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "objects/g_light_object.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"
#include "script/state.h"

#include <memory>
#include <string>

namespace {

constexpr const char* objectClassName = "LightObject";
constexpr const char* templateClassName = "LightObjectTemplate";

LuaInterfacePropertyManager<GMapObjectBase> objectMembers;
LuaInterfacePropertyManager<GMapObjectBaseTemplate> templateMembers;

const LuaMapObjectClass lightClass{objectClassName, "Light", &objectMembers, &MapObjectTemplateMemberTable(),
                                   [](const GMapObjectBase& o) { return o.Is(GObjectKind::Light); }};
const LuaEngineClass lightTemplateClass{templateClassName, &templateMembers,
                                        &ScriptClassTags.lightObjectTemplate};

using L = GLightObject;
using T = GLightObjectTemplate;
using ObjectMember = CLuaBind_Functions<GMapObjectBase>;
using TemplateMember = CLuaBind_Functions<GMapObjectBaseTemplate>;

// The colour shared by lights and their templates, over the class that holds it.
template <class Base, class Holder> CLuaBind_Functions<Base> ColorMember() {
    return {[](LuaState& state, Base& o) { LuaPushPoint3D(state, static_cast<Holder&>(o).Color.data()); },
            [](LuaState& state, Base& o) { static_cast<Holder&>(o).Color = LuaToPoint3D(state, 3); }};
}

ObjectMember color = ColorMember<GMapObjectBase, L>();
// A light's intensity sizes its cell's box, so the light sets it.
ObjectMember intensity{
    [](LuaState& state, GMapObjectBase& o) { state.PushNumber(static_cast<L&>(o).Intensity); },
    [](LuaState& state, GMapObjectBase& o) { static_cast<L&>(o).SetIntensity(AssignedFloat(state)); }};
ObjectMember cap = FieldMember<&L::Cap>();
ObjectMember enabled{
    [](LuaState& state, GMapObjectBase& o) { state.PushBoolean(static_cast<L&>(o).Enabled()); },
    [](LuaState& state, GMapObjectBase& o) { static_cast<L&>(o).SetEnabled(AssignedFlag(state)); }};
const LuaClassEntry objectRows[] = {
    {"Color", &color},
    {"Intensity", &intensity},
    {"Cap", &cap},
    {"Enabled", &enabled},
};

TemplateMember templateColor = ColorMember<GMapObjectBaseTemplate, T>();
TemplateMember templateIntensity = FieldMember<&T::Intensity>();
TemplateMember templateCap = FieldMember<&T::Cap>();
const LuaClassEntry templateRows[] = {
    {"Color", &templateColor},
    {"Intensity", &templateIntensity},
    {"Cap", &templateCap},
};

void AddMembers() {
    objectMembers.InheritBindings(MapObjectMemberTable());
    objectMembers.Add(objectRows);
    templateMembers.InheritBindings(MapObjectTemplateMemberTable());
    templateMembers.Add(templateRows);
}

int NewLightObjectTemplate(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name(LuaCheckString(*state, 0, 1));
    LuaCheckTemplateNameUnused(*state, name.c_str());
    auto added = std::make_shared<GLightObjectTemplate>(name);
    // Light templates push nil as templates; the constructor's result is the template itself.
    LuaAddScriptTemplate(*state, added);
    state->SetTopIndex(-2);
    LuaPushEngineValue(*state, ScriptClassTags.lightObjectTemplate, added.get());
    return 1;
}

} // namespace

void LuaSetUp_Light(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (objectMembers.Size() == 0) AddMembers();
    ScriptClassTags.lightObject = LuaRegisterMapObjectClass<lightClass>(state);
    LuaRegisterEngineClass<lightTemplateClass>(state);
    state.RegisterGlobalFunction("NewLightObjectTemplate", &NewLightObjectTemplate);
}
