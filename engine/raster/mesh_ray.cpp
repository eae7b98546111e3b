// Ray tests against a mesh's triangles, still or posed by an animation, for picking.
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/mesh_view.h"

namespace {

// Both sides of the origin count: the line meets each triangle's plane wherever it does.
void IntersectPositions(const MeshView& view, const std::vector<Vector3>& positions, const Vector3& origin,
                        const Vector3& direction, const float plane[4], float& best, bool& hit) {
    using stx::math::cross;
    using stx::math::dot;
    using stx::math::normalize;
    uint32_t corners[3];
    for (uint32_t t = 0; t < view.TriangleCount(); ++t) {
        // A triangle naming a missing vertex is passed over, so the corners below always index
        // within positions.
        if (!view.Triangle(t, corners)) continue;
        const Vector3& p0 = positions[corners[0]];
        const Vector3& p1 = positions[corners[1]];
        const Vector3& p2 = positions[corners[2]];
        const Vector3 n = normalize(cross(normalize(p1 - p0), normalize(p2 - p0)));
        // With this the plane is every x where dot(n, x) + e is 0.
        const float e = -dot(n, p0);
        const float s = dot(n, direction);
        // The line runs parallel to the plane and has no single meeting point; going on would
        // divide by zero.
        if (s == 0) continue;
        // For the plane z = 0 with n = (0, 0, 1), an origin at z 5 and a direction of z -1, the
        // quotient is -5 and q lands at z 0. The length of direction cancels out, so it need not
        // be 1.
        const Vector3 q = origin - direction * ((dot(n, origin) + e) / s);
        const Vector3 e1 = p1 - p0;
        const Vector3 e2 = p2 - p0;
        const Vector3 w = q - p0;
        const float a = dot(e1, e1), b = dot(e1, e2), c = dot(e2, e2), f = dot(w, e1), g = dot(w, e2);
        const float k = 1 / (a * c - b * b);
        if (k == 0) continue;
        // Solves w = v * e1 + u * e2, so u belongs to the second edge and v to the first. With
        // perpendicular unit edges and w a quarter along e1 and half along e2, u is 0.5 and v
        // 0.25; their sum 0.75 is inside.
        const float u = (a * g - f * b) * k;
        const float v = (f * c - g * b) * k;
        // Points exactly on an edge are outside. Written as a negation so that a NaN also fails
        // the test.
        if (!(u > 0 && v > 0 && u + v < 1)) continue;
        const float distance = plane[0] * q.x + plane[1] * q.y + plane[2] * q.z + plane[3];
        // The distance is measured from the caller's plane, not along the ray. Since best is both
        // limit and result, successive calls keep the nearest hit; hit is only ever raised, so the
        // caller must clear it first.
        if (0 < distance && distance <= best) {
            best = distance;
            hit = true;
        }
    }
}

} // namespace

void GMesh::IntersectRay(const Matrix3x4& transform, const Vector3& origin, const Vector3& direction,
                         const float plane[4], float& best, bool& hit) {
    // A mesh whose buffers do not match its counts gives an empty view, and so no hit.
    const MeshView view(*this);
    std::vector<Vector3> positions(view.VertexCount());
    for (uint32_t v = 0; v < view.VertexCount(); ++v)
        positions[v] = transform.Apply(view.Position(v));
    IntersectPositions(view, positions, origin, direction, plane, best, hit);
}

void GMesh::IntersectRayAnimated(GAnimation& animation, float time, const Matrix3x4& transform,
                                 const Vector3& origin, const Vector3& direction, const float plane[4],
                                 float& best, bool& hit) {
    // A static mesh has no bones to pose.
    if (!animated) {
        IntersectRay(transform, origin, direction, plane, best, hit);
        return;
    }
    const MeshView view(*this);
    std::vector<Matrix3x4> bones(animation.boneCount);
    // Poses by the first of the frames found for this time, without blending towards another.
    animation.ComputeFrameMatrices(animation.FindFrames(time).first, bones.data());
    std::vector<Vector3> positions(view.VertexCount());
    for (uint32_t v = 0; v < view.VertexCount(); ++v) {
        const MeshSkinnedVertex vertex = view.Skinned(v);
        // One vertex with a bone the animation lacks ends the test for the whole mesh, leaving
        // best and hit as they were; CalcAnimatedBounds leaves out just that vertex.
        if (!SkinBonesWithin(vertex, animation.boneCount)) return;
        positions[v] = transform.Apply(SkinPosition(vertex, bones.data()));
    }
    IntersectPositions(view, positions, origin, direction, plane, best, hit);
}
