// GFXModeledObject and its three variants: the twins of everything drawn with a mesh, by whether the
// mesh is animated and whether the object carries a player-colour mask.
#pragma once

#include "raster/gfx_resource_ref.h"
#include "render/gfx_light_set.h"
#include "render/gfx_map_object_base.h"

#include <array>
#include <cstdint>

class GFXCullVolume;
struct GCamera;
struct GFXFogSectionView;
struct GFXORMTwinRecord;
struct GFXShadowHeldBox;
struct GFXShadowProjector;
struct GSelectionFrustum;
struct MeshBounds;

// The terrain point under the pick ray and the walk level it was found on (0 ground, 1 walk mesh).
struct GFXTerrainHit {
    float x = 0.0f, y = 0.0f;
    int32_t walkLevel = 0;
};

// The pose a frame draws: the position at the last step plus the fraction of the quarter-second step
// since, never past the end (a stopped animation stays on its last pose).
inline float GFXFrameAnimationTime(float position, float end, float stepFraction) {
    const float time = position + stepFraction * 0.25f;
    return time > end ? end : time;
}

class GFXModeledObject : public GFXMapObjectBase {
public:
    GFXModeledObject(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate, float viewDistance);

    virtual bool IsAnimated() const { return false; }
    virtual bool HasMask() const { return false; }
    // A mesh of the wrong kind for the twin (or none) is replaced by the built-in default of its kind.
    virtual void SetMesh(GMesh* newMesh);
    virtual void SetAnimation(GAnimation*, float) {}
    virtual void SetMaskTexture(GTexture*) {}
    virtual void SetAnimationEnd(float) {}
    // The mesh's bounds, under the twin's animation for the animated kinds; null without a mesh.
    virtual const MeshBounds* Bounds() const;
    // The mesh's radius times the largest scale component.
    float GetBoundingRadius() const;

    // Nearest mesh hit along the pick ray, tried only when the ray passes the bounding sphere.
    bool HitTest(const GFXPickRay& ray, float& inOutDepth) const override;
    // The pick of units: a dome of footprintRadius for templates that ask for half-egg picking; else
    // the ground footprint under the cursor (unless the twin is a modeled attachment) or the mesh.
    bool HitTestDetailed(const GFXPickRay& ray, const GFXTerrainHit& terrainHit, float footprintRadius,
                         float& inOutDepth) const;
    // The object reference text: "mapIndex,sectionX,sectionY,playerIndex,objectId" in double quotes.
    void Describe(std::ostream& out) const override;
    const GFXMatrix34* StoredMatrix() const override { return &matrix; }
    GFXVec3 Scale() const override { return scale; }

    // The main view: distance, sphere and the hull of the bounds shape against the camera (the frustum
    // tests skipped on request), and whether the shape reaches above and below its tile's water.
    bool IsVisible(const MeshBounds& bounds, const GCamera& camera, bool skipFrustum,
                   const GFXScene& waterGrid, bool& outAboveWater, bool& outBelowWater) const;
    // The same tests against the shadow projector: held is a box the projector holds wholly (reach -1
    // for none), and the shapes centred in it pass without their tests.
    bool IsVisibleInShadow(const MeshBounds& bounds, const GFXVec3& eye,
                           const GFXShadowProjector& shadowProjector, const GFXShadowHeldBox& held) const;
    // Twins marked to stay out of reflections never pass.
    bool IsVisibleInReflection(const MeshBounds& bounds, const GFXVec3& eye,
                               const GFXCullVolume& reflectionVolume) const;
    // Selectable twins (of the filter's template, when one is given) whose bottom or top centre lies
    // inside the rectangle's volume.
    bool IsInSelectionFrustum(const GSelectionFrustum& frustum,
                              const GMapObjectBaseTemplate* templateFilter) const;

    GMesh* Mesh() const { return mesh_.Get(); }

