// The emitter settings scripts set one by one, as one table: a row names the setting once (its field,
// its script member and its saved line's key) and says how it is read, so the script members, the
// saved lines, the editor's property record and the render twin's copy walk the same rows in the
// same order.
#pragma once

#include "objects/particle_emitter_settings.h"
#include "raster/raster_particle_batch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct ParticleEmitterField {
    enum Kind : uint8_t {
        Number, // a float
        Angle,  // a float stored in radians, which scripts read and write in degrees
        Vector, // three floats
        Flag,   // a bool, a byte in the render twin
    };
    const char* name;
    Kind kind;
    float ParticleEmitterSettings::*number = nullptr;
    std::array<float, 3> ParticleEmitterSettings::*vector = nullptr;
    bool ParticleEmitterSettings::*flag = nullptr;
    // The same setting in the render twin's record.
    float ParticleBatchParams::*batchNumber = nullptr;
    float (ParticleBatchParams::*batchVector)[3] = nullptr;
    uint8_t ParticleBatchParams::*batchFlag = nullptr;
};

// Gravity to IsCubic, in the order scripts list the members and saved lines are written.
std::span<const ParticleEmitterField> ParticleEmitterFields();
// The table's length, for tables above this folder that pair each row with a slot of their own.
inline constexpr size_t ParticleEmitterFieldCount = 25;
