// The movement setters of every twin.
#include "render/gfx_map_object_base.h"
#include "render/gfx_map_object_movement.h"

// Returns the twin's movement as the requested type, for the setters below to fill in. The current
// one is reused, saving an allocation, only if this twin is its sole holder and its kind matches,
// which is also what makes the cast valid. A reused movement still holds its old values, so a
// setter must write each field it relies on.
template <class Movement> Movement& GFXMapObjectBase::NeedMovement() {
    // Reusing one another holder shares would move that holder's twin too.
    if (movement && movement.use_count() == 1 && movement->Kind() == Movement::OwnKind)
        return static_cast<Movement&>(*movement);
    auto made = std::make_shared<Movement>();
    Movement& result = *made;
    // Assigning drops this twin's share of the old movement; other holders keep theirs unchanged.
    // The reference taken before the move stays valid, because the object itself does not move.
    movement = std::move(made);
    return result;
}

void GFXMapObjectBase::SetMovementStrait(const GFXVec3& from, const GFXVec3& to) {
    // Equal end points mean standing still, which is stored as no movement at all.
    if (from == to) {
        movement.reset();
        return;
    }
    auto& strait = NeedMovement<GFXMapObjectMovement_Strait>();
    strait.from = from;
    strait.to = to;
}

void GFXMapObjectBase::SetMovementStraitAndTurning(const GFXVec3& from, const GFXVec3& to,
                                                   const GFXVec3& fromDirection, const GFXVec3& toDirection) {
    // Without a turn this falls back to the straight setter, which in turn drops the movement if
    // the end points match. A twin turning on the spot, with equal end points but different
    // directions, keeps a turning movement.
    if (fromDirection == toDirection) {
        SetMovementStrait(from, to);
        return;
    }
    auto& turning = NeedMovement<GFXMapObjectMovement_StraitAndTurning>();
    turning.from = from;
    turning.to = to;
    turning.fromDirection = fromDirection;
    turning.toDirection = toDirection;
}

void GFXMapObjectBase::SetMovementArc(const GFXVec3& velocity, const GFXVec3& start, float gravity,
                                      int32_t stepsSinceLaunch, float flightSteps) {
    auto& arc = NeedMovement<GFXMapObjectMovement_Arc>();
    arc.velocity = velocity;
    arc.start = start;
    arc.gravity = gravity;
    arc.stepsSinceLaunch = stepsSinceLaunch;
    arc.flightSteps = flightSteps;
}

void GFXMapObjectBase::SetMovementChild(uint32_t parentId, const GFXVec3& offset, const GFXVec3& axisA,
                                        const GFXVec3& axisB) {
    auto& child = NeedMovement<GFXMapObjectMovement_Child>();
    // The parent is stored as an ID together with this twin's scene, not as a pointer to the
    // parent's twin.
    child.scene = scene_;
    child.parentId = parentId;
    child.offset = offset;
    child.axisA = axisA;
    child.axisB = axisB;
}
