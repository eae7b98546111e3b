// The emitter settings' field table.
#include "objects/particle_emitter_fields.h"

#include <iterator>

namespace {

using S = ParticleEmitterSettings;
using B = ParticleBatchParams;
using F = ParticleEmitterField;

// Builds one constant table that ties each listed emitter setting to its counterpart in the render
// twin's record. The makers, one per kind, fill the two member pointers their kind uses and leave
// the others null, so a reader must look at the kind before following a pointer. The rows hold no
// values, so the same table serves every settings object.
constexpr F Number(const char* name, float S::*field, float B::*batch) {
    return {name, F::Number, field, nullptr, nullptr, batch};
}
// Fills the same pointers as Number; the kind alone makes SettingMember convert between degrees
// and radians.
constexpr F Angle(const char* name, float S::*field, float B::*batch) {
    return {name, F::Angle, field, nullptr, nullptr, batch};
}
// The nulls are positional and follow the member order of ParticleEmitterField. The batch side is
// a plain array, which cannot be assigned whole from a std::array.
constexpr F Vector(const char* name, std::array<float, 3> S::*field, float (B::*batch)[3]) {
    return {name, F::Vector, nullptr, field, nullptr, nullptr, batch};
}
constexpr F Flag(const char* name, bool S::*field, uint8_t B::*batch) {
    return {name, F::Flag, nullptr, nullptr, field, nullptr, nullptr, batch};
}

constexpr F fields[] = {
    Number("Gravity", &S::Gravity, &B::Gravity),
    Number("Frequency", &S::Frequency, &B::Frequency),
    Number("WaveIntensity", &S::WaveIntensity, &B::WaveIntensity),
    Angle("ConeAngleMax", &S::ConeAngleMax, &B::ConeAngleMax),
    Angle("ConeAngleMin", &S::ConeAngleMin, &B::ConeAngleMin),
    Number("ColapseRate", &S::ColapseRate, &B::ColapseRate),
    Vector("EmiterScale", &S::EmiterScale, &B::EmiterScale),
    Vector("Color1", &S::Color1, &B::Color1),
    Vector("Color2", &S::Color2, &B::Color2),
    Number("Opacity_Initial", &S::Opacity_Initial, &B::Opacity_Initial),
    Number("Opacity_Change1", &S::Opacity_Change1, &B::Opacity_Change1),
    Number("Opacity_EndChange1", &S::Opacity_EndChange1, &B::Opacity_EndChange1),
    Number("Opacity_Change2", &S::Opacity_Change2, &B::Opacity_Change2),
    Number("Opacity_BeginChange2", &S::Opacity_BeginChange2, &B::Opacity_BeginChange2),
    Number("LightingEffect", &S::LightingEffect, &B::LightingEffect),
    Number("Size_Initial", &S::Size_Initial, &B::Size_Initial),
    Number("Size_Change1", &S::Size_Change1, &B::Size_Change1),
    Number("Size_EndChange1", &S::Size_EndChange1, &B::Size_EndChange1),
    Number("Size_Change2", &S::Size_Change2, &B::Size_Change2),
    Number("Size_BeginChange2", &S::Size_BeginChange2, &B::Size_BeginChange2),
    Flag("RotateRandomly", &S::RotateRandomly, &B::RotateRandomly),
    Number("RotationSpeed", &S::RotationSpeed, &B::RotationSpeed),
    Number("Speed", &S::Speed, &B::Speed),
    Number("LifeSpan", &S::LifeSpan, &B::LifeSpan),
    Flag("IsCubic", &S::IsCubic, &B::IsCubic),
};

// Stops the build when a row is added or removed without changing the count in the header.
static_assert(std::size(fields) == ParticleEmitterFieldCount);

} // namespace

// The view points at static storage, so the row addresses that AddSettingsMembers keeps stay
// valid.
std::span<const ParticleEmitterField> ParticleEmitterFields() {
    return fields;
}
