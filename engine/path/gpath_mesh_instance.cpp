// Walk-mesh instances: world box, height query, pick test and footprint stamping.
#include "gpath_mesh_instance.h"

#include "gpathmap.h"

#include <algorithm>
#include <cmath>

namespace {

path_point3 sub(const path_point3& a, const path_point3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const path_point3& a, const path_point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
path_point3 cross(const path_point3& a, const path_point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The vector must have a length above zero: for a zero vector the inverse is infinite and the
// components come out as NaN.
path_point3 unit(const path_point3& v) {
    const float inverse = 1.0f / std::sqrt(dot(v, v));
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}
// The unit normal of a triangle as the height query and the pick use it.
path_point3 triangle_normal(const path_point3& a, const path_point3& b, const path_point3& c) {
    // Crossing c - a with b - a, in that order, points the normal down for a triangle that turns
    // counterclockwise in x-y: (0,0,0), (1,0,0), (0,1,0) gives (0,0,-1). Both users divide by a
    // term linear in the normal, so its sign cancels.
    return unit(cross(unit(sub(c, a)), unit(sub(b, a))));
}

// One face of the box test: the line meets the plane axis = k inside the other two ranges.
bool meets_face(const path_point3& o, const path_point3& d, const path_point3& lo, const path_point3& hi,
                int axis, float k) {
    const float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z};
    const float la[3] = {lo.x, lo.y, lo.z}, ha[3] = {hi.x, hi.y, hi.z};
    // The sign of t is not tested, so the line counts in both directions from its origin. A line
    // parallel to the face gives an infinite or NaN t.
    const float t = (k - oa[axis]) / da[axis];
    for (int other = 0; other < 3; ++other) {
        if (other == axis) continue;
        const float reach = da[other] * t;
        // Written as a negated conjunction so that a NaN reach also misses the face. Lines running
        // exactly along the border count as meeting it.
        if (!(reach >= la[other] - oa[other] && reach <= ha[other] - oa[other])) return false;
    }
    return true;
}

} // namespace

// Treats b as a 4x4 matrix whose last row is 0 0 0 1. That is why only the translation column adds
// a's fourth element.
void transform_multiply(const path_matrix4& a, const path_transform& b, path_matrix4& out) {
    path_matrix4 result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            result[r * 4 + c] =
                a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c];
        result[r * 4 + 3] = a[r * 4 + 0] * b[0 * 4 + 3] + a[r * 4 + 1] * b[1 * 4 + 3] +
                            a[r * 4 + 2] * b[2 * 4 + 3] + a[r * 4 + 3];
    }
    // The product is built in a local first, so out may be the same matrix as a.
    out = result;
}

// The transform is stored row by row, with the translation at indices 3, 7 and 11.
path_point3 transform_point(const path_transform& t, const path_point3& p) {
    return {t[0] * p.x + t[1] * p.y + t[2] * p.z + t[3], t[4] * p.x + t[5] * p.y + t[6] * p.z + t[7],
            t[8] * p.x + t[9] * p.y + t[10] * p.z + t[11]};
}

// A box behind the origin also passes, so this is only a cheap rejection before the triangle tests
// in pick.
bool path_line_meets_box(const path_point3& origin, const path_point3& direction, const path_point3& boxMin,
                         const path_point3& boxMax) {
    return meets_face(origin, direction, boxMin, boxMax, 2, boxMin.z) ||
           meets_face(origin, direction, boxMin, boxMax, 0, boxMin.x) ||
           meets_face(origin, direction, boxMin, boxMax, 1, boxMin.y) ||
           meets_face(origin, direction, boxMin, boxMax, 2, boxMax.z) ||
           meets_face(origin, direction, boxMin, boxMax, 0, boxMax.x) ||
           meets_face(origin, direction, boxMin, boxMax, 1, boxMax.y);
}

