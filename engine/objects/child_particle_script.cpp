// ChildParticleEffect: a child emitter's name, the emitter members that particle effects have, its
// ramp and TurnOn/TurnOff. Values carry a handle word, so a destroyed child raises instead of being
// read; errors name the class ChildParticleObject.
#include "objects/g_child_particle_object.h"
#include "objects/particle_members.h"
#include "objects/script_class_handlers.h"

namespace {

constexpr const char* errorName = "ChildParticleObject";

LuaInterfacePropertyManager<GChildParticleObject> members;
// Keys the table does not hold read nil; assigning them raises.
const LuaEngineClass childClass{errorName, &members, &ChildParticleEffectTag, true};

struct ChildAccess {
    using Base = GChildParticleObject;
    static ParticleEmitterSettings& Settings(Base& child) { return child.Settings; }
    static int32_t& Countdown(Base& child) { return child.Ramp.TimeToTurnOff; }
};

// The child a method was called on, with no arguments after it.
GChildParticleObject& CheckSelf(LuaState& state) {
    const void* found = LuaToEngineValue(state, 1, ChildParticleEffectTag);
    if (!found) state.SelfTypeError(errorName);
    state.CheckArgCount(1, 0);
    return *static_cast<GChildParticleObject*>(const_cast<void*>(found));
}

int TurnOn(LuaState* state) {
    GChildParticleObject& child = CheckSelf(*state);
    TurnParticleOn(child.Settings, child.Ramp);
    return 0;
}

int TurnOff(LuaState* state) {
    GChildParticleObject& child = CheckSelf(*state);
    TurnParticleOff(child.Settings, child.Ramp);
    return 0;
}

void AddMembers() {
    using Child = GChildParticleObject;
    static CLuaBind_Functions<Child> name(
        [](LuaState& state, Child& child) {
            if (child.Name.IsEmpty())
                state.PushNil();
            else
                state.PushObject(child.Name);
        },
        nullptr);
    static CLuaBind_Functions<Child> isParticleEffect(
        [](LuaState& state, Child&) { state.PushBoolean(true); }, nullptr);
    const LuaClassEntry identity[] = {
        {"Name", &name},
        {"IsParticleEffect", &isParticleEffect},
    };
    members.Add(identity);
    particle_members::AddSettingsMembers<ChildAccess>(members);
    static CLuaBind_Functions<Child> mode(
        [](LuaState& state, Child& child) { state.PushNumber(static_cast<float>(child.Ramp.TurnOnOffMode)); },
        [](LuaState& state, Child& child) { child.Ramp.TurnOnOffMode = AssignedInteger(state); });
    static particle_members::PhaseMember<ChildAccess> phase;
    static CLuaBind_Functions<Child> isOn(
        [](LuaState& state, Child& child) { state.PushBoolean(child.Ramp.TurnOnOffMode < 0); }, nullptr);
    const LuaClassEntry ramp[] = {
        {"TurnOnOffMode", &mode}, {"Time", &phase},      {"IsOn", &isOn},
        {"TurnOn", &TurnOn},      {"TurnOff", &TurnOff},
    };
    members.Add(ramp);
}

} // namespace

void LuaSetUp_ChildParticle(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (members.Size() == 0) AddMembers();
    LuaRegisterEngineClass<childClass>(state, "ChildParticleEffect");
}
