// The movement formulas: straight, turning, ballistic arc and attachment.
#include "render/gfx_map_object_movement.h"

#include "map/rotation_from_to.h"
#include "render/gfx_map_object_base.h"
#include "render/gfx_scene.h"

#include <algorithm>
#include <cmath>

// Works out where a twin is drawn within a step and how far its mesh box reaches. Interpolate
// changes only part of the given matrix for some kinds: a straight move sets the translation, a
// turning move also two axis columns, while an arc or an attachment replaces it all. ExtendBounds
// looks at both ends of the step for straight moves and arcs, and uses the given matrix as it
// stands for an attachment. An attachment finds its parent through the scene and runs the parent's
// movement before applying its own offset.
void GrowByCarriedBox(GFXBox& box, const GFXMatrix34& matrix, const GFXVec3& meshMin,
                      const GFXVec3& meshMax) {
    for (int k = 0; k < 8; ++k)
        box.Grow(TransformPoint(matrix, BoxCorner(meshMin, meshMax, k)));
}

void GFXMapObjectMovement_Strait::Interpolate(float t, const GFXVec3&, GFXMatrix34& matrix, float&) const {
    for (int i = 0; i < 3; ++i)
        matrix[i * 4 + 3] = to[i] * t + from[i] * (1.0f - t);
}

void GFXMapObjectMovement_Strait::ExtendBounds(GFXBox& box, const GFXMatrix34& matrix, const GFXVec3&,
                                               const GFXVec3& meshMin, const GFXVec3& meshMax) const {
    // The rotated corner offsets stay the same along the line, so the boxes at its two ends also
    // enclose the positions between them.
    for (int k = 0; k < 8; ++k) {
        const GFXVec3 r = RotateVector(matrix, BoxCorner(meshMin, meshMax, k));
        box.Grow(GFXVec3{from[0] + r[0], from[1] + r[1], from[2] + r[2]});
        box.Grow(GFXVec3{to[0] + r[0], to[1] + r[1], to[2] + r[2]});
    }
}

void GFXMapObjectMovement_StraitAndTurning::Interpolate(float t, const GFXVec3& scale, GFXMatrix34& matrix,
                                                        float& opacity) const {
    GFXMapObjectMovement_Strait::Interpolate(t, scale, matrix, opacity);
    const GFXVec3 d = RotationFromTo(fromDirection, toDirection, t);
    // The third column is read here and never written, so the caller must pass a matrix in which
    // it is already set.
    const GFXVec3 u = Normalised({matrix[2], matrix[6], matrix[10]});
    const GFXVec3 side = Cross(u, d);
    for (int i = 0; i < 3; ++i) {
        matrix[i * 4 + 0] = d[i] * scale[i];
        matrix[i * 4 + 1] = side[i] * scale[i];
    }
}

GFXMatrix34 GFXMapObjectMovement_Arc::FrameAt(float tau, const GFXVec3& scale) const {
    const GFXVec3 w{velocity[0], velocity[1], velocity[2] - gravity * tau};
    // A shot straight up has no horizontal heading, and at its top no velocity at all: it then faces
    // along x and, at the top, down.
    GFXVec3 f = Normalised(w);
    if (f == GFXVec3{0.0f, 0.0f, 0.0f}) f = {0.0f, 0.0f, -1.0f};
    const float horizontal = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
    // This is the horizontal velocity turned by a quarter turn and scaled to length 1: velocity
    // (3, 4) gives (-0.8, 0.6, 0), which is perpendicular to f.
    const GFXVec3 s = horizontal > 0.0f ? GFXVec3{-velocity[1] / horizontal, velocity[0] / horizontal, 0.0f}
                                        : GFXVec3{0.0f, 1.0f, 0.0f};
    const GFXVec3 c = Normalised(Cross(f, s));
    GFXMatrix34 m{};
    for (int i = 0; i < 3; ++i) {
        m[i * 4 + 0] = f[i] * scale[0];
        m[i * 4 + 1] = s[i] * scale[1];
        m[i * 4 + 2] = c[i] * scale[2];
    }
    m[3] = start[0] + velocity[0] * tau;
    m[7] = start[1] + velocity[1] * tau;
    m[11] = start[2] + velocity[2] * tau - 0.5f * gravity * tau * tau;
    return m;
}

void GFXMapObjectMovement_Arc::Interpolate(float t, const GFXVec3& scale, GFXMatrix34& matrix,
                                           float& opacity) const {
    const float elapsed = static_cast<float>(stepsSinceLaunch) + t;
    float tau;
    if (elapsed >= flightSteps) {
        // A step is 0.25 seconds. After landing the time stands still, so 8 flight steps hold tau
        // at 2 seconds, while opacity falls by 0.05 a step: 0.5 after ten steps and 0 from twenty
        // on.
        tau = flightSteps * 0.25f;
        opacity = std::max(0.0f, 1.0f - (elapsed - flightSteps) * 0.05f);
    } else {
        // In flight the opacity is left untouched, so the caller's value stands.
        tau = elapsed * 0.25f;
    }
    matrix = FrameAt(tau, scale);
}

void GFXMapObjectMovement_Arc::ExtendBounds(GFXBox& box, const GFXMatrix34&, const GFXVec3& scale,
                                            const GFXVec3& meshMin, const GFXVec3& meshMax) const {
    const float steps = static_cast<float>(stepsSinceLaunch);
    // The same limit as in Interpolate keeps the box of a landed shot at its landing frame.
    for (float end : {steps, steps + 1.0f})
        GrowByCarriedBox(box, FrameAt(std::min(end, flightSteps) * 0.25f, scale), meshMin, meshMax);
}

namespace {

// Chains of attachments are followed this deep; a loop of parents ends here instead of recursing on.
constexpr int MaxChildDepth = 16;
// Each thread counts its own depth, so chains followed on two threads at once do not use up each
// other's limit.
thread_local int childDepth = 0;

} // namespace

void GFXMapObjectMovement_Child::Interpolate(float t, const GFXVec3&, GFXMatrix34& matrix,
                                             float& opacity) const {
    const GFXVec3 c = Normalised(Cross(axisB, axisA));
    const GFXMapObjectBase* parent = Parent();
    GFXMatrix34 parentMatrix = GFXIdentity34;
    // The stored matrix has to be loaded before the parent's movement runs, because a straight
    // move fills in only the translation and a turning move reads the third column. Without a
    // stored matrix the identity is the base.
    if (const GFXMatrix34* stored = parent ? parent->StoredMatrix() : nullptr) parentMatrix = *stored;
    if (parent && parent->movement && childDepth < MaxChildDepth) {
        ++childDepth;
        // The parent's opacity is written to a scratch value, so a fading parent does not fade its
        // attachment.
        float scratchOpacity = 1.0f;
        parent->movement->Interpolate(t, parent->Scale(), parentMatrix, scratchOpacity);
        --childDepth;
    }
    const GFXMatrix34 local{axisA[0], c[0],      axisB[0], offset[0], axisA[1], c[1],
                            axisB[1], offset[1], axisA[2], c[2],      axisB[2], offset[2]};
    matrix = Multiply(parentMatrix, local);
    opacity = 1.0f;
}

const GFXMapObjectBase* GFXMapObjectMovement_Child::Parent() const {
    return scene ? scene->FindParentTwin(parentId) : nullptr;
}

void GFXMapObjectMovement_Child::ExtendBounds(GFXBox& box, const GFXMatrix34& matrix, const GFXVec3&,
                                              const GFXVec3& meshMin, const GFXVec3& meshMax) const {
    GrowByCarriedBox(box, matrix, meshMin, meshMax);
}