gpath_mesh_instance::gpath_mesh_instance(uint32_t ownerKey, std::shared_ptr<gpath_mesh_real> mesh,
                                         const path_transform& transform, const path_transform& inverse,
                                         uint32_t maskLow, uint32_t maskHigh, uint64_t sequence)
    : ownerKey_(ownerKey), mesh_(std::move(mesh)), transform_(transform), inverse_(inverse),
      maskLow_(maskLow), maskHigh_(maskHigh), sequence_(sequence) {
    // Reads the member, since the parameter has already been moved from. Without a mesh the box
    // shrinks to the single point where the transform puts the origin.
    const path_point3 lo = mesh_ ? mesh_->bounds_min : path_point3{};
    const path_point3 hi = mesh_ ? mesh_->bounds_max : path_point3{};
    boundsMin_ = boundsMax_ = transform_point(transform_, lo);
    // Each bit of corner picks the high or low bound of one axis: 5 is binary 101, so high x, low
    // y, high z. Corner 0 seeded the box above. All eight are needed because a rotation can turn
    // any corner into an extreme one.
    for (int corner = 1; corner < 8; ++corner) {
        const path_point3 p = transform_point(
            transform_, {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z});
        boundsMin_ = {std::min(boundsMin_.x, p.x), std::min(boundsMin_.y, p.y), std::min(boundsMin_.z, p.z)};
        boundsMax_ = {std::max(boundsMax_.x, p.x), std::max(boundsMax_.y, p.y), std::max(boundsMax_.z, p.z)};
    }
}

// Keeps the mesh's vertex order, so the mesh's indices address the result directly. The list is
// rebuilt on each call, so callers fetch it once before their triangle loop.
std::vector<path_point3> gpath_mesh_instance::world_vertices() const {
    std::vector<path_point3> world;
    if (!mesh_) return world;
    world.reserve(mesh_->vertices.size());
    for (const path_point3& p : mesh_->vertices)
        world.push_back(transform_point(transform_, p));
    return world;
}

namespace {

// Whether (x, y) lies strictly inside the triangle in the x-y plane, by the barycentric weights of
// its two edges from origin; a degenerate triangle contains nothing. Heights and picks share it, so
// both give the same answer, bit for bit, on every peer.
bool strictly_inside_xy(const path_point3& origin, const path_point3& p, const path_point3& q, float x,
                        float y) {
    const float e0x = p.x - origin.x, e0y = p.y - origin.y, e1x = q.x - origin.x, e1y = q.y - origin.y;
    const float qx = x - origin.x, qy = y - origin.y;
    const float d00 = e0x * e0x + e0y * e0y, d01 = e0x * e1x + e0y * e1y, d11 = e1x * e1x + e1y * e1y;
    const float q0 = qx * e0x + qy * e0y, q1 = qx * e1x + qy * e1y;
    const float inv = 1.0f / (d11 * d00 - d01 * d01);
    // Stops a reciprocal that became zero, as from an infinite denominator. A zero denominator
    // makes inv infinite instead; the weights are then infinite or NaN and fail the comparisons
    // below.
    if (inv == 0.0f) return false;
    const float u = (d11 * q0 - q1 * d01) * inv;
    const float v = (d00 * q1 - q0 * d01) * inv;
    // With origin (0,0), p (4,0) and q (0,4), the point (1,1) gives u = v = 0.25 and is inside;
    // (2,2) gives 0.5 and 0.5, whose sum of 1 puts it on the edge and so outside.
    return u > 0.0f && v > 0.0f && u + v < 1.0f;
}

} // namespace

// Returns the height of the first matching triangle in index order, not the highest one. NaN means
// no mesh or no match, so callers have to test with isnan rather than compare.
float gpath_mesh_instance::get_height(float x, float y) const {
    if (!mesh_) return NAN;
    const std::vector<path_point3> world = world_vertices();
    const std::vector<uint16_t>& indices = mesh_->indices;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const path_point3& a = world[indices[t]];
        const path_point3& b = world[indices[t + 1]];
        const path_point3& c = world[indices[t + 2]];
        // Keeps triangles that turn counterclockwise in x-y. Zero-area ones give 0 and are dropped
        // before their normal is computed.
        if (!((a.y - c.y) * (b.x - c.x) - (b.y - c.y) * (a.x - c.x) < 0.0f)) continue;
        if (!strictly_inside_xy(c, a, b, x, y)) continue;
        const path_point3 n = triangle_normal(a, b, c);
        if (n.z == 0.0f) continue;
        // Solves the plane equation through a for z. With n = (0,0,-1) and a.z = 5 this is -(0 +
        // 5) / -1 = 5.
        return -(n.x * x + n.y * y - dot(n, a)) / n.z;
    }
    return NAN;
}

