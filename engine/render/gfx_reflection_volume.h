// GFXReflectionVolume: the space seen in the water's reflection this frame, a union of pyramids from
// the eye mirrored about the water through every visible water rectangle, cut by the reflected near
// plane; the culling builds one per frame and tests sections, layers and twins against it.
#pragma once

#include "render/gfx_bounds.h"

#include <array>
#include <cstddef>
#include <vector>

class GFXReflectionVolume {
public:
    using Plane = std::array<float, 4>;
    // Four planes whose positive sides hold the part of the world above the water seen through one
    // rectangle.
    using Piece = std::array<Plane, 4>;

    // From the camera: the reflected view direction is the forward vector with z negated.
    GFXReflectionVolume(const GFXVec3& eye, const GFXVec3& forward, float nearDistance);
    // Empty again for another frame's camera, keeping the pieces' storage.
    void Restart(const GFXVec3& eye, const GFXVec3& forward, float nearDistance);

    void AddWaterPiece(float x0, float y0, float x1, float y1, float h);
    // The mean water height, the eye mirrored about it and the reflected near plane; nothing without
    // pieces.
    void Finish();

    bool IsSphereVisible(const GFXVec3& centre, float radius) const;
    bool IsBoxVisibleCoarse(const GFXVec3& boxMin, const GFXVec3& boxMax) const;
    bool IsBoxVisible(const GFXVec3& boxMin, const GFXVec3& boxMax, const GFXVec3& centre,
                      float radius) const;
    // Corners of an oriented box or a flat quad.
    bool IsHullVisible8(const GFXVec3 (&points)[8]) const;
    bool IsHullVisible4(const GFXVec3 (&points)[4]) const;
    // Every one of the box's eight corners lies on the negative side.
    static bool IsBoxBehindPlane(const Plane& plane, const GFXVec3& boxMin, const GFXVec3& boxMax);

    float WaterHeight() const { return waterHeight_; }
    const GFXVec3& Eye() const { return eye_; }
    const Plane& NearPlane() const { return nearPlane_; }
    const std::vector<Piece>& Pieces() const { return pieces_; }
    bool Finished() const { return finished_; }

private:
    bool EyeInBox(const GFXVec3& boxMin, const GFXVec3& boxMax) const;
    template <size_t N> bool IsHullVisible(const GFXVec3 (&points)[N]) const;

    float waterHeight_ = 0.0f;
    GFXVec3 direction_;
    float nearDistance_;
    std::vector<Piece> pieces_;
    Plane nearPlane_{};
    GFXVec3 eye_;
    bool finished_ = false;
};
