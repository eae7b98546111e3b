// GDeadObject: the corpse a unit leaves: it plays the death animation to its end, may hold the death
// pose, then fades out over a minute and asks to be removed.
#pragma once

#include "objects/g_modeled_object.h"
#include "objects/g_twin_records.h"
#include "objects/taken_resource_uses.h"

#include <array>
#include <iosfwd>
#include <memory>

class GUnitObjectTemplate;

class GDeadObject : public GModeledObject {
public:
    enum : int32_t { Dying = 0, HoldingPose = 1, Decaying = 2 };
    // At most this many state changes per step before the guard logs and stops.
    static constexpr int MaxPasses = 20;

    GDeadObject(GAIMap& map, GUnitObjectTemplate& objectTemplate, uint32_t id, const GMapLocation& location,
                float hover, const GVector3& forward, const GVector3& up, int32_t playerColourIndex);
    // Gives back its use of the template's resources and the texture uses its twins hold; script
    // views of its scale stop resolving.
    ~GDeadObject() override;

    void LinkToCell(GMapCell& cell) override;
    void UnlinkFromCell(GMapCell& cell) override;
    void MarkCellChanged(GMapCell& cell) override;
    // True when the corpse has faded out and is to be removed.
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    void PushToScript(LuaState& state) override;
    void SetRenderPosition(float x, float y, float z) override;
    void SaveKindScript(std::ostream& out, bool gameSave) override;

    const GUnitObjectTemplate& UnitTemplate() const;
    const GModeledTwinRecord* Twin(uint32_t sceneIndex) const { return twins_[sceneIndex & 1].get(); }

    GTexture* CurPlayerMask = nullptr;
    int32_t PlayerColourIndex;
    int32_t Mode = Dying;
    int32_t DeathPoseWaitCount = 0;
    float InitialTransparency = 1.0f;

private:
    // One pass of the state machine; false when the machine ends for this step.
    bool Pass(bool& remove);
    void StartDecaying();
    void CallHandler(const char* eventName, bool endDying);
    void RefreshTwin(uint32_t slot, bool topFade);
    // Whether the twin fades the template's top: not in a cinematic, only with the engine switch on.
    bool TopFades() const;

    std::array<std::unique_ptr<GModeledTwinRecord>, 2> twins_;
    // The template's resource uses this object took.
    GTakenResourceUses templateUses_;
};
