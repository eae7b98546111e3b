// GFXShadowProjector: the light space of the sun's shadow map held by every scene: the axes taken
// from the map's sun angles at each synchronisation, the shadow's strength and its distance limit.
#pragma once

#include "render/gfx_bounds.h"

#include <array>
#include <cstdint>
#include <memory>

class GTexture;
struct GSurface;

struct GCamera;

struct GFXShadowProjector {
    using Row = std::array<float, 4>;
    // The light axes from the sun's heading and pitch in degrees: the pitch is softened below 20 and
    // above 160 degrees so the shadow never lies flat along the ground; a pitch that is not a number
    // counts as straight down.
    void SetSun(float sunAngle, float sunPitch, float newStrength, float newDistanceLimit);

    float strength = 0.5f;
    // The direction in which sunlight travels, and the two other axes of the light space.
    GFXVec3 lightAxis{1.0f, 0.0f, 0.0f};
    GFXVec3 upAxis{0.0f, 0.0f, 1.0f};
    GFXVec3 sideAxis{0.0f, 1.0f, 0.0f};
    // The shadow never reaches farther than this from the eye.
    float distanceLimit = 2000.0f;

    // Fits the light space to the camera's view between two ground heights (an empty range, low above
    // high, counts as the single height low): texture and clip rows and the inverse extents. An extent
    // below one unit counts as one, so the rows stay finite.
    void Fit(const GCamera& camera, float low, float high);
    // Texture row k at a point.
    float TextureValue(int row, const GFXVec3& p) const {
        return textureRows[row][0] * p[0] + textureRows[row][1] * p[1] + textureRows[row][2] * p[2] +
               textureRows[row][3];
    }
    bool IsSphereVisible(const GFXVec3& centre, float radius) const;
    // The depth axis rejects only points beyond its far side.
    bool AreCornersInside(uint32_t count, const GFXVec3* points) const;
    // The point lies inside the texture range of the side and up axes and before the far side of the
    // depth axis by more than the rounding of points within reach (GFXCullVolume::HoldsPoint).
    bool HoldsPoint(const GFXVec3& p, float reach) const;
    bool IsBoxVisible(const GFXVec3& boxMin, const GFXVec3& boxMax, const GFXVec3& centre,
                      float radius) const;

    std::array<Row, 3> clipRows{Row{1, 0, 0, 0}, Row{0, 1, 0, 0}, Row{0, 0, 1, 0}};
    std::array<Row, 3> textureRows{Row{1, 0, 0, 0}, Row{0, 1, 0, 0}, Row{0, 0, 1, 0}};
    GFXVec3 inverseExtents{1.0f, 1.0f, 1.0f};
    // The render targets' shadow map and its depth surface, taken in every frame's culling; without
    // a depth surface (shadows off) the shadow pass is skipped.
    GTexture* shadowMap = nullptr;
    std::shared_ptr<GSurface> shadowDepth;
};
