// GChildParticleObject: a particle emitter attached to a modeled map object (a torch in a hand, a
// trail behind a missile). It carries the emitter settings and on/off ramp of a particle effect and
// steps them with its parent; a finished turn-off leaves it in place, fully off, until it is destroyed.
#pragma once

#include "objects/g_child_object_list.h"
#include "objects/g_twin_records.h"
#include "objects/particle_emitter_settings.h"

#include <array>
#include <memory>

class GParticleObjectTemplate;

class GChildParticleObject : public GChildMapObjectBase {
public:
    // The template's settings copied whole with a use of their texture; turning on.
    GChildParticleObject(GModeledObject& parent, GParticleObjectTemplate& objectTemplate,
                         const GChildObjectArgs& args);
    // Releases the texture uses of the child and its twins; the twins go with it.
    ~GChildParticleObject() override;

    // A ramp step, then the twin of that scene copy placed in the parent twin's frame.
    void Update(uint32_t sceneIndex, GAIMap& map, bool fade, const GModeledTwinRecord& parentTwin) override;
    // A ramp step, then the twin of that scene copy hidden.
    void ReleaseRender(uint32_t sceneIndex, float parentAnimationPosition) override;
    void PushToScript(LuaState& state) override;
    // One creation line; the settings, mode and countdown are not saved (a restored child starts from
    // its template's settings, turning on).
    void SaveScript(std::ostream& out, bool gameSave) override;

    const GParticleTwinRecord* Twin(uint32_t sceneIndex) const { return twins_[sceneIndex & 1].get(); }

    ParticleEmitterSettings Settings;
    ParticleRamp Ramp;

private:
    std::array<std::unique_ptr<GParticleTwinRecord>, 2> twins_;
};

// The ChildParticleEffect class's tag; 0 while it is not registered.
extern uint32_t ChildParticleEffectTag;
// Registers ChildParticleEffect: the child's name, the emitter members of particle effects, the ramp
// and TurnOn/TurnOff.
void LuaSetUp_ChildParticle(LuaState& state);
