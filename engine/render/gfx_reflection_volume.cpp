// The reflection view volume and its visibility tests.
#include "render/gfx_reflection_volume.h"

#include <cmath>

namespace {

// Builds the space visible in a water reflection and tests bounds against it. The constructor or
// Restart sets the camera, AddWaterPiece adds one four-plane pyramid per water rectangle, and
// Finish turns the summed heights into a mean, mirrors the eye and makes the near plane. Pieces
// must therefore be added before Finish, and the tests asked after it. A shape passes when it
// rises above the mean water, is not behind the near plane and passes all four planes of at least
// one piece; a shape outside a piece but not wholly behind any single plane still passes.
float Dot(const GFXVec3& a, const GFXVec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

GFXVec3 Cross(const GFXVec3& a, const GFXVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A vector of zero length stays zero: a degenerate water piece gives planes that reject nothing.
GFXVec3 Normalised(const GFXVec3& v) {
    const float length = std::sqrt(Dot(v, v));
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The signed distance from the plane when its normal has unit length, positive on the kept side.
float Value(const GFXReflectionVolume::Plane& plane, const GFXVec3& p) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// A sphere is rejected once it lies wholly behind: with radius 10, a centre 4 behind passes (-4 >
// -10) and one 12 behind does not.
bool SpherePasses(const GFXReflectionVolume::Plane& plane, const GFXVec3& centre, float radius) {
    return Value(plane, centre) > -radius;
}

} // namespace

GFXReflectionVolume::GFXReflectionVolume(const GFXVec3& eye, const GFXVec3& forward, float nearDistance)
    : direction_{forward[0], forward[1], -forward[2]}, nearDistance_(nearDistance), eye_(eye) {}

void GFXReflectionVolume::Restart(const GFXVec3& eye, const GFXVec3& forward, float nearDistance) {
    // AddWaterPiece sums into this field, so a height left from the last frame would spoil the
    // mean.
    waterHeight_ = 0.0f;
    direction_ = {forward[0], forward[1], -forward[2]};
    nearDistance_ = nearDistance;
    pieces_.clear();
    nearPlane_ = {};
    // Finish left the mirrored eye here; the next pieces need the real one again.
    eye_ = eye;
    finished_ = false;
}

void GFXReflectionVolume::AddWaterPiece(float x0, float y0, float x1, float y1, float h) {
    // A running sum until Finish divides it by the number of pieces.
    waterHeight_ += h;
    // Each piece mirrors about its own height: an eye at z 30 over water at 10 goes to -10. This
    // needs eye_ still unmirrored, hence before Finish.
    const GFXVec3 mirrored{eye_[0], eye_[1], 2.0f * h - eye_[2]};
    const GFXVec3 corners[4] = {{x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h}};
    GFXVec3 rays[4];
    GFXVec3 inward{0.0f, 0.0f, 0.0f};
    // Unit rays give each corner the same say in the mean direction, however far away it is.
    for (int i = 0; i < 4; ++i) {
        rays[i] = Normalised(
            {corners[i][0] - mirrored[0], corners[i][1] - mirrored[1], corners[i][2] - mirrored[2]});
        for (int k = 0; k < 3; ++k)
            inward[k] += rays[i][k];
    }
    // A point inside the pyramid, beyond the water along the mean ray, orients every plane.
    const GFXVec3 inside{mirrored[0] + inward[0], mirrored[1] + inward[1], mirrored[2] + inward[2]};
    Piece piece;
    for (int i = 0; i < 4; ++i) {
        // Two neighbouring corner rays span one side of the pyramid; the modulo joins corner 3
        // back to corner 0.
        GFXVec3 normal = Normalised(Cross(rays[i], rays[(i + 1) % 4]));
        // The cross product's sign depends on the side from which the rectangle is seen, so the
        // normal is flipped where needed to leave the inside point on the positive side.
        if (Dot(normal, inside) - Dot(normal, mirrored) < 0.0f) normal = {-normal[0], -normal[1], -normal[2]};
        // The offset puts the mirrored eye, the pyramid's tip, exactly on the plane.
        piece[i] = {normal[0], normal[1], normal[2], -Dot(normal, mirrored)};
    }
    pieces_.push_back(piece);
}

void GFXReflectionVolume::Finish() {
    // Avoids a division by zero, and finished_ stays false.
    if (pieces_.empty()) return;
    waterHeight_ /= static_cast<float>(pieces_.size());
    // Must follow the mean: pieces at 10 and 14 give 12, and an eye at 30 goes to -6.
    eye_[2] = 2.0f * waterHeight_ - eye_[2];
    const GFXVec3 nearPoint{eye_[0] + direction_[0] * nearDistance_, eye_[1] + direction_[1] * nearDistance_,
                            eye_[2] + direction_[2] * nearDistance_};
    // The plane through nearPoint, facing along the reflected view. The forward vector must have
    // unit length for the sphere tests to compare true distances with the radius.
    nearPlane_ = {direction_[0], direction_[1], direction_[2], -Dot(direction_, nearPoint)};
    finished_ = true;
}

bool GFXReflectionVolume::IsBoxBehindPlane(const Plane& plane, const GFXVec3& boxMin, const GFXVec3& boxMax) {
    // Each bit of the counter picks the maximum on one axis: corner 5 is maximum x, minimum y,
    // maximum z.
    for (int corner = 0; corner < 8; ++corner) {
        const GFXVec3 p{corner & 1 ? boxMax[0] : boxMin[0], corner & 2 ? boxMax[1] : boxMin[1],
                        corner & 4 ? boxMax[2] : boxMin[2]};
        // One corner on the plane or in front is enough to keep the box, so an all-zero plane
        // never rejects one.
        if (!(Value(plane, p) < 0.0f)) return false;
    }
    return true;
}

bool GFXReflectionVolume::EyeInBox(const GFXVec3& boxMin, const GFXVec3& boxMax) const {
    for (int k = 0; k < 3; ++k)
        if (!(boxMin[k] <= eye_[k] && eye_[k] < boxMax[k])) return false;
    return true;
}

bool GFXReflectionVolume::IsSphereVisible(const GFXVec3& centre, float radius) const {
    // The top of the sphere must rise above the mean water height; what lies wholly below it is
    // not reflected.
    if (!(waterHeight_ < centre[2] + radius)) return false;
    if (!SpherePasses(nearPlane_, centre, radius)) return false;
    for (const Piece& piece : pieces_) {
        bool inside = true;
        for (const Plane& plane : piece)
            inside = inside && SpherePasses(plane, centre, radius);
        if (inside) return true;
    }
    return false;
}

bool GFXReflectionVolume::IsBoxVisibleCoarse(const GFXVec3& boxMin, const GFXVec3& boxMax) const {
    if (!(waterHeight_ < boxMax[2])) return false;
    // A box around the mirrored eye is accepted before any plane is asked, even if it ends short
    // of the near plane.
    if (EyeInBox(boxMin, boxMax)) return true;
    if (IsBoxBehindPlane(nearPlane_, boxMin, boxMax)) return false;
    for (const Piece& piece : pieces_) {
        bool inside = true;
        for (const Plane& plane : piece)
            inside = inside && !IsBoxBehindPlane(plane, boxMin, boxMax);
        if (inside) return true;
    }
    return false;
}

bool GFXReflectionVolume::IsBoxVisible(const GFXVec3& boxMin, const GFXVec3& boxMax, const GFXVec3& centre,
                                       float radius) const {
    if (!(waterHeight_ < boxMax[2])) return false;
    if (EyeInBox(boxMin, boxMax)) return true;
    // Sphere and box bound the same thing, so either one being behind the plane is enough to
    // reject it. The same pairing is applied to each piece's planes below.
    if (!SpherePasses(nearPlane_, centre, radius) || IsBoxBehindPlane(nearPlane_, boxMin, boxMax))
        return false;
    for (const Piece& piece : pieces_) {
        bool inside = true;
        for (const Plane& plane : piece)
            inside =
                inside && SpherePasses(plane, centre, radius) && !IsBoxBehindPlane(plane, boxMin, boxMax);
        if (inside) return true;
    }
    return false;
}

template <size_t N> bool GFXReflectionVolume::IsHullVisible(const GFXVec3 (&points)[N]) const {
    float top = points[0][2];
    // fmax passes over a NaN, so one bad corner does not hide the height of the others.
    for (const GFXVec3& p : points)
        top = std::fmax(top, p[2]);
    if (!(waterHeight_ < top)) return false;
    const auto anyInFront = [&points](const Plane& plane) {
        // A point exactly on the plane counts as in front, matching IsBoxBehindPlane.
        for (const GFXVec3& p : points)
            if (Value(plane, p) >= 0.0f) return true;
        return false;
    };
    if (!anyInFront(nearPlane_)) return false;
    for (const Piece& piece : pieces_) {
        bool inside = true;
        for (const Plane& plane : piece)
            inside = inside && anyInFront(plane);
        if (inside) return true;
    }
    return false;
}

bool GFXReflectionVolume::IsHullVisible8(const GFXVec3 (&points)[8]) const {
    return IsHullVisible(points);
}

bool GFXReflectionVolume::IsHullVisible4(const GFXVec3 (&points)[4]) const {
    return IsHullVisible(points);
}