// hitX, hitY and bestDepth change only when a nearer hit is found, so one set can be carried
// through several instances and ends with the nearest. The caller must set bestDepth to its
// farthest accepted depth beforehand.
void gpath_mesh_instance::pick(float screenX, float screenY, const path_point3& rayOrigin,
                               const path_point3& rayDirection, const std::array<float, 4>& depthPlane,
                               const path_matrix4& viewProjection, float& hitX, float& hitY,
                               float& bestDepth) const {
    if (!mesh_ || !path_line_meets_box(rayOrigin, rayDirection, boundsMin_, boundsMax_)) return;
    path_matrix4 m;
    // One combined matrix takes mesh-space vertices straight to projected space, where the
    // containment test runs; the world-space vertices serve only to find the hit point.
    transform_multiply(viewProjection, transform_, m);
    std::vector<path_point3> screen;
    screen.reserve(mesh_->vertices.size());
    for (const path_point3& p : mesh_->vertices) {
        auto row = [&](int r) {
            return m[r * 4] * p.x + m[r * 4 + 1] * p.y + m[r * 4 + 2] * p.z + m[r * 4 + 3];
        };
        const float w = row(3);
        screen.push_back({row(0) / w, row(1) / w, row(2) / w});
    }
    const std::vector<path_point3> world = world_vertices();
    const std::vector<uint16_t>& indices = mesh_->indices;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const path_point3& a = screen[indices[t]];
        const path_point3& b = screen[indices[t + 1]];
        const path_point3& c = screen[indices[t + 2]];
        // Keeps triangles that turn clockwise with y upward, the opposite turn to get_height,
        // because it is measured on projected points: (0,0), (0,1), (1,0) gives -1 and stays.
        if (!((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x) < 0.0f)) continue;
        if (!strictly_inside_xy(a, b, c, screenX, screenY)) continue;
        const path_point3& wa = world[indices[t]];
        const path_point3 n = triangle_normal(wa, world[indices[t + 1]], world[indices[t + 2]]);
        const float k = dot(n, rayDirection);
        if (k == 0.0f) continue;
        // The sign is reversed here and undone by the subtraction below. From height 10 looking
        // along (0,0,-1) at the plane z = 2 with normal (0,0,1), k is -1, along is -8 and the hit
        // height is 10 - 8 = 2.
        const float along = (dot(n, rayOrigin) - dot(n, wa)) / k;
        const path_point3 hit = {rayOrigin.x - rayDirection.x * along, rayOrigin.y - rayDirection.y * along,
                                 rayOrigin.z - rayDirection.z * along};
        const float depth =
            depthPlane[0] * hit.x + depthPlane[1] * hit.y + depthPlane[2] * hit.z + depthPlane[3];
        // At equal depths the earlier hit stays, and points on or behind the depth plane are
        // ignored.
        if (depth > 0.0f && depth < bestDepth) {
            bestDepth = depth;
            hitX = hit.x;
            hitY = hit.y;
        }
    }
}

// Writes the value to grid 1 under the mesh, and does nothing when front_change_rect yields no
// rectangle.
void gpath_mesh_instance::stamp_footprint(uint8_t value, gpathmap& pathMap) const {
    path_world_rect rect;
    if (!mesh_ || !pathMap.front_change_rect(rect)) return;
    // Boxes that merely touch the rectangle still count. The test decides for the mesh as a whole;
    // its triangles are not compared with the rectangle one by one.
    if (boundsMin_.x > rect.max_x || rect.min_x > boundsMax_.x || boundsMin_.y > rect.max_y ||
        rect.min_y > boundsMax_.y)
        return;
    const std::vector<path_point3> world = world_vertices();
    const std::vector<uint16_t>& indices = mesh_->indices;
    cpathmap_grid& surface = pathMap.grid(1);
    auto cellPoint = [](const path_point3& p) {
        return path_point2{p.x * path_cells_per_world_unit, p.y * path_cells_per_world_unit};
    };
    // There is no winding test here, unlike in the height query, so triangles facing either way
    // are stamped. Height is dropped and the corners are passed on as unrounded cell coordinates.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        surface.fill_triangle(cellPoint(world[indices[t]]), cellPoint(world[indices[t + 1]]),
                              cellPoint(world[indices[t + 2]]), value);
}
