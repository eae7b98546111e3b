// The tangent stream of a mesh for normal mapping: tangent and bitangent per vertex from its triangles'
// texture coordinates.
#include "raster/g_mesh.h"
#include "raster/g_vertex_buffer.h"
#include "raster/mesh_view.h"

#include <cmath>
#include <cstring>

namespace {

const Vector3 FixedTangent{1, 0, 0};
const Vector3 FixedBitangent{0, 1, 0};

// A vector of no length (a degenerate triangle, a vertex no triangle names, sums that cancel) has no
// direction to keep; it takes the fixed one instead of dividing by zero.
Vector3 NormalizeOr(const Vector3& v, const Vector3& fallback) {
    const float length = stx::math::length(v);
    return length > 0 ? v * (1 / length) : fallback;
}

} // namespace

bool GMesh::PrepareTangents() {
    if (tangentBuffer) return false;
    const MeshView view(*this);
    std::vector<Vector3> tangents(vertexCount, Vector3{0, 0, 0});
    std::vector<Vector3> bitangents(vertexCount, Vector3{0, 0, 0});
    uint32_t corners[3];
    for (uint32_t t = 0; t < view.TriangleCount(); ++t) {
        if (!view.Triangle(t, corners)) continue;
        Vector3 p[3];
        float u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = view.Position(corners[k]);
            view.TextureCoordinate(corners[k], u[k], v[k]);
        }
        const Vector3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        const float du1 = u[1] - u[0], dv1 = v[1] - v[0], du2 = u[2] - u[0], dv2 = v[2] - v[0];
        const float det = du2 * dv1 - dv2 * du1;
        Vector3 tangent = FixedTangent, bitangent = FixedBitangent;
        if (det != 0) {
            const float r = 1 / det;
            tangent = NormalizeOr((e2 * dv1 - e1 * dv2) * r, FixedTangent);
            bitangent = NormalizeOr((e1 * du2 - e2 * du1) * r, FixedBitangent);
        }
        for (uint32_t corner : corners) {
            tangents[corner] = tangents[corner] + tangent;
            bitangents[corner] = bitangents[corner] + bitangent;
        }
    }
    tangentBuffer = std::make_unique<GVertexBuffer>(vertexCount, MeshTangentVertexBytes);
    GVertexBufferLock lock = tangentBuffer->Lock();
    if (auto* out = static_cast<uint8_t*>(lock.Data())) {
        for (uint32_t i = 0; i < vertexCount; ++i) {
            const Vector3 pair[2] = {NormalizeOr(tangents[i], FixedTangent),
                                     NormalizeOr(bitangents[i], FixedBitangent)};
            std::memcpy(out + size_t{i} * MeshTangentVertexBytes, pair, sizeof pair);
        }
    }
    return true;
}
