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

float NumberOrZero(LuaState& state) {
    return state.IsNumber(3) ? state.ToNumber(3) : 0.0f;
}

// The members shared by lights and their templates, over the class that holds the three fields.
template <class Base, class Holder> struct ColorMember : CLuaBind_Value<Base> {
    void GetValue(LuaState& state, Base& owner, const char*, const char*) override {
        LuaPushPoint3D(state, static_cast<Holder&>(owner).Color.data());
    }
    void SetValue(LuaState& state, Base& owner, const char*, const char*) override {
        static_cast<Holder&>(owner).Color = LuaToPoint3D(state, 3);
    }
};
template <class Base, class Holder, float Holder::*Field> struct FloatMember : CLuaBind_Value<Base> {
    void GetValue(LuaState& state, Base& owner, const char*, const char*) override {
        state.PushNumber(static_cast<Holder&>(owner).*Field);
    }
    void SetValue(LuaState& state, Base& owner, const char*, const char*) override {
        static_cast<Holder&>(owner).*Field = NumberOrZero(state);
    }
};
// A light's intensity sizes its cell's box, so the light sets it.
struct LightIntensityMember : CLuaBind_Value<GMapObjectBase> {
    void GetValue(LuaState& state, GMapObjectBase& object, const char*, const char*) override {
        state.PushNumber(static_cast<GLightObject&>(object).Intensity);
    }
    void SetValue(LuaState& state, GMapObjectBase& object, const char*, const char*) override {
        static_cast<GLightObject&>(object).SetIntensity(NumberOrZero(state));
    }
};
struct EnabledMember : CLuaBind_Value<GMapObjectBase> {
    void GetValue(LuaState& state, GMapObjectBase& object, const char*, const char*) override {
        state.PushBoolean(static_cast<GLightObject&>(object).Enabled());
    }
    void SetValue(LuaState& state, GMapObjectBase& object, const char*, const char*) override {
        static_cast<GLightObject&>(object).SetEnabled(state.ToBoolean(3));
    }
};

void AddMembers() {
    using L = GLightObject;
    using T = GLightObjectTemplate;
    static ColorMember<GMapObjectBase, L> color;
    static LightIntensityMember intensity;
    static FloatMember<GMapObjectBase, L, &L::Cap> cap;
    static EnabledMember enabled;
    objectMembers.InheritBindings(MapObjectMemberTable());
    objectMembers.AddBinding("Color", &color);
    objectMembers.AddBinding("Intensity", &intensity);
    objectMembers.AddBinding("Cap", &cap);
    objectMembers.AddBinding("Enabled", &enabled);
    static ColorMember<GMapObjectBaseTemplate, T> templateColor;
    static FloatMember<GMapObjectBaseTemplate, T, &T::Intensity> templateIntensity;
    static FloatMember<GMapObjectBaseTemplate, T, &T::Cap> templateCap;
    templateMembers.InheritBindings(MapObjectTemplateMemberTable());
    templateMembers.AddBinding("Color", &templateColor);
    templateMembers.AddBinding("Intensity", &templateIntensity);
    templateMembers.AddBinding("Cap", &templateCap);
}

int LightGet(LuaState* state) {
    return LuaMapObjectClassGet(*state, lightClass);
}
int LightSet(LuaState* state) {
    return LuaMapObjectClassSet(*state, lightClass);
}
int LightTemplateGet(LuaState* state) {
    return LuaEngineClassGet(*state, lightTemplateClass);
}
int LightTemplateSet(LuaState* state) {
    return LuaEngineClassSet(*state, lightTemplateClass);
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
    ScriptClassTags.lightObject = LuaRegisterClass(state, objectClassName, &LightGet, &LightSet);
    ScriptClassTags.lightObjectTemplate =
        LuaRegisterClass(state, templateClassName, &LightTemplateGet, &LightTemplateSet);
    state.RegisterGlobalFunction("NewLightObjectTemplate", &NewLightObjectTemplate);
}
