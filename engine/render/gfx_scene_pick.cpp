// Picking on the drawn scene: the ground under a screen point and the nearest twin in front of it.
#include "render/gfx_modeled_object.h"
#include "render/gfx_pick.h"
#include "render/gfx_scene.h"

#include "map/g_water_record.h"
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"
#include "units/g_unit_bi_template.h"

#include <algorithm>
#include <cmath>

namespace {

using DVec3 = std::array<double, 3>;

double DotD(const DVec3& a, const DVec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
DVec3 Minus(const DVec3& a, const DVec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
DVec3 NormalisedD(const DVec3& a) {
    const double length = std::sqrt(DotD(a, a));
    return length > 0.0 ? DVec3{a[0] / length, a[1] / length, a[2] / length} : a;
}
DVec3 CrossD(const DVec3& a, const DVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
DVec3 ToDouble(const GFXVec3& v) {
    return {v[0], v[1], v[2]};
}

path_point3 PathPoint(const GFXVec3& v) {
    return {v[0], v[1], v[2]};
}

// Whether the line through origin along direction, seen from above, passes over the rectangle grown
// by margin on every side: the rectangle's corners do not all lie strictly on one side of it. A line
// that meets a box or holds a point above a square passes over it, so this rejects cheaply first.
bool LinePassesOver(const DVec3& origin, const DVec3& direction, double x0, double y0, double x1, double y1,
                    double margin) {
    bool below = false, above = false;
    for (const double cx : {x0 - margin, x1 + margin})
        for (const double cy : {y0 - margin, y1 + margin}) {
            const double side = direction[0] * (cy - origin[1]) - direction[1] * (cx - origin[0]);
            below = below || side <= 0.0;
            above = above || side >= 0.0;
        }
    return below && above;
}

bool LineMeetsBox(const GFXVec3& origin, const GFXVec3& direction, const GFXVec3& min, const GFXVec3& max) {
    // The face test runs in single precision; the margin covers its rounding far from the origin.
    const double margin = 1.0 + 1e-4 * (std::fabs(origin[0]) + std::fabs(origin[1]));
    return LinePassesOver(ToDouble(origin), ToDouble(direction), min[0], min[1], max[0], max[1], margin) &&
           path_line_meets_box(PathPoint(origin), PathPoint(direction), PathPoint(min), PathPoint(max));
}

// The ray's point on the plane of triangle p0 p1 p2, when the ray is not parallel to it.
bool RayMeetsPlane(const DVec3& origin, const DVec3& direction, const DVec3& p0, const DVec3& p1,
                   const DVec3& p2, DVec3& hit) {
    const DVec3 normal = CrossD(NormalisedD(Minus(p1, p0)), NormalisedD(Minus(p2, p0)));
    const double facing = DotD(normal, direction);
    if (facing == 0.0) return false;
    const double t = DotD(normal, Minus(p0, origin)) / facing;
    hit = {origin[0] + t * direction[0], origin[1] + t * direction[1], origin[2] + t * direction[2]};
    return true;
}

// One section's 16 x 16 tiles, each two triangles split along its (x0, y0)-(x1, y1) diagonal; points on
// the diagonal belong to neither.
struct TerrainWalk {
    const GFXScene& scene;
    const GFXPickRay& ray;
    bool includeWater;
    DVec3 origin, direction, depthNormal;
    double depthDistance;

    double Height(int32_t tileX, int32_t tileY) const {
        const double ground = scene.GetElevation(tileX, tileY);
        if (!includeWater) return ground;
        const int32_t x = std::clamp<int32_t>(tileX, 0, static_cast<int32_t>(scene.tilesAcross));
        const int32_t y = std::clamp<int32_t>(tileY, 0, static_cast<int32_t>(scene.tilesDown));
        const double surface = scene.water[static_cast<uint32_t>(y) * scene.elevationStride + x].surface;
        return surface >= ground ? surface : ground;
    }

    // Takes the point when it lies in front, nearer than best.
    void Take(const DVec3& hit, GFXTerrainHit& out, float& best) const {
        const double depth = DotD(depthNormal, hit) + depthDistance;
        if (!(depth > 0.0 && depth < best)) return;
        out = {static_cast<float>(hit[0]), static_cast<float>(hit[1]), 0};
        best = static_cast<float>(depth);
    }

    void Section(const GFXSceneSection& section, GFXTerrainHit& out, float& best) const {
        for (uint32_t j = 0; j < GFXTilesPerSection; ++j) {
            for (uint32_t i = 0; i < GFXTilesPerSection; ++i) {
                const int32_t tx = static_cast<int32_t>(section.x * GFXTilesPerSection + i);
                const int32_t ty = static_cast<int32_t>(section.y * GFXTilesPerSection + j);
                const double x0 = 32.0 * tx, y0 = 32.0 * ty, x1 = x0 + 32.0, y1 = y0 + 32.0;
                // A tile the line does not pass over holds no point its triangles accept.
                if (!LinePassesOver(origin, direction, x0, y0, x1, y1, 1e-3)) continue;
                const DVec3 a{x0, y0, Height(tx, ty)}, b{x0, y1, Height(tx, ty + 1)};
                const DVec3 c{x1, y0, Height(tx + 1, ty)}, d{x1, y1, Height(tx + 1, ty + 1)};
                DVec3 hit;
                auto inside = [&](const DVec3& h) {
                    return x0 <= h[0] && h[0] < x1 && y0 <= h[1] && h[1] < y1;
                };
                if (RayMeetsPlane(origin, direction, a, c, d, hit) && inside(hit) &&
                    hit[1] - y0 < hit[0] - x0)
                    Take(hit, out, best);
                if (RayMeetsPlane(origin, direction, b, a, d, hit) && inside(hit) &&
                    hit[0] - x0 < hit[1] - y0)
                    Take(hit, out, best);
            }
        }
    }
};

// The section's own square, z over its terrain heights.
bool TerrainBoxMet(const GFXPickRay& ray, const GFXSceneSection& section) {
    const float x0 = GFXSectionSize * section.x, y0 = GFXSectionSize * section.y;
    return LineMeetsBox(ray.origin, ray.direction, {x0, y0, static_cast<float>(section.minElevation)},
                        {x0 + GFXSectionSize, y0 + GFXSectionSize, static_cast<float>(section.maxElevation)});
}

// Templates of BI kinds give their own pick radius; other unit templates their collision radius; any
// other template has no footprint to pick, so the radius does not matter.
float PickRadius(const GMapObjectBaseTemplate* objectTemplate, float GUnitBITemplate::*radius) {
    if (!objectTemplate) return 0.0f;
    if (const auto* bi = objectTemplate->As<GUnitBITemplate>()) return bi->*radius;
    if (const auto* unit = objectTemplate->As<GUnitObjectTemplate>()) return unit->CollisionRadius;
    return 0.0f;
}

constexpr std::initializer_list<GFXTwinKind> ModeledKinds{
    GFXTwinKind::StaticModeled, GFXTwinKind::MaskedModeled, GFXTwinKind::AnimatedModeled,
    GFXTwinKind::AnimatedMaskedModeled};

const GFXModeledObject& AsModeled(const GFXMapObjectBase& twin) {
    return static_cast<const GFXModeledObject&>(twin);
}

} // namespace

bool GFXSceneSection::IsCrossedByRay(const GFXVec3& eye, const GFXVec3& direction) const {
    return LineMeetsBox(eye, direction, box.min, box.max);
}

void GFXScene::IntersectTerrain(const GFXPickRay& ray, bool includeWater, GFXTerrainHit& out,
                                float& best) const {
    const float limit = best;
    const TerrainWalk walk{*this,
                           ray,
                           includeWater,
                           ToDouble(ray.origin),
                           ToDouble(ray.direction),
                           ToDouble(ray.depthNormal),
                           ray.depthDistance};
    for (const GFXSceneSection& section : sections_)
        if (TerrainBoxMet(ray, section)) walk.Section(section, out, best);
    if (pathMap_) {
        path_location hit{out.x, out.y, out.walkLevel};
        const std::array<float, 4> depthPlane{ray.depthNormal[0], ray.depthNormal[1], ray.depthNormal[2],
                                              ray.depthDistance};
        if (pathMap_->ray_intersect(PathPoint(ray.origin), PathPoint(ray.direction), depthPlane,
                                    ray.projection, hit, best, ray.clipX, ray.clipY))
            out = {hit.x, hit.y, 1};
    }
    if (!(best < limit)) {
        // Nothing nearer than the limit (a limit that is not a number counts as nothing hit). A level
        // ray never meets z = 0; the point the camera looks at stands in for it.
        if (ray.direction[2] != 0.0f) {
            const float t = -ray.origin[2] / ray.direction[2];
            out = {ray.origin[0] + t * ray.direction[0], ray.origin[1] + t * ray.direction[1], 0};
        } else {
            out = {cameraState.target.x, cameraState.target.y, 0};
        }
    }
    // NaN (a target that is not a number) clamps to the low edge.
    auto clamp = [](float value, float high) { return value >= 1.0f ? std::min(value, high) : 1.0f; };
    out.x = clamp(out.x, worldWidth - 1.0f);
    out.y = clamp(out.y, worldHeight - 1.0f);
}

void GFXScene::GetLocationUnderMouse(bool includeWater, GFXTerrainHit& out, float clipX, float clipY) const {
    const GFXPickRay ray = MakePickRay(camera, clipX, clipY);
    float best = ray.DepthOf(ray.origin) + GFXPickReach;
    IntersectTerrain(ray, includeWater, out, best);
}

template <class PickTwin>
void GFXScene::PickTwins(GFXPickRecord& out, GFXTerrainHit& ground, float clipX, float clipY,
                         std::initializer_list<GFXTwinKind> kinds, PickTwin pickTwin) {
    const GFXPickRay ray = MakePickRay(camera, clipX, clipY);
    float best = ray.DepthOf(ray.origin) + GFXPickReach;
    IntersectTerrain(ray, false, ground, best);
    // Twins behind the ground under the point are never picked.
    best = ray.DepthOf({ground.x, ground.y, GetTerrainHeight(ground.x, ground.y)});
    out = {};
    for (GFXSceneSection& section : sections_) {
        if (!section.IsCrossedByRay(ray.origin, ray.direction)) continue;
        for (GFXTwinKind kind : kinds)
            for (GFXMapObjectBase* twin = section.List(kind).head; twin; twin = twin->Next())
                // A detached twin shows nothing, so there is nothing to point at.
                if (!(twin->flags & GFXTwinFlags::Detached) && pickTwin(*twin, ray, ground, best))
                    out = {twin, twin->objectId, section.x, section.y,
                           kind == GFXTwinKind::SphereIcon ? 0u : AsModeled(*twin).playerIndex};
    }
}

void GFXScene::GetObjectUnderMouse(GFXPickRecord& out, float clipX, float clipY) {
    GFXTerrainHit ground;
    PickTwins(out, ground, clipX, clipY,
              {GFXTwinKind::StaticModeled, GFXTwinKind::MaskedModeled, GFXTwinKind::AnimatedModeled,
               GFXTwinKind::AnimatedMaskedModeled, GFXTwinKind::SphereIcon},
              [](const GFXMapObjectBase& twin, const GFXPickRay& ray, const GFXTerrainHit&, float& best) {
                  return twin.HitTest(ray, best);
              });
}

void GFXScene::GetSelectionUnderMouse(GFXPickRecord& out, float clipX, float clipY) {
    GFXTerrainHit ground;
    PickTwins(out, ground, clipX, clipY, ModeledKinds,
              [](const GFXMapObjectBase& twin, const GFXPickRay& ray, const GFXTerrainHit& hit, float& best) {
                  if (!(twin.flags & GFXTwinFlags::Selectable)) return false;
                  const float radius = PickRadius(twin.objectTemplate, &GUnitBITemplate::SelectionBaseRadius);
                  return AsModeled(twin).HitTestDetailed(ray, hit, radius, best);
              });
}

void GFXScene::GetTaskTargetUnderMouse(GFXTerrainHit& location, GFXPickRecord& out, float clipX,
                                       float clipY) {
    const GSelectionSummary& summary = selectionSummary;
    auto qualifies = [&summary](const GFXModeledObject& twin) {
        if (!twin.objectTemplate) return false;
        // A sub-type outside the masks' 32 bits reads as a 0 bit.
        const int32_t bit = twin.objectTemplate->SubType;
        auto maskBit = [bit](uint32_t mask) { return bit >= 0 && bit < 32 && ((mask >> bit) & 1u); };
        const bool allied =
            twin.playerIndex < summary.alliedWith.size() && summary.alliedWith[twin.playerIndex];
        return allied ? maskBit(summary.includeMask) : !maskBit(summary.excludeMask);
    };
    PickTwins(out, location, clipX, clipY, ModeledKinds,
              [&qualifies](const GFXMapObjectBase& twin, const GFXPickRay& ray, const GFXTerrainHit& hit,
                           float& best) {
                  if (!(twin.flags & GFXTwinFlags::Targetable) || !qualifies(AsModeled(twin))) return false;
                  const float radius = PickRadius(twin.objectTemplate, &GUnitBITemplate::TargetingBaseRadius);
                  return AsModeled(twin).HitTestDetailed(ray, hit, radius, best);
              });
}