    GFXResourceRef<GTexture> texture;
    GFXResourceRef<GTexture> normalMap;
    GFXResourceRef<GTexture> overlay;
    float opacity = 1.0f;
    float fadeSlope = 0.0f;
    GFXMatrix34 matrix = GFXIdentity34;
    const GFXFogSectionView* fogSection = nullptr;
    GFXVec3 scale{1.0f, 1.0f, 1.0f};
    uint32_t playerIndex = 0;
    float waterHeight = 0.0f;
    float waterDepth = 1.0f;
    uint32_t waterColour = 0;
    float groundRadius = 0.0f;
    GFXLightSet lightSet;
    // Scratch of the frame's filing, not state of the twin: written through const twins by the sets and
    // the record store alone, and read back only while their filing number matches (each filing has a
    // new one, so marks of earlier frames are dead). They sit on the twin because the filing has its
    // lines in cache already; a side table keyed by twin costs a probe that misses (measured at 8 % of
    // the frame for the set marks). Only the scene's thread files its twins.
    // The filing of the fog-of-war and of the shadow set that took the twin last (GFXORMSetMark).
    mutable std::array<uint64_t, 2> setMarks{};
    // The frame's record of the twin, valid while recordFiling is the records' filing.
    mutable uint64_t recordFiling = 0;
    mutable const GFXORMTwinRecord* record = nullptr;

protected:
    GFXModeledObject(GFXTwinKind kind, GMesh* initialMesh, uint32_t objectId,
                     const GMapObjectBaseTemplate* objectTemplate, float viewDistance);
    void GrowBounds(GFXTwinList& list) const override;
    // The mesh ray test of HitTest, on the pose of the twin's animation for the animated kinds.
    virtual void IntersectMesh(const GFXPickRay& ray, float& inOutDepth, bool& hit) const;
    // Whether the ray's line passes within the bounding sphere (false without a mesh).
    bool RayNearBoundingSphere(const GFXPickRay& ray) const;
    // A circle or the template's collision rectangle on the ground, never smaller than 8 units, on
    // the twin's walk level; only twins of unit templates have one.
    bool FootprintHit(const GFXTerrainHit& terrainHit, float footprintRadius, const GFXPickRay& ray,
                      float& inOutDepth) const;

    GFXResourceRef<GMesh> mesh_;
};

// The player-colour mask of the masked kinds; none is shown as the built-in white texture.
struct GFXModeledObject_MaskSub {
    void StoreMask(GTexture* texture);
    GFXResourceRef<GTexture> mask;
};

class GFXModeledObject_Mask : public GFXModeledObject, public GFXModeledObject_MaskSub {
public:
    GFXModeledObject_Mask(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                          float viewDistance);
    bool HasMask() const override { return true; }
    void SetMaskTexture(GTexture* texture) override { StoreMask(texture); }
};

class GFXModeledObject_Ani : public GFXModeledObject {
public:
    GFXModeledObject_Ani(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate, float viewDistance);

    bool IsAnimated() const override { return true; }
    void SetMesh(GMesh* newMesh) override;
    // None falls back to the built-in default animation; the position is stored either way.
    void SetAnimation(GAnimation* newAnimation, float position) override;
    void SetAnimationEnd(float end) override { animationEnd = end; }
    const MeshBounds* Bounds() const override;

    GAnimation* Animation() const { return animation_.Get(); }
    float FrameAnimationTime(float stepFraction) const {
        return GFXFrameAnimationTime(animationPosition, animationEnd, stepFraction);
    }

    float animationPosition = 0.0f;
    float animationEnd = 1000000.0f;

protected:
    GFXModeledObject_Ani(GFXTwinKind kind, uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                         float viewDistance);
    void IntersectMesh(const GFXPickRay& ray, float& inOutDepth, bool& hit) const override;

    GFXResourceRef<GAnimation> animation_;
};

class GFXModeledObject_Ani_Mask : public GFXModeledObject_Ani, public GFXModeledObject_MaskSub {
public:
    GFXModeledObject_Ani_Mask(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                              float viewDistance);
    bool HasMask() const override { return true; }
    void SetMaskTexture(GTexture* texture) override { StoreMask(texture); }
};
