// A walk mesh placed on a map by one object: height query, picking, stamping into walk level 1.
#pragma once

#include "gpath_mesh_real.h"
#include "path_types.h"

#include <array>
#include <cstdint>
#include <memory>

class gpathmap;

// out = a . b, with b taken as a 4 x 4 matrix whose fourth row is (0, 0, 0, 1).
void transform_multiply(const path_matrix4& a, const path_transform& b, path_matrix4& out);
// Applies a placement transform to a mesh-space point.
path_point3 transform_point(const path_transform& t, const path_point3& p);
// True when the whole line o + t d (t unrestricted) meets one face of the box; faces tried in the order
// min z, min x, min y, max z, max x, max y, bounds included.
bool path_line_meets_box(const path_point3& origin, const path_point3& direction, const path_point3& boxMin,
                         const path_point3& boxMax);

// Never changes after construction, so its queries need no lock.
class gpath_mesh_instance {
public:
    // sequence orders instances of one owner key in a block by placement, never by address.
    gpath_mesh_instance(uint32_t ownerKey, std::shared_ptr<gpath_mesh_real> mesh,
                        const path_transform& transform, const path_transform& inverse, uint32_t maskLow,
                        uint32_t maskHigh, uint64_t sequence = 0);

    // Height of the walk surface at (x, y) in world units, or NaN; only triangles wound after placement
    // count, and points on an edge are outside.
    float get_height(float x, float y) const;
    // Lowers bestDepth and sets the hit when a triangle under the screen point is hit nearer.
    void pick(float screenX, float screenY, const path_point3& rayOrigin, const path_point3& rayDirection,
              const std::array<float, 4>& depthPlane, const path_matrix4& viewProjection, float& hitX,
              float& hitY, float& bestDepth) const;
    // Writes the value into the walk-level-1 cells under the mesh when its box meets the rectangle being
    // rebuilt (the front change of the path map's queue); the grid's clip keeps it inside.
    void stamp_footprint(uint8_t value, gpathmap& pathMap) const;

    uint32_t owner_key() const { return ownerKey_; }
    uint64_t sequence() const { return sequence_; }
    const std::shared_ptr<gpath_mesh_real>& mesh() const { return mesh_; }
    const path_transform& transform() const { return transform_; }
    const path_transform& inverse_transform() const { return inverse_; }
    uint32_t mask_low() const { return maskLow_; }
    uint32_t mask_high() const { return maskHigh_; }
    const path_point3& bounds_min() const { return boundsMin_; }
    const path_point3& bounds_max() const { return boundsMax_; }

private:
    std::vector<path_point3> world_vertices() const;

    uint32_t ownerKey_;
    std::shared_ptr<gpath_mesh_real> mesh_;
    path_transform transform_;
    path_transform inverse_;
    uint32_t maskLow_;
    uint32_t maskHigh_;
    uint64_t sequence_;
    path_point3 boundsMin_;
    path_point3 boundsMax_;
};
