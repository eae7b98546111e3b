// GFXCullVolume: a volume other than the main camera that twins are culled against (the water
// reflection volume), with the three tests the twins use.
#pragma once

#include "render/gfx_bounds.h"

class GFXCullVolume {
public:
    virtual ~GFXCullVolume() = default;
    virtual bool IsSphereVisible(const GFXVec3& centre, float radius) const = 0;
    virtual bool IsHullVisible8(const GFXVec3 points[8]) const = 0;
    virtual bool IsHullVisible4(const GFXVec3 points[4]) const = 0;
    // True only when the point lies inside with room for the rounding of points whose coordinates'
    // magnitudes sum to at most reach: every hull around it then passes the hull tests, which may be
    // skipped. A volume without the test never claims a point.
    virtual bool HoldsPoint(const GFXVec3&, float /*reach*/) const { return false; }
};
