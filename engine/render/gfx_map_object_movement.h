// GFXMapObjectMovement and its kinds: where a twin is between the last step and the next, and how far
// its bounds reach over the whole step.
#pragma once

#include "render/gfx_matrix.h"

#include <cstdint>

class GFXMapObjectBase;
class GFXScene;

enum class GFXMovementKind : uint8_t { Strait, StraitAndTurning, Arc, Child };

class GFXMapObjectMovement {
public:
    virtual ~GFXMapObjectMovement() = default;
    // Writes the drawn matrix for step fraction t (0 the last step, 1 the next); may write opacity.
    virtual void Interpolate(float t, const GFXVec3& scale, GFXMatrix34& matrix, float& opacity) const = 0;
    // Grows box by the mesh box carried along the whole step's motion.
    virtual void ExtendBounds(GFXBox& box, const GFXMatrix34& matrix, const GFXVec3& scale,
                              const GFXVec3& meshMin, const GFXVec3& meshMax) const = 0;

    GFXMovementKind Kind() const { return kind_; }

protected:
    explicit GFXMapObjectMovement(GFXMovementKind kind) : kind_(kind) {}

private:
    GFXMovementKind kind_;
};

// A straight move from one position to another.
class GFXMapObjectMovement_Strait : public GFXMapObjectMovement {
public:
    static constexpr GFXMovementKind OwnKind = GFXMovementKind::Strait;
    GFXMapObjectMovement_Strait() : GFXMapObjectMovement(GFXMovementKind::Strait) {}
    void Interpolate(float t, const GFXVec3& scale, GFXMatrix34& matrix, float& opacity) const override;
    void ExtendBounds(GFXBox& box, const GFXMatrix34& matrix, const GFXVec3& scale, const GFXVec3& meshMin,
                      const GFXVec3& meshMax) const override;

    GFXVec3 from{}, to{};

protected:
    explicit GFXMapObjectMovement_Strait(GFXMovementKind kind) : GFXMapObjectMovement(kind) {}
};

// A straight move while the heading turns from one direction to another.
class GFXMapObjectMovement_StraitAndTurning : public GFXMapObjectMovement_Strait {
public:
    static constexpr GFXMovementKind OwnKind = GFXMovementKind::StraitAndTurning;
    GFXMapObjectMovement_StraitAndTurning()
        : GFXMapObjectMovement_Strait(GFXMovementKind::StraitAndTurning) {}
    void Interpolate(float t, const GFXVec3& scale, GFXMatrix34& matrix, float& opacity) const override;

    GFXVec3 fromDirection{}, toDirection{};
};

// A projectile's ballistic flight, fading out once landed.
class GFXMapObjectMovement_Arc : public GFXMapObjectMovement {
public:
    static constexpr GFXMovementKind OwnKind = GFXMovementKind::Arc;
    GFXMapObjectMovement_Arc() : GFXMapObjectMovement(GFXMovementKind::Arc) {}
    void Interpolate(float t, const GFXVec3& scale, GFXMatrix34& matrix, float& opacity) const override;
    void ExtendBounds(GFXBox& box, const GFXMatrix34& matrix, const GFXVec3& scale, const GFXVec3& meshMin,
                      const GFXVec3& meshMax) const override;
    // The flight's frame after tau seconds, columns scaled.
    GFXMatrix34 FrameAt(float tau, const GFXVec3& scale) const;

    GFXVec3 velocity{};
    GFXVec3 start{};
    float gravity = 0.0f;
    int32_t stepsSinceLaunch = 0;
    float flightSteps = 0.0f;
};

// An attachment that follows its parent twin of the same scene, found by the parent object's id at
// each frame: a parent twin deleted meanwhile is simply not followed.
class GFXMapObjectMovement_Child : public GFXMapObjectMovement {
public:
    static constexpr GFXMovementKind OwnKind = GFXMovementKind::Child;
    GFXMapObjectMovement_Child() : GFXMapObjectMovement(GFXMovementKind::Child) {}
    void Interpolate(float t, const GFXVec3& scale, GFXMatrix34& matrix, float& opacity) const override;
    void ExtendBounds(GFXBox& box, const GFXMatrix34& matrix, const GFXVec3& scale, const GFXVec3& meshMin,
                      const GFXVec3& meshMax) const override;

    // The parent twin now, or null when the scene holds none for the id.
    const GFXMapObjectBase* Parent() const;

    GFXVec3 offset{}, axisA{}, axisB{};
    const GFXScene* scene = nullptr;
    uint32_t parentId = 0;
};

// The mesh box's 8 corners carried by the matrix, grown into box.
void GrowByCarriedBox(GFXBox& box, const GFXMatrix34& matrix, const GFXVec3& meshMin, const GFXVec3& meshMax);
