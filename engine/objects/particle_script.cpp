// ParticleEffectObject and ParticleEffectObjectTemplate: the emitter settings of effects and their
// templates, the ramp of a live effect and its methods.
#include "objects/particle_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "objects/g_particle_object.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "objects/particle_textures.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr const char* objectClassName = "ParticleEffectObject";
constexpr const char* templateClassName = "ParticleEffectObjectTemplate";

LuaInterfacePropertyManager<GMapObjectBase> objectMembers;
LuaInterfacePropertyManager<GMapObjectBaseTemplate> templateMembers;

const LuaMapObjectClass particleClass{
    objectClassName,
    "Particle",
    &objectMembers,
    &MapObjectTemplateMemberTable(),
    [](const GMapObjectBase& o) { return o.Is(GObjectKind::ParticleEffect); },
    true,
    objectClassName};
const LuaEngineClass particleTemplateClass{templateClassName, &templateMembers,
                                           &ScriptClassTags.particleEffectObjectTemplate};

using S = ParticleEmitterSettings;

// Where the members of each class find the settings and the countdown.
struct TemplateAccess {
    using Base = GMapObjectBaseTemplate;
    static S& Settings(Base& t) { return static_cast<GParticleObjectTemplate&>(t).Settings; }
    static int32_t& Countdown(Base& t) { return static_cast<GParticleObjectTemplate&>(t).TimeToTurnOff; }
};
struct ObjectAccess {
    using Base = GMapObjectBase;
    static S& Settings(Base& o) { return static_cast<GParticleObject&>(o).Settings; }
    static int32_t& Countdown(Base& o) { return static_cast<GParticleObject&>(o).Ramp.TimeToTurnOff; }
};

template <class A> using Binding = CLuaBind_Value<typename A::Base>;

template <class A> struct TextureMember : Binding<A> {
    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        if (GTexture* texture = A::Settings(owner).Texture)
            LuaPushEngineValue(state, ScriptClassTags.texture, texture);
        else
            state.PushNil();
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        LuaSetParticleTexture(state, A::Settings(owner).Texture);
    }
};

// The count is stored as 32 bits and read as unsigned: -1 reads 4294967295.
template <class A> struct CountMember : Binding<A> {
    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        state.PushUnsigned(A::Settings(owner).ParticleCount);
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        A::Settings(owner).ParticleCount = static_cast<uint32_t>(AssignedInteger(state));
    }
};

template <class A, float S::*Field> struct NumberMember : Binding<A> {
    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        state.PushNumber(A::Settings(owner).*Field);
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        A::Settings(owner).*Field = AssignedFloat(state);
    }
};

// Stored in radians, read and written in degrees.
template <class A, float S::*Field> struct AngleMember : Binding<A> {
    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        state.PushNumber(A::Settings(owner).*Field * 57.29578f);
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        A::Settings(owner).*Field = AssignedFloat(state) * 0.017453292f;
    }
};

template <class A, bool S::*Field> struct FlagMember : Binding<A> {
    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        state.PushBoolean(A::Settings(owner).*Field);
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        A::Settings(owner).*Field = AssignedFlag(state);
    }
};

template <class A, std::array<float, 3> S::*Field> struct VectorMember : Binding<A> {
    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        LuaPushPoint3D(state, (A::Settings(owner).*Field).data());
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        A::Settings(owner).*Field = LuaToPoint3D(state, 3);
    }
};

// Seconds to whole steps, rounded up; a non-number gives 0, no countdown.
template <class A> struct DurationMember : Binding<A> {
    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        state.PushNumber(static_cast<float>(A::Countdown(owner)) * 0.25f);
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        const float seconds = AssignedFloat(state);
        A::Countdown(owner) = stx::saturate_cast<int32_t>(std::ceil(seconds * 4.0f));
    }
};

// The phase: reads the previous value. A number sets both values; the pair a saved game writes
// ({previous, current}) sets each, so loading keeps the phase.
template <class A> struct PhaseMember : Binding<A> {
    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        state.PushNumber(A::Settings(owner).Time[0]);
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        GStepPair& time = A::Settings(owner).Time;
        if (state.ValueAt(3).tag == LuaTagTable) {
            const std::array<float, 3> pair = LuaToPoint3D(state, 3);
            time = {pair[0], pair[1]};
            return;
        }
        const float value = AssignedFloat(state);
        time = {value, value};
    }
};

