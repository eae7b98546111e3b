// GChildModeledObject: a mesh made from a unit template and attached to a modeled map object: it
// follows its parent's twin at its own offset, plays its own animation or the parent's, and is saved
// with its parent unit.
#pragma once

#include "objects/g_child_object_list.h"
#include "objects/g_twin_records.h"
#include "objects/taken_resource_uses.h"

#include <array>
#include <limits>
#include <memory>

class GAnimation;
class GMesh;
class GTexture;
class GUnitObjectTemplate;

class GChildModeledObject : public GChildMapObjectBase {
public:
    // The args's template is a unit template; the child takes a use of its resources.
    GChildModeledObject(GModeledObject& parent, const GChildObjectArgs& args);
    // Gives back the template's use and the texture uses of its twins.
    ~GChildModeledObject() override;

    void Update(uint32_t sceneIndex, GAIMap& map, bool fade, const GModeledTwinRecord& parentTwin) override;
    void ReleaseRender(uint32_t sceneIndex, float parentAnimationPosition) override;
    void PushToScript(LuaState& state) override;
    void SaveScript(std::ostream& out, bool gameSave) override;

    const GUnitObjectTemplate& UnitTemplate() const;
    const GModeledTwinRecord* Twin(uint32_t sceneIndex) const { return twins_[sceneIndex & 1].get(); }
    // A quarter second on the child's own clock, wrapped at the animation's length; an animation
    // without length leaves the clock unwrapped. Without an animation the clock stays at 0.
    void AdvanceOwnClock();

    GMesh* CurMesh = nullptr;
    GTexture* CurTexture = nullptr;
    GTexture* CurNormalMap = nullptr;
    GTexture* CurPlayerMask = nullptr;
    GAnimation* CurAnimation = nullptr;
    bool SyncAnimationToParent = false;
    float Transparency = 1.0f;
    float AnimationPosition = 0.0f;
    float AnimationEnd = std::numeric_limits<float>::max();
    std::array<float, 3> Scale{1.0f, 1.0f, 1.0f};

private:
    void RefreshTwin(uint32_t slot, GAIMap& map, bool fade, const GModeledTwinRecord& parentTwin);
    // Hands the record to the scenes of the parent's map.
    void FeedTwin(uint32_t sceneIndex, const GModeledTwinRecord& twin);

    std::array<std::unique_ptr<GModeledTwinRecord>, 2> twins_;
    // The template's resource uses this object took.
    GTakenResourceUses templateUses_;
};
