// Modeled objects: the scaled world matrix, the animation advance and the dump lines.
#include "objects/g_modeled_object.h"

#include "raster/g_animation.h"

#include <cmath>
#include <cstring>
#include <ostream>

GModeledObject::GModeledObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                               const GMapLocation& location, float hover, const GVector3& forward,
                               const GVector3& up)
    : GMapObjectBase(map, objectTemplate, id, location.x, location.y, location.walkLevel, hover, forward,
                     up) {}

void GModeledObject::GetWorldMatrix(float (&rows)[3][4]) const {
    const GVector3& f = Forward;
    const GVector3& u = Upward;
    GVector3 s{u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    const float length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (float& c : s)
        c /= length;
    const float position[3] = {x, y, Elevation + Hover};
    for (int row = 0; row < 3; ++row) {
        rows[row][0] = f[row] * Scale[0];
        rows[row][1] = s[row] * Scale[1];
        rows[row][2] = u[row] * Scale[2];
        rows[row][3] = position[row];
    }
}

const float* GModeledObject::GetMatrix() {
    float rows[3][4];
    GetWorldMatrix(rows);
    std::memcpy(matrix_.data(), rows, sizeof rows);
    return matrix_.data();
}

float GModeledObject::AnimationLength() const {
    return CurAnimation ? CurAnimation->length : 0.0f;
}

void GModeledObject::AdvanceAnimation() {
    if (!CurAnimation) return;
    AnimationPosition += 0.25f;
    if (AnimationPosition > AnimationEnd) {
        AnimationPosition = AnimationEnd;
        return;
    }
    // A loop count or length of 0 would divide by zero: the position then runs on unwrapped.
    const float period = static_cast<float>(AnimationLoop) * AnimationLength();
    if (period > 0.0f) AnimationPosition = std::fmod(AnimationPosition, period);
}

void GModeledObject::DebugDump(std::ostream& out) {
    GMapObjectBase::DebugDump(out);
    uint32_t bits;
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
