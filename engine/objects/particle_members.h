// The emitter-setting members that every particle script class shares (effect templates, effects and
// child emitters), written once over an access class A that names the owner type (A::Base) and
// finds its settings (A::Settings) and its turn-off countdown in steps (A::Countdown).
#pragma once

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "objects/particle_emitter_settings.h"
#include "objects/particle_textures.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <cmath>
#include <utility>

namespace particle_members {

using S = ParticleEmitterSettings;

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

} // namespace particle_members