template <class A> void AddSettingsMembers(LuaInterfacePropertyManager<typename A::Base>& table) {
    static TextureMember<A> texture;
    static CountMember<A> count;
    static NumberMember<A, &S::Gravity> gravity;
    static NumberMember<A, &S::Frequency> frequency;
    static NumberMember<A, &S::WaveIntensity> waveIntensity;
    static AngleMember<A, &S::ConeAngleMax> coneAngleMax;
    static AngleMember<A, &S::ConeAngleMin> coneAngleMin;
    static NumberMember<A, &S::ColapseRate> colapseRate;
    static VectorMember<A, &S::EmiterScale> emiterScale;
    static VectorMember<A, &S::Color1> color1;
    static VectorMember<A, &S::Color2> color2;
    static NumberMember<A, &S::Opacity_Initial> opacityInitial;
    static NumberMember<A, &S::Opacity_Change1> opacityChange1;
    static NumberMember<A, &S::Opacity_EndChange1> opacityEndChange1;
    static NumberMember<A, &S::Opacity_Change2> opacityChange2;
    static NumberMember<A, &S::Opacity_BeginChange2> opacityBeginChange2;
    static NumberMember<A, &S::LightingEffect> lightingEffect;
    static NumberMember<A, &S::Size_Initial> sizeInitial;
    static NumberMember<A, &S::Size_Change1> sizeChange1;
    static NumberMember<A, &S::Size_EndChange1> sizeEndChange1;
    static NumberMember<A, &S::Size_Change2> sizeChange2;
    static NumberMember<A, &S::Size_BeginChange2> sizeBeginChange2;
    static FlagMember<A, &S::RotateRandomly> rotateRandomly;
    static NumberMember<A, &S::RotationSpeed> rotationSpeed;
    static NumberMember<A, &S::Speed> speed;
    static NumberMember<A, &S::LifeSpan> lifeSpan;
    static FlagMember<A, &S::IsCubic> isCubic;
    static DurationMember<A> timeToTurnOff;
    const std::pair<const char*, CLuaBind_Value_Base*> members[] = {
        {"Texture", &texture},
        {"ParticleCount", &count},
        {"Gravity", &gravity},
        {"Frequency", &frequency},
        {"WaveIntensity", &waveIntensity},
        {"ConeAngleMax", &coneAngleMax},
        {"ConeAngleMin", &coneAngleMin},
        {"ColapseRate", &colapseRate},
        {"EmiterScale", &emiterScale},
        {"Color1", &color1},
        {"Color2", &color2},
        {"Opacity_Initial", &opacityInitial},
        {"Opacity_Change1", &opacityChange1},
        {"Opacity_EndChange1", &opacityEndChange1},
        {"Opacity_Change2", &opacityChange2},
        {"Opacity_BeginChange2", &opacityBeginChange2},
        {"LightingEffect", &lightingEffect},
        {"Size_Initial", &sizeInitial},
        {"Size_Change1", &sizeChange1},
        {"Size_EndChange1", &sizeEndChange1},
        {"Size_Change2", &sizeChange2},
        {"Size_BeginChange2", &sizeBeginChange2},
        {"RotateRandomly", &rotateRandomly},
        {"RotationSpeed", &rotationSpeed},
        {"Speed", &speed},
        {"LifeSpan", &lifeSpan},
        {"IsCubic", &isCubic},
        {"TimeToTurnOff", &timeToTurnOff},
    };
    for (const auto& [name, binding] : members)
        table.AddBinding(name, binding);
}

GParticleObject& Particle(GMapObjectBase& o) {
    return static_cast<GParticleObject&>(o);
}
GParticleObjectTemplate& ParticleTemplate(GMapObjectBaseTemplate& t) {
    return static_cast<GParticleObjectTemplate&>(t);
}

void GetMode(LuaState& state, GMapObjectBase& o) {
    state.PushNumber(static_cast<float>(Particle(o).Ramp.TurnOnOffMode));
}
void SetMode(LuaState& state, GMapObjectBase& o) {
    Particle(o).Ramp.TurnOnOffMode = AssignedInteger(state);
}
void GetIsOn(LuaState& state, GMapObjectBase& o) {
    state.PushBoolean(Particle(o).Ramp.TurnOnOffMode < 0);
}
void GetVisualSize(LuaState& state, GMapObjectBaseTemplate& t) {
    state.PushNumber(ParticleTemplate(t).Settings.VisualSize);
}
void SetVisualSize(LuaState& state, GMapObjectBaseTemplate& t) {
    ParticleTemplate(t).Settings.VisualSize = AssignedFloat(state);
}
void GetHideInFog(LuaState& state, GMapObjectBaseTemplate& t) {
    state.PushBoolean(ParticleTemplate(t).HideInFogofWar);
}
void SetHideInFog(LuaState& state, GMapObjectBaseTemplate& t) {
    ParticleTemplate(t).HideInFogofWar = AssignedFlag(state);
}

