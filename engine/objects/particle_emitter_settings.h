// ParticleEmitterSettings: the emitter record copied whole from a particle template to its effects
// and from an effect to its render twin, and the on/off ramp that steps its age windows.
#pragma once

#include <array>
#include <cstdint>

class GTexture;

// A value held at the start and at the end of the current step; the renderer blends the two.
using GStepPair = std::array<float, 2>;

struct ParticleEmitterSettings {
    // The holder counts one use of the texture while it points at it.
    GTexture* Texture = nullptr;
    uint32_t ParticleCount = 128;
    float Gravity = 0.0f;
    float Frequency = 4.0f;
    float WaveIntensity = 0.0f;
    // Radians; scripts read and write degrees.
    float ConeAngleMax = 0.7853982f;
    float ConeAngleMin = 0.0f;
    float ColapseRate = 0.0f;
    std::array<float, 3> EmiterScale{16.0f, 16.0f, 16.0f};
    std::array<float, 3> Color1{1.0f, 0.0f, 0.0f};
    std::array<float, 3> Color2{1.0f, 0.0f, 0.0f};
    float Opacity_Initial = 1.0f;
    float Opacity_Change1 = 0.0f;
    float Opacity_EndChange1 = 0.0f;
    float Opacity_Change2 = 0.0f;
    float Opacity_BeginChange2 = 0.0f;
    float LightingEffect = 0.0f;
    float Size_Initial = 16.0f;
    float Size_Change1 = 0.0f;
    float Size_EndChange1 = 0.0f;
    float Size_Change2 = 0.0f;
    float Size_BeginChange2 = 0.0f;
    float Speed = 16.0f;
    // Seconds of one emission cycle; also the time the ramp takes.
    float LifeSpan = 4.0f;
    bool IsCubic = false;
    bool RotateRandomly = false;
    float RotationSpeed = 0.0f;
    GStepPair AgeMin{0.0f, 0.0f};
    GStepPair AgeMax{0.0f, 0.0f};
    // The emission cycle's phase.
    GStepPair Time{0.0f, 0.0f};
    float VisualSize = 4.0f;

    // Field by field (a NaN differs from itself).
    bool operator==(const ParticleEmitterSettings&) const = default;
};

namespace ParticleMode {
constexpr int32_t TurningOff = -1;
constexpr int32_t On = 0;
constexpr int32_t TurningOn = 1;
} // namespace ParticleMode

// The emitter and its ramp state as effects and child particles keep them.
struct ParticleRamp {
    int32_t TurnOnOffMode = ParticleMode::TurningOn;
    // Steps left before turning off starts; 0 or less counts nothing.
    int32_t TimeToTurnOff = -1;
};

// The growth of a window per step: a quarter of 1 / |LifeSpan|, or of 1000 for a LifeSpan of 0.
float ParticleRampStep(const ParticleEmitterSettings& settings);
// One step of the countdown, the phase and the ramp; true when turning off has just completed (the
// windows are then (1, 1) and nothing else changed this step).
bool StepParticleRamp(ParticleEmitterSettings& settings, ParticleRamp& ramp);
// TurnOn and TurnOff: restart the window from (0, one step) and set the mode.
void TurnParticleOn(ParticleEmitterSettings& settings, ParticleRamp& ramp);
void TurnParticleOff(ParticleEmitterSettings& settings, ParticleRamp& ramp);
