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
#include "objects/particle_members.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

// Gives scripts access to particle effects and their templates. AddMembers fills one member table
// per class: inherited map object rows first, then the shared emitter rows, which reach their data
// through an access struct, then the class's own rows. Property reads and writes receive the base
// type and cast it down, while methods find their effect from the self value on the Lua stack.
// Both change the settings and ramp in place, and StepParticleRamp later acts on what they left
// there.
constexpr const char* objectClassName = "ParticleEffectObject";
constexpr const char* templateClassName = "ParticleEffectObjectTemplate";

LuaInterfacePropertyManager<GMapObjectBase> objectMembers;
LuaInterfacePropertyManager<GMapObjectBaseTemplate> templateMembers;

// The kind test tells particle effects from other map objects; the downcasts in ObjectAccess and
// Particle are valid only for objects that pass it.
const LuaMapObjectClass particleClass{
    objectClassName,
    "Particle",
    &objectMembers,
    &MapObjectTemplateMemberTable(),
    [](const GMapObjectBase& o) { return o.Is(GObjectKind::ParticleEffect); },
    true,
    objectClassName};
// Carries the address of its tag slot, whereas the tag of the object class is returned by its
// registration and stored in LuaSetUp_ParticleEffect.
const LuaEngineClass particleTemplateClass{templateClassName, &templateMembers,
                                           &ScriptClassTags.particleEffectObjectTemplate};

using S = ParticleEmitterSettings;
using namespace particle_members;

// Where the members of each class find the settings and the countdown.
struct TemplateAccess {
    using Base = GMapObjectBaseTemplate;
    // Returns a reference, so the shared members write straight into the template. The cast is
    // unchecked: the owner must be a GParticleObjectTemplate.
    static S& Settings(Base& t) { return static_cast<GParticleObjectTemplate&>(t).Settings; }
    static int32_t& Countdown(Base& t) { return static_cast<GParticleObjectTemplate&>(t).TimeToTurnOff; }
};
struct ObjectAccess {
    using Base = GMapObjectBase;
    static S& Settings(Base& o) { return static_cast<GParticleObject&>(o).Settings; }
    // A live effect keeps its countdown inside the ramp, a template directly in itself; the access
    // structs hide this difference from DurationMember.
    static int32_t& Countdown(Base& o) { return static_cast<GParticleObject&>(o).Ramp.TimeToTurnOff; }
};

GParticleObject& Particle(GMapObjectBase& o) {
    return static_cast<GParticleObject&>(o);
}
GParticleObjectTemplate& ParticleTemplate(GMapObjectBaseTemplate& t) {
    return static_cast<GParticleObjectTemplate&>(t);
}

void GetMode(LuaState& state, GMapObjectBase& o) {
    state.PushNumber(static_cast<float>(Particle(o).Ramp.TurnOnOffMode));
}
// Stores any integer and leaves the age windows as they are, unlike TurnOn and TurnOff.
// StepParticleRamp looks only at the sign, so 5 acts as turning on until AgeMax is full, and then
// becomes 0.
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
    // A value with another tag skips the lookup, so a wrong type and an id that finds no object
    // end in the same error below.
    GMapObjectBase* object = IsScriptClassTag(self.tag, ScriptClassTags.particleEffectObject)
                                 ? EngineScriptWorld().FindObject(self.payload)
                                 : nullptr;
    if (!object || !object->Is(GObjectKind::ParticleEffect)) state.SelfTypeError(objectClassName);
    // Self takes a stack slot of its own: SetAgeMin with two arguments needs three values.
    state.CheckArgCount(count + 1, count);
    return Particle(*object);
}

// Sets only the first window and the mode. A countdown already running is not cancelled, so the
// effect still turns off when it ends.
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

// The member pointer picks the window. Both numbers are read before the write, so an error in
// either leaves the window unchanged. Values are not clamped and the mode stays as it was: while
// turning on with a LifeSpan of 4, SetAgeMax(0.2, 0.5) makes the next step run from 0.5 to 0.5625.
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

// The bindings are static because the tables refer to them by address after this function returns.
void AddMembers() {
    templateMembers.InheritBindings(MapObjectTemplateMemberTable());
    AddSettingsMembers<TemplateAccess>(templateMembers);
    static PhaseMember<TemplateAccess> templatePhase;
    static CLuaBind_Functions<GMapObjectBaseTemplate> visualSize(&GetVisualSize, &SetVisualSize);
    static CLuaBind_Functions<GMapObjectBaseTemplate> hideInFog(&GetHideInFog, &SetHideInFog);
    const LuaClassEntry templateRows[] = {
        {"Time", &templatePhase},
        {"VisualSize", &visualSize},
        {"HideInFogofWar", &hideInFog},
    };
    templateMembers.Add(templateRows);

    objectMembers.InheritBindings(MapObjectMemberTable());
    // The statics in AddSettingsMembers exist once per access struct, so objects and templates get
    // separate binding objects.
    AddSettingsMembers<ObjectAccess>(objectMembers);
    static CLuaBind_Functions<GMapObjectBase> mode(&GetMode, &SetMode);
    static PhaseMember<ObjectAccess> phase;
    static CLuaBind_Functions<GMapObjectBase> isOn(&GetIsOn, nullptr);
    const LuaClassEntry objectRows[] = {
        {"TurnOnOffMode", &mode}, {"Time", &phase},          {"IsOn", &isOn},           {"TurnOn", &TurnOn},
        {"TurnOff", &TurnOff},    {"SetAgeMax", &SetAgeMax}, {"SetAgeMin", &SetAgeMin},
    };
    objectMembers.Add(objectRows);
}

int NewParticleEffectObjectTemplate(LuaState* state) {
    // A global function has no self, so stack slots and arguments are equal in number here.
    state->CheckArgCount(1, 1);
    const std::string name(LuaCheckString(*state, 0, 1));
    // Runs before the template is created, so a name already in use adds nothing.
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GParticleObjectTemplate>(name));
}

} // namespace

// The tables are filled before the classes that point at them are registered. AddMembers fills
// objectMembers last, so its size serves as the sign that both are done. The globals and classes
// are registered on every call, since each state needs its own.
void LuaSetUp_ParticleEffect(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (objectMembers.Size() == 0) AddMembers();
    state.RegisterGlobalFunction("NewParticleEffectObjectTemplate", &NewParticleEffectObjectTemplate);
    // A second global name for the same function.
    state.RegisterGlobalFunction("NewPFXObjectTemplate", &NewParticleEffectObjectTemplate);
    LuaRegisterEngineClass<particleTemplateClass>(state);
    // CheckParticleEffectSelf compares self with this tag, so methods can recognise an effect only
    // once it is stored.
    ScriptClassTags.particleEffectObject = LuaRegisterMapObjectClass<particleClass>(state);
}
