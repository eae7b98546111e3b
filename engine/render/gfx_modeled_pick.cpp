// The detailed pick of unit twins: a dome for half-egg picking, else the ground footprint under the
// cursor and the mesh.
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"

#include "raster/g_mesh.h"
#include "stx/hit_tests.h"
#include "units/g_unit_bi_template.h"

#include <algorithm>
#include <cmath>

namespace {

// Decides whether the pick ray hits a unit twin and at what depth. HitTestDetailed follows one of
// two paths: a dome alone, or the ground footprint followed by the mesh. Both paths work on the
// caller's in-out depth, so one depth can be carried through many twins and a farther dome or
// footprint does not replace a nearer hit.
constexpr float DomeRayLength = 100000.0f;
constexpr float SmallestFootprint = 8.0f;

// Stores the depth of the point when it is in front and no farther than the best so far.
bool TakeDepth(const GFXPickRay& ray, const GFXVec3& point, float& inOutDepth) {
    const float depth = ray.DepthOf(point);
    // Written as a negation so that a NaN depth fails as well. An equal depth is accepted, so on a
    // tie the later candidate wins.
    if (!(depth > 0.0f && depth <= inOutDepth)) return false;
    inOutDepth = depth;
    return true;
}

} // namespace

bool GFXModeledObject::FootprintHit(const GFXTerrainHit& terrainHit, float footprintRadius,
                                    const GFXPickRay& ray, float& inOutDepth) const {
    const int32_t ownLevel = (flags & GFXTwinFlags::OnWalkMesh) ? 1 : 0;
    // Keeps a unit on the ground from being picked through a point on the walk mesh above it, and
    // the reverse.
    if (terrainHit.walkLevel != ownLevel) return false;
    const GUnitObjectTemplate* unitTemplate =
        objectTemplate ? objectTemplate->As<GUnitObjectTemplate>() : nullptr;
    if (!unitTemplate) return false;
    const float dx = terrainHit.x - matrix[3], dy = terrainHit.y - matrix[7];
    if (!(flags & GFXTwinFlags::RectangleFootprint)) {
        // A scale of 1.5 and a footprint radius of 4 give 6, which is raised to 8.
        const float radius = std::max(std::max(scale[0], scale[1]) * footprintRadius, SmallestFootprint);
        if (!(std::sqrt(dx * dx + dy * dy) <= radius)) return false;
    } else {
        // Elements 0 and 4 are the ground part of the twin's local x axis. If that axis stands
        // upright the length is 0 and there is no heading to divide by.
        const float forwardLength = std::sqrt(matrix[0] * matrix[0] + matrix[4] * matrix[4]);
        if (forwardLength == 0.0f) return false;
        const float fx = matrix[0] / forwardLength, fy = matrix[4] / forwardLength;
        // The forward direction turned a quarter counter-clockwise: (1, 0) gives (0, 1).
        const float gx = -fy, gy = fx;
        // The extents are compared with distances from the centre to either side, so the rectangle
        // spans twice each of them.
        const float alongExtent = std::max(unitTemplate->CollisionWidth * scale[0], SmallestFootprint);
        const float acrossExtent = std::max(unitTemplate->CollisionLength * scale[1], SmallestFootprint);
        const float offsetAlong = unitTemplate->CollisionOffset[0] * scale[0];
        const float offsetAcross = unitTemplate->CollisionOffset[1] * scale[1];
        // Moves the hit into a frame centred on the rectangle, whose offset is given along the
        // twin's own axes. Facing (0, 1) with 10 along, a hit at (0, 10) from the twin becomes (0,
        // 0).
        const float cx = dx - fx * offsetAlong - gx * offsetAcross;
        const float cy = dy - fy * offsetAlong - gy * offsetAcross;
        if (!(std::fabs(cx * fx + cy * fy) <= alongExtent)) return false;
        if (!(std::fabs(cx * gx + cy * gy) <= acrossExtent)) return false;
    }
    // The depth is that of the terrain point, not of the unit standing on it.
    const GFXVec3 point{terrainHit.x, terrainHit.y, Scene().GetTerrainHeight(terrainHit.x, terrainHit.y)};
    return TakeDepth(ray, point, inOutDepth);
}

bool GFXModeledObject::HitTestDetailed(const GFXPickRay& ray, const GFXTerrainHit& terrainHit,
                                       float footprintRadius, float& inOutDepth) const {
    const MeshBounds* bounds = Bounds();
    const GUnitBITemplate* biTemplate = objectTemplate ? objectTemplate->As<GUnitBITemplate>() : nullptr;
    if (biTemplate && biTemplate->UseHalfEggPicking) {
        // The dome decides alone: a miss, or a twin without bounds, does not fall through to
        // footprint and mesh.
        if (!bounds) return false;
        float t = 0.0f;
        const HitVec3 base{matrix[3], matrix[7], matrix[11]};
        const HitVec3 direction{ray.direction[0], ray.direction[1], ray.direction[2]};
        const HitVec3 origin{ray.origin[0], ray.origin[1], ray.origin[2]};
        if (!RayHitsDome(base, direction, origin, DomeRayLength, footprintRadius, bounds->boxMaximum.z, t))
            return false;
        // t counts in lengths of the direction vector, so the point is rebuilt and its view depth
        // compared instead.
        const GFXVec3 point{origin.x + t * direction.x, origin.y + t * direction.y,
                            origin.z + t * direction.z};
        return TakeDepth(ray, point, inOutDepth);
    }
    bool hit = false;
    if (!(flags & GFXTwinFlags::ModeledAttachment))
        hit = FootprintHit(terrainHit, footprintRadius, ray, inOutDepth);
    // The footprint went first and may have lowered the depth, which the mesh test then receives
    // together with the hit so far. The sphere test also keeps a twin without a mesh out of
    // IntersectMesh.
    if (RayNearBoundingSphere(ray)) IntersectMesh(ray, inOutDepth, hit);
    return hit;
}
