// GFXShadowProjector: the light space of the sun's shadow map held by every scene: the axes taken
// from the map's sun angles at each synchronisation, the shadow's strength and its distance limit.
#pragma once

#include "render/gfx_bounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

class GTexture;
struct GSurface;

struct GCamera;

// A box with its GFXShadowProjector::HeldReach: -1 when the projector does not hold it.
struct GFXShadowHeldBox {
    GFXBox box;
    float reach = -1.0f;
};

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
    // These three are inline: the shadow walk runs them for every twin of the sections it meets.
    bool IsSphereVisible(const GFXVec3& centre, float radius) const {
        for (int k = 0; k < 3; ++k) {
            const float t = TextureValue(k, centre), s = radius * inverseExtents[k];
            if (!(0.0f <= t + s && t - s <= 1.0f)) return false;
        }
        return true;
    }
    // The depth axis rejects only points beyond its far side.
    bool AreCornersInside(uint32_t count, const GFXVec3* points) const {
        bool allBelow[2] = {true, true}, allAbove[3] = {true, true, true};
        for (uint32_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k) {
                const float t = TextureValue(k, points[i]);
                if (k < 2 && !(t < 0.0f)) allBelow[k] = false;
                if (!(t > 1.0f)) allAbove[k] = false;
            }
        return !(allBelow[0] || allAbove[0] || allBelow[1] || allAbove[1] || allAbove[2]);
    }
    // The point lies inside the texture range of the side and up axes and before the far side of the
    // depth axis by more than the rounding of points within reach (GFXCullVolume::HoldsPoint).
    bool HoldsPoint(const GFXVec3& p, float reach) const {
        for (int k = 0; k < 3; ++k) {
            const Row& row = textureRows[k];
            const float largest = std::max({std::fabs(row[0]), std::fabs(row[1]), std::fabs(row[2])});
            const float room = GFXRoundingRoom * (largest * reach + std::fabs(row[3]));
            const float t = TextureValue(k, p);
            if (!(t <= 1.0f - room) || (k < 2 && !(t >= room))) return false;
        }
        return true;
    }
    bool IsBoxVisible(const GFXVec3& boxMin, const GFXVec3& boxMax, const GFXVec3& centre,
                      float radius) const;
    // The largest sum of the magnitudes of the box's corners' coordinates (its reach) when every
    // corner lies inside all three texture ranges by twice HoldsPoint's room for that reach; else -1.
    // Every point of such a box then passes IsSphereVisible with any radius that is a number and not
    // negative, and HoldsPoint with any reach up to the box's: the rounding of a point's texture values
    // is far below the room, and the exact values inside a box lie between those of its corners.
    float HeldReach(const GFXBox& box) const;

    std::array<Row, 3> clipRows{Row{1, 0, 0, 0}, Row{0, 1, 0, 0}, Row{0, 0, 1, 0}};
    std::array<Row, 3> textureRows{Row{1, 0, 0, 0}, Row{0, 1, 0, 0}, Row{0, 0, 1, 0}};
    GFXVec3 inverseExtents{1.0f, 1.0f, 1.0f};
    // The render targets' shadow map and its depth surface, taken in every frame's culling; without
    // a depth surface (shadows off) the shadow pass is skipped.
    GTexture* shadowMap = nullptr;
    std::shared_ptr<GSurface> shadowDepth;
};
