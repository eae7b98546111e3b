// The per-view tests of modeled twins: distance, bounding sphere and the hull of the mesh's bounds
// shape against the main camera, the shadow and reflection volumes, and the selection rectangle.
#include "render/gfx_cull_volume.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"
#include "render/gfx_shadow_projector.h"

#include "objects/g_map_object_base_template.h"
#include "raster/g_mesh.h"
#include "stx/camera.h"
#include "stx/selection_frustum.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace {

GFXVec3 ToVec3(const Vector3& v) {
    return {v.x, v.y, v.z};
}

Vector3 ToVector3(const GFXVec3& v) {
    return {v[0], v[1], v[2]};
}

GFXVec3 Add(const GFXVec3& a, const GFXVec3& b, float k) {
    return {a[0] + k * b[0], a[1] + k * b[1], a[2] + k * b[2]};
}

// The main camera through the same calls as the other volumes.
struct CameraTests {
    const GCamera& camera;

    bool IsSphereVisible(const GFXVec3& c, float r) const { return camera.IsSphereVisible(ToVector3(c), r); }
    template <std::size_t N> bool IsHullVisible(const std::array<GFXVec3, N>& points) const {
        std::array<Vector3, N> converted;
        for (std::size_t i = 0; i < N; ++i)
            converted[i] = ToVector3(points[i]);
        if constexpr (N == 8) return camera.IsHullVisible8(converted.data());
        if constexpr (N == 6) return camera.IsHullVisible6(converted.data());
        return camera.IsHullVisible4(converted.data());
    }
    // The main view tests a capsule's two end centres with its side points.
    bool IsCapsuleVisible(const std::array<GFXVec3, 6>& points) const { return IsHullVisible(points); }
    bool HoldsPoint(const GFXVec3& p, float reach) const {
        for (const auto& plane : camera.frustumPlanes) {
            const float room = GFXRoundingRoom * (reach + std::fabs(plane.w));
            if (!(plane.x * p[0] + plane.y * p[1] + plane.z * p[2] + plane.w >= room)) return false;
        }
        return true;
    }
};

struct VolumeTests {
    const GFXCullVolume& volume;

    bool IsSphereVisible(const GFXVec3& c, float r) const { return volume.IsSphereVisible(c, r); }
    template <std::size_t N> bool IsHullVisible(const std::array<GFXVec3, N>& points) const {
        if constexpr (N == 8) return volume.IsHullVisible8(points.data());
        return volume.IsHullVisible4(points.data());
    }
    bool IsCapsuleVisible(const std::array<GFXVec3, 6>& points) const {
        return volume.IsHullVisible4(points.data());
    }
    bool HoldsPoint(const GFXVec3& p, float reach) const { return volume.HoldsPoint(p, reach); }
};

// The shadow projector through the same calls, without the virtual volume: the shadow walk tests
// every twin of the sections it meets.
struct ShadowTests {
    const GFXShadowProjector& projector;
    const GFXShadowHeldBox& held;

    bool IsSphereVisible(const GFXVec3& c, float r) const { return projector.IsSphereVisible(c, r); }
    template <std::size_t N> bool IsHullVisible(const std::array<GFXVec3, N>& points) const {
        return projector.AreCornersInside(N == 8 ? 8 : 4, points.data());
    }
    bool IsCapsuleVisible(const std::array<GFXVec3, 6>& points) const {
        return projector.AreCornersInside(4, points.data());
    }
    bool HoldsPoint(const GFXVec3& p, float reach) const { return projector.HoldsPoint(p, reach); }
};

struct HeightRange {
    float min = 0.0f, max = 0.0f;

    template <class Points> void Cover(const Points& points, std::size_t count) {
        min = max = points[0][2];
        for (std::size_t i = 1; i < count; ++i) {
            min = std::min(min, points[i][2]);
            max = std::max(max, points[i][2]);
        }
    }
};

// The lowest and highest of the box's corners as the hull test would transform them: each term of the
// height's sum is largest (smallest) at one end of its axis, and rounding keeps that order.
HeightRange BoxHeights(const GFXMatrix34& m, const GFXVec3& lo, const GFXVec3& hi) {
    GFXVec3 low, high;
    for (int j = 0; j < 3; ++j) {
        const bool maxFirst = m[8 + j] * hi[j] >= m[8 + j] * lo[j];
        low[j] = maxFirst ? lo[j] : hi[j];
        high[j] = maxFirst ? hi[j] : lo[j];
    }
    return {TransformPoint(m, low)[2], TransformPoint(m, high)[2]};
}

