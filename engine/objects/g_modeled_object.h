// GModeledObject: the base of every map object drawn with a mesh: the resources drawn now, the
// animation state, the transparency and the attached children (drawn at the base's per-axis scale).
#pragma once

#include "objects/g_child_object_list.h"
#include "objects/g_map_object_base.h"

#include <array>
#include <limits>

class GMesh;
class GTexture;
class GAnimation;

class GModeledObject : public GMapObjectBase {
public:
    GModeledObject(GObjectKind kind, GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                   const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up);
    // Deletes the children first to last (the list does), then the base part.
    ~GModeledObject() override = default;

    const float* GetMatrix() override;
    void OnRemoved() override { GMapObjectBase::OnRemoved(); }
    void DebugDump(std::ostream& out) override;

    // The scaled world matrix, three rows of four.
    void GetWorldMatrix(float (&rows)[3][4]) const;
    // One step of a quarter second, wrapped at AnimationLoop times the length when that is not 0.
    void AdvanceAnimation() { AdvanceAnimationWrappingAt(AnimationLoop); }
    // The same step wrapped at loopCount times the length; units count a loop of 0 or less as 1.
    void AdvanceAnimationWrappingAt(int32_t loopCount);
    // The animation's length in seconds (0 without one); a seam so kinds and tests need no file.
    virtual float AnimationLength() const;

    GTexture* CurTexture = nullptr;
    GTexture* CurNormalMap = nullptr;
    GTexture* CurOverlay = nullptr;
    // The mesh test of every unit's step (is it drawn at all) reads the line of the animation and
    // the children.
    GMesh* CurMesh = nullptr;
    GAnimation* CurAnimation = nullptr;
    float AnimationPosition = 0.0f;
    int32_t AnimationLoop = 1;
    float AnimationSpeed = 1.0f;
    float AnimationEnd = std::numeric_limits<float>::max();
    GAnimation* PrevAnimation = nullptr;
    float PrevAnimationPosition = 0.0f;
    float Transparency = 1.0f;
    GChildObjectList ChildList;
};