// The live effect a method was called on, after checking that the call gave `count` arguments.
GParticleObject& CheckParticleEffectSelf(LuaState& state, int count) {
    const LuaValue self = state.ValueAt(1);
    GMapObjectBase* object = IsScriptClassTag(self.tag, ScriptClassTags.particleEffectObject)
                                 ? EngineScriptWorld().FindObject(self.payload)
                                 : nullptr;
    if (!object || !object->Is(GObjectKind::ParticleEffect)) state.SelfTypeError(objectClassName);
    state.CheckArgCount(count + 1, count);
    return Particle(*object);
}

int TurnOn(LuaState* state) {
    GParticleObject& effect = CheckParticleEffectSelf(*state, 0);
    TurnParticleOn(effect.Settings, effect.Ramp);
    return 0;
}

int TurnOff(LuaState* state) {
    GParticleObject& effect = CheckParticleEffectSelf(*state, 0);
    TurnParticleOff(effect.Settings, effect.Ramp);
    return 0;
}

int SetWindow(LuaState& state, GStepPair S::*window) {
    GParticleObject& effect = CheckParticleEffectSelf(state, 2);
    const float previous = LuaCheckNumber(state, 1, 1);
    const float current = LuaCheckNumber(state, 2, 2);
    effect.Settings.*window = {previous, current};
    return 0;
}

int SetAgeMin(LuaState* state) {
    return SetWindow(*state, &S::AgeMin);
}

int SetAgeMax(LuaState* state) {
    return SetWindow(*state, &S::AgeMax);
}

void AddMembers() {
    templateMembers.InheritBindings(MapObjectTemplateMemberTable());
    AddSettingsMembers<TemplateAccess>(templateMembers);
    static PhaseMember<TemplateAccess> templatePhase;
    static CLuaBind_Functions<GMapObjectBaseTemplate> visualSize(&GetVisualSize, &SetVisualSize);
    static CLuaBind_Functions<GMapObjectBaseTemplate> hideInFog(&GetHideInFog, &SetHideInFog);
    templateMembers.AddBinding("Time", &templatePhase);
    templateMembers.AddBinding("VisualSize", &visualSize);
    templateMembers.AddBinding("HideInFogofWar", &hideInFog);

    objectMembers.InheritBindings(MapObjectMemberTable());
    AddSettingsMembers<ObjectAccess>(objectMembers);
    static CLuaBind_Functions<GMapObjectBase> mode(&GetMode, &SetMode);
    static PhaseMember<ObjectAccess> phase;
    static CLuaBind_Functions<GMapObjectBase> isOn(&GetIsOn, nullptr);
    static CLuaBind_Method turnOn(&TurnOn);
    static CLuaBind_Method turnOff(&TurnOff);
    static CLuaBind_Method setAgeMax(&SetAgeMax);
    static CLuaBind_Method setAgeMin(&SetAgeMin);
    objectMembers.AddBinding("TurnOnOffMode", &mode);
    objectMembers.AddBinding("Time", &phase);
    objectMembers.AddBinding("IsOn", &isOn);
    objectMembers.AddBinding("TurnOn", &turnOn);
    objectMembers.AddBinding("TurnOff", &turnOff);
    objectMembers.AddBinding("SetAgeMax", &setAgeMax);
    objectMembers.AddBinding("SetAgeMin", &setAgeMin);
}

int ParticleGet(LuaState* state) {
    return LuaMapObjectClassGet(*state, particleClass);
}
int ParticleSet(LuaState* state) {
    return LuaMapObjectClassSet(*state, particleClass);
}
int ParticleTemplateGet(LuaState* state) {
    return LuaEngineClassGet(*state, particleTemplateClass);
}
int ParticleTemplateSet(LuaState* state) {
    return LuaEngineClassSet(*state, particleTemplateClass);
}

int NewParticleEffectObjectTemplate(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name(LuaCheckString(*state, 0, 1));
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GParticleObjectTemplate>(name));
}

} // namespace

void LuaSetUp_ParticleEffect(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (objectMembers.Size() == 0) AddMembers();
    state.RegisterGlobalFunction("NewParticleEffectObjectTemplate", &NewParticleEffectObjectTemplate);
    state.RegisterGlobalFunction("NewPFXObjectTemplate", &NewParticleEffectObjectTemplate);
    ScriptClassTags.particleEffectObjectTemplate =
        LuaRegisterClass(state, templateClassName, &ParticleTemplateGet, &ParticleTemplateSet);
    ScriptClassTags.particleEffectObject =
        LuaRegisterClass(state, objectClassName, &ParticleGet, &ParticleSet);
}
