// The on/off ramp of particle emitters, shared by effects and child particles.
#include "objects/particle_emitter_settings.h"

#include <cmath>

// Moves an emitter's phase and age window forward step by step. Turning on raises AgeMax from 0 to
// 1 and turning off raises AgeMin likewise; the Turn functions only set the start, and
// StepParticleRamp does the rest. With a LifeSpan of 4 a step is 0.0625, so a window takes 16
// steps.
float ParticleRampStep(const ParticleEmitterSettings& settings) {
    // A LifeSpan of 0 would divide by zero: it runs the cycle 1000 times a second instead.
    const float rate = settings.LifeSpan != 0.0f ? 1.0f / std::fabs(settings.LifeSpan) : 1000.0f;
    return rate * 0.25f;
}

bool StepParticleRamp(ParticleEmitterSettings& settings, ParticleRamp& ramp) {
    // A count of 1 drops to 0 and starts turning off in this same call; a count of -1 is left
    // alone.
    if (ramp.TimeToTurnOff > 0 && --ramp.TimeToTurnOff <= 0) {
        settings.AgeMin = {0.0f, 0.0f};
        ramp.TurnOnOffMode = ParticleMode::TurningOff;
    }
    const float step = ParticleRampStep(settings);
    float phase = std::fmod(settings.Time[1], 1.0f);
    // fmod keeps the sign: -0.25 becomes 0.75.
    if (phase < 0.0f) phase += 1.0f;
    // The end may pass 1 and is wrapped on the next call, so the blend never runs backwards.
    settings.Time = {phase, phase + step};
    if (ramp.TurnOnOffMode > 0) {
        if (settings.AgeMax[1] >= 1.0f) {
            settings.AgeMax = {1.0f, 1.0f};
            ramp.TurnOnOffMode = ParticleMode::On;
        } else {
            settings.AgeMax = {settings.AgeMax[1], settings.AgeMax[1] + step};
        }
    } else if (ramp.TurnOnOffMode < 0) {
        if (settings.AgeMin[1] >= 1.0f) {
            settings.AgeMin = {1.0f, 1.0f};
            return true;
        }
        settings.AgeMin = {settings.AgeMin[1], settings.AgeMin[1] + step};
    }
    return false;
}

void TurnParticleOn(ParticleEmitterSettings& settings, ParticleRamp& ramp) {
    settings.AgeMax = {0.0f, 0.25f / std::fabs(settings.LifeSpan)};
    ramp.TurnOnOffMode = ParticleMode::TurningOn;
}

void TurnParticleOff(ParticleEmitterSettings& settings, ParticleRamp& ramp) {
    settings.AgeMin = {0.0f, 0.25f / std::fabs(settings.LifeSpan)};
    ramp.TurnOnOffMode = ParticleMode::TurningOff;
}
