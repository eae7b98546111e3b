// GParticleObject and GParticleObjectTemplate: a particle emitter standing at a point of a map. The
// object keeps the emitter settings and their on/off ramp; each step it hands them to its render
// twin of the scene copy being written, and to an editor sphere icon while hidden units are drawn.
#pragma once

#include "objects/g_map_object_base.h"
#include "objects/g_twin_records.h"
#include "objects/particle_emitter_settings.h"

#include <array>
#include <iosfwd>
#include <memory>

class GParticleObjectTemplate : public GMapObjectBaseTemplate {
public:
    explicit GParticleObjectTemplate(const std::string& name);
    // Releases the texture's use; Point3D values naming the vectors stop resolving.
    ~GParticleObjectTemplate() override;
    GTemplateTypeBits GetTypeBits() const override { return 0x2; }
    void PushToScript(LuaState& state) override;
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;
    // Particle templates make child emitters.
    GChildMapObjectBase* CreateChild(GModeledObject& parent, const GChildObjectArgs& args) override;

    ParticleEmitterSettings Settings;
    // Steps; -1 never turns off by itself.
    int32_t TimeToTurnOff = -1;
    bool HideInFogofWar = true;
};

class GParticleObject : public GMapObjectBase {
public:
    GParticleObject(GAIMap& map, GParticleObjectTemplate& objectTemplate, uint32_t id,
                    const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up);
    // Releases the texture uses of the object and its twins; the twins are retired with it.
    ~GParticleObject() override;

    void LinkToCell(GMapCell& cell) override;
    void UnlinkFromCell(GMapCell& cell) override;
    void MarkCellChanged(GMapCell& cell) override;
    // The effect's spread: a square of half side 16.
    void AddToCellBounds(std::array<float, 4>& box) const override;
    // True once turning off has completed: the step loop then removes the effect.
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    void PushToScript(LuaState& state) override;
    void SetRenderPosition(float x, float y, float z) override;
    void DebugDump(std::ostream& out) override;
    void SaveKindScript(std::ostream& out, bool gameSave) override;

    GParticleObjectTemplate& ParticleTemplate() const {
        return static_cast<GParticleObjectTemplate&>(*Template);
    }
    // Points the settings at another texture (null for none), moving the object's one use.
    void SetTexture(GTexture* texture);
    const GParticleTwinRecord* ParticleTwin(uint32_t sceneIndex) const {
        return particles_[sceneIndex & 1].get();
    }
    const GSphereIconRecord* IconTwin(uint32_t sceneIndex) const { return icons_[sceneIndex & 1].get(); }

    ParticleEmitterSettings Settings;
    ParticleRamp Ramp;

private:
    void RefreshParticleTwin(uint32_t slot);
    void RefreshIcon(uint32_t slot);

    std::array<std::unique_ptr<GParticleTwinRecord>, 2> particles_;
    std::array<std::unique_ptr<GSphereIconRecord>, 2> icons_;
};

// Counts a use of the new texture before the old one's is released (either may be null), so a
// texture handed to itself never drops to no users.
void MoveTextureUse(GTexture*& field, GTexture* texture);
// The world matrix of an emitter: forward, side (up x forward, normalised) and up as columns, the
// position in the fourth.
void WriteEmitterMatrix(float (&rows)[3][4], const GVector3& forward, const GVector3& up,
                        const std::array<float, 3>& position);
// The Point3D words naming the three vectors of the record stop resolving.
void RevokeEmitterVectors(ParticleEmitterSettings& settings);
// Gives settings copied from the template a texture use of their own, and the ramp the template's
// turn-off countdown.
void AdoptTemplateEmitter(const GParticleObjectTemplate& source, ParticleEmitterSettings& settings,
                          ParticleRamp& ramp);
// Releases the texture uses of an emitter and of its twins; Point3D values naming the emitter's
// vectors stop resolving.
void ReleaseEmitter(ParticleEmitterSettings& settings,
                    std::array<std::unique_ptr<GParticleTwinRecord>, 2>& twins);
