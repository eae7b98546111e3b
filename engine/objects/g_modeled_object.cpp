// Modeled objects: the scaled world matrix, the animation advance and the dump lines.
#include "objects/g_modeled_object.h"

#include "raster/g_animation.h"

#include <cmath>
#include <cstring>
#include <ostream>

GModeledObject::GModeledObject(GObjectKind kind, GAIMap& map, GMapObjectBaseTemplate& objectTemplate,
                               uint32_t id, const GMapLocation& location, float hover,
                               const GVector3& forward, const GVector3& up)
    : GMapObjectBase(kind, map, objectTemplate, id, location.x, location.y, location.walkLevel, hover,
                     forward, up) {}

void GModeledObject::GetWorldMatrix(float (&rows)[3][4]) const {
    WriteWorldMatrix(rows, {Scale[0], Scale[1], Scale[2]});
}

// The result points to a buffer inside the object that the next call overwrites, so copy it to
// keep it. It holds twelve floats, row after row.
const float* GModeledObject::GetMatrix() {
    float rows[3][4];
    GetWorldMatrix(rows);
    std::memcpy(matrix_.data(), rows, sizeof rows);
    return matrix_.data();
}

float GModeledObject::AnimationLength() const {
    return CurAnimation ? CurAnimation->length : 0.0f;
}

void GModeledObject::AdvanceAnimationWrappingAt(int32_t loopCount) {
    if (!CurAnimation) return;
    AnimationPosition += 0.25f;
    // Past the end the position is held there and the wrap is skipped, so a later step lands on
    // the end again. With the end at 2, position 1.9 steps to 2.15 and is set back to 2. The
    // default end is the largest float, which leaves the wrap in charge.
    if (AnimationPosition > AnimationEnd) {
        AnimationPosition = AnimationEnd;
        return;
    }
    // A loop count of 0 or an animation without length gives no period to wrap at: the position
    // stays unwrapped instead of becoming NaN.
    const float period = static_cast<float>(loopCount) * AnimationLength();
    // With two loops of a 1.5 second animation the period is 3, so 2.75 steps to 3 and wraps to 0.
    // The sign of the loop count does not matter, since fmod takes the sign of the position.
    if (period != 0.0f && std::isfinite(period)) AnimationPosition = std::fmod(AnimationPosition, period);
}

void GModeledObject::DebugDump(std::ostream& out) {
    GMapObjectBase::DebugDump(out);
    uint32_t bits;
    // The bit pattern shows differences that the rounded decimal hides.
    std::memcpy(&bits, &AnimationPosition, sizeof bits);
    out << "\tAnimationPosition=" << AnimationPosition << " " << bits << "\r\n";
    out << "\tAnimationLoop=" << AnimationLoop << "\r\n";
    out << "\tAnimationSpeed=" << AnimationSpeed << "\r\n";
    out << "\tAnimationEnd=" << AnimationEnd << "\r\n";
    out << "\tPrevAnimationPosition=" << PrevAnimationPosition << "\r\n";
    out << "\tScale={" << Scale[0] << "," << Scale[1] << "," << Scale[2] << "}\r\n";
    out << "\tTransparency=" << Transparency << "\r\n";
    out << "\tChildList.Count()=" << ChildList.Count() << "\r\n";
}