// A bound on the sum of the magnitudes of any transformed corner's coordinates.
float CornerReach(const GFXMatrix34& m, const GFXVec3& lo, const GFXVec3& hi) {
    float linear = 0.0f, extent = 0.0f;
    for (int j = 0; j < 3; ++j) {
        linear += std::fabs(m[j]) + std::fabs(m[4 + j]) + std::fabs(m[8 + j]);
        extent = std::max({extent, std::fabs(lo[j]), std::fabs(hi[j])});
    }
    return linear * extent + std::fabs(m[3]) + std::fabs(m[7]) + std::fabs(m[11]);
}

// The box's centre inside the view with room to spare: the corners' hull holds the centre, so they
// cannot all lie behind one plane, and the hull test would pass.
template <class Tests>
bool HullHoldsCentre(const Tests& tests, const MeshBounds& bounds, const GFXMatrix34& m, const GFXVec3& centre,
                     const GFXVec3& lo, const GFXVec3& hi) {
    const GFXVec3 c = ToVec3(bounds.centre);
    for (int j = 0; j < 3; ++j)
        if (!(lo[j] <= c[j] && c[j] <= hi[j])) return false;
    return tests.HoldsPoint(centre, CornerReach(m, lo, hi));
}

// Whether the sphere and hull tests are known to pass without running them: only for the shadow
// volume, a box or sphere shape whose centre lies in a box the volume holds (GFXShadowProjector::
// HeldReach) with a radius that is a number and not negative, and for a box shape its own centre
// inside its box and its corners' reach within the held box's, so that HoldsPoint would pass.
template <class Tests> bool KnownInside(const Tests&, const MeshBounds&, const GFXMatrix34&, const GFXVec3&, float) {
    return false;
}

template <>
bool KnownInside(const ShadowTests& tests, const MeshBounds& bounds, const GFXMatrix34& m, const GFXVec3& centre,
                 float radius) {
    const GFXShadowHeldBox& held = tests.held;
    if (held.reach < 0.0f || !(radius >= 0.0f && radius <= FLT_MAX)) return false;
    for (int j = 0; j < 3; ++j)
        if (!(held.box.min[j] <= centre[j] && centre[j] <= held.box.max[j])) return false;
    if (bounds.shapeKind == MeshShapeSphere) return true;
    if (bounds.shapeKind != MeshShapeBox) return false;
    const GFXVec3 c = ToVec3(bounds.centre), lo = ToVec3(bounds.boxMinimum), hi = ToVec3(bounds.boxMaximum);
    for (int j = 0; j < 3; ++j)
        if (!(lo[j] <= c[j] && c[j] <= hi[j])) return false;
    return CornerReach(m, lo, hi) <= held.reach;
}

float LargestScale(const GFXVec3& scale) {
    return std::max({scale[0], scale[1], scale[2]});
}

