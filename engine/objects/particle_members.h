// The emitter-setting members that every particle script class shares (effect templates, effects and
// child emitters), written once over an access class A that names the owner type (A::Base) and
// finds its settings (A::Settings) and its turn-off countdown in steps (A::Countdown).
#pragma once

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "objects/particle_emitter_fields.h"
#include "objects/particle_emitter_settings.h"
#include "objects/particle_textures.h"
#include "objects/script_member_binding.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <cmath>
#include <vector>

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

// One row of the emitter field table.
template <class A> struct SettingMember : Binding<A> {
    const ParticleEmitterField* field = nullptr;

    void GetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        S& settings = A::Settings(owner);
        switch (field->kind) {
        case ParticleEmitterField::Number:
            state.PushNumber(settings.*field->number);
            break;
        case ParticleEmitterField::Angle:
            state.PushNumber(settings.*field->number * 57.29578f);
            break;
        case ParticleEmitterField::Vector:
            LuaPushPoint3D(state, (settings.*field->vector).data());
            break;
        case ParticleEmitterField::Flag:
            state.PushBoolean(settings.*field->flag);
            break;
        }
    }
    void SetValue(LuaState& state, typename A::Base& owner, const char*, const char*) override {
        S& settings = A::Settings(owner);
        switch (field->kind) {
        case ParticleEmitterField::Number:
            settings.*field->number = AssignedFloat(state);
            break;
        case ParticleEmitterField::Angle:
            settings.*field->number = AssignedFloat(state) * 0.017453292f;
            break;
        case ParticleEmitterField::Vector:
            settings.*field->vector = LuaToPoint3D(state, 3);
            break;
        case ParticleEmitterField::Flag:
            settings.*field->flag = AssignedFlag(state);
            break;
        }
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

// Texture, ParticleCount, the field table's rows, then TimeToTurnOff.
template <class A> void AddSettingsMembers(LuaInterfacePropertyManager<typename A::Base>& table) {
    static TextureMember<A> texture;
    static CountMember<A> count;
    static DurationMember<A> timeToTurnOff;
    static std::vector<SettingMember<A>> settings(ParticleEmitterFields().size());
    table.Add({"Texture", &texture});
    table.Add({"ParticleCount", &count});
    for (size_t i = 0; i < settings.size(); ++i) {
        settings[i].field = &ParticleEmitterFields()[i];
        table.Add({settings[i].field->name, &settings[i]});
    }
    table.Add({"TimeToTurnOff", &timeToTurnOff});
}

} // namespace particle_members