// Distance, sphere and hull of the bounds shape against one volume; a shape kind beyond the four
// known ones is never visible. The height range of the shape is worked out only when asked for.
template <class Tests>
bool ShapeVisible(const GFXModeledObject& twin, const MeshBounds& bounds, const GFXVec3& eye,
                  const Tests& tests, bool skipFrustum, HeightRange* heights) {
    const GFXMatrix34& m = twin.matrix;
    const GFXVec3 centre = TransformPoint(m, ToVec3(bounds.centre));
    // A matrix or movement gone bad puts the twin nowhere: no view draws it, even without a frustum
    // test or a draw distance to compare with.
    if (!std::isfinite(centre[0]) || !std::isfinite(centre[1]) || !std::isfinite(centre[2])) return false;
    if (twin.objectTemplate) {
        const GFXVec3 toCentre{centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
        if (Length(toCentre) > twin.objectTemplate->MaxDrawDistance) return false;
    }
    const float largest = LargestScale(twin.scale);
    const float radius = bounds.sphereRadius * largest;
    // Tests known to pass are skipped as if asked to.
    skipFrustum = skipFrustum || KnownInside(tests, bounds, m, centre, radius);
    if (!skipFrustum && !tests.IsSphereVisible(centre, radius)) return false;
    switch (bounds.shapeKind) {
    case MeshShapeSphere:
        if (heights) *heights = {centre[2] - radius, centre[2] + radius};
        return true;
    case MeshShapeBox: {
        const GFXVec3 lo = ToVec3(bounds.boxMinimum), hi = ToVec3(bounds.boxMaximum);
        if (heights) *heights = BoxHeights(m, lo, hi);
        if (skipFrustum || HullHoldsCentre(tests, bounds, m, centre, lo, hi)) return true;
        std::array<GFXVec3, 8> corners;
        for (int k = 0; k < 8; ++k)
            corners[k] = TransformPoint(m, BoxCorner(lo, hi, k));
        return tests.IsHullVisible(corners);
    }
    case MeshShapeCylinder:
    case MeshShapeCapsule: {
        const bool capsule = bounds.shapeKind == MeshShapeCapsule;
        const float inset = capsule ? bounds.cylinderRadius : 0.0f;
        const GFXVec3 a = TransformPoint(m, {bounds.centre.x, bounds.centre.y, bounds.boxMinimum.z + inset});
        const GFXVec3 b = TransformPoint(m, {bounds.centre.x, bounds.centre.y, bounds.boxMaximum.z - inset});
        const GFXVec3 u = Normalised({eye[0] - b[0], eye[1] - b[1], eye[2] - b[2]});
        const GFXVec3 v = Normalised({eye[0] - a[0], eye[1] - a[1], eye[2] - a[2]});
        const float sideRadius = bounds.cylinderRadius * largest;
        const GFXVec3 s = Normalised(Cross(v, u));
        const std::array<GFXVec3, 6> points{Add(a, s, sideRadius),
                                            Add(a, s, -sideRadius),
                                            Add(b, s, sideRadius),
                                            Add(b, s, -sideRadius),
                                            a,
                                            b};
        if (heights) heights->Cover(points, capsule ? 6 : 4);
        if (skipFrustum) return true;
        if (!capsule)
            return tests.IsHullVisible(std::array<GFXVec3, 4>{points[0], points[1], points[2], points[3]});
        return tests.IsCapsuleVisible(points) || tests.IsSphereVisible(a, sideRadius) ||
               tests.IsSphereVisible(b, sideRadius);
    }
    default:
        return false;
    }
}

} // namespace

bool GFXModeledObject::IsVisible(const MeshBounds& bounds, const GCamera& camera, bool skipFrustum,
                                 const GFXScene& waterGrid, bool& outAboveWater, bool& outBelowWater) const {
    HeightRange heights;
    const GFXVec3 eye{camera.position.x, camera.position.y, camera.position.z};
    if (!ShapeVisible(*this, bounds, eye, CameraTests{camera}, skipFrustum, &heights)) return false;
    const float water = waterGrid.GetWaterHeight(matrix[3], matrix[7]);
    outAboveWater = water < heights.max;
    outBelowWater = heights.min < water;
    return true;
}

bool GFXModeledObject::IsVisibleInShadow(const MeshBounds& bounds, const GFXVec3& eye,
                                         const GFXShadowProjector& shadowProjector,
                                         const GFXShadowHeldBox& held) const {
    return ShapeVisible(*this, bounds, eye, ShadowTests{shadowProjector, held}, false, nullptr);
}

bool GFXModeledObject::IsVisibleInReflection(const MeshBounds& bounds, const GFXVec3& eye,
                                             const GFXCullVolume& reflectionVolume) const {
    if (flags & GFXTwinFlags::NoReflection) return false;
    return ShapeVisible(*this, bounds, eye, VolumeTests{reflectionVolume}, false, nullptr);
}

bool GFXModeledObject::IsInSelectionFrustum(const GSelectionFrustum& frustum,
                                            const GMapObjectBaseTemplate* templateFilter) const {
    if (!(flags & GFXTwinFlags::Selectable)) return false;
    if (templateFilter && templateFilter != objectTemplate) return false;
    const MeshBounds* bounds = Bounds();
    if (!bounds) return false;
    const GFXVec3 bottom = TransformPoint(matrix, {bounds->centre.x, bounds->centre.y, bounds->boxMinimum.z});
    if (frustum.Contains(ToVector3(bottom))) return true;
    const GFXVec3 top = TransformPoint(matrix, {bounds->centre.x, bounds->centre.y, bounds->boxMaximum.z});
    return frustum.Contains(ToVector3(top));
}
