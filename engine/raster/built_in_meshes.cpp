// The built-in primitive meshes: a 26-vertex geodesic sphere (static and skinned) and a cube.
#include "raster/raster_built_ins.h"

#include "raster/g_index_buffer.h"
#include "raster/g_mesh.h"
#include "raster/g_vertex_buffer.h"
#include "stx/det_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Fills the vertex and index buffers of a mesh whose counts the caller has already set, as a unit
// sphere or a cube from -1 to 1. Both fillers check the counts, write the vertices, then the
// indices, then fixed bounds, and return false when a check or a lock fails. The sphere is the
// surface of a 3 x 3 x 3 lattice pushed out to length 1: AppendQuadBand joins four of its faces
// and AppendSideFaces the other two.
constexpr float Pi = 3.14159265358979323846f;

// Lattice point of sphere vertex 9i + 3j + k.
Vector3 LatticePoint(uint32_t vertex) {
    // Vertex 14 has i = 1, j = 1, k = 2 and lies at (1, 0, 0); vertex 13 is the centre.
    const int i = static_cast<int>(vertex / 9), j = static_cast<int>(vertex / 3 % 3),
              k = static_cast<int>(vertex % 3);
    return {static_cast<float>(k - 1), static_cast<float>(j - 1), static_cast<float>(1 - i)};
}

void WriteSphereVertex(uint8_t* out, uint32_t vertex) {
    MeshStaticVertex v{};
    const Vector3 p = LatticePoint(vertex);
    const float length = stx::math::length(p);
    // The lattice's centre has no direction: it stays zero, and no triangle uses it.
    if (length > 0) {
        v.position = {p.x / length, p.y / length, p.z / length};
        // On a unit sphere around the origin the outward normal equals the position.
        v.normal = v.position;
        v.v = 0.5f + 0.5f * v.position.y;
        const float r = std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y);
        // The point (1, 0, 0) gets u = 0.5 and (-1, 0, 0) gets 1. With r = 0, at (0, 0, 1) and (0,
        // 0, -1), the ratio would be 0 / 0, so u is fixed at 0.5. The clamp keeps rounding from
        // pushing the ratio outside the arc cosine's domain.
        v.u = r > 0 ? 0.5f + 0.5f * r * stx::det::Acos(std::clamp(v.position.x / r, -1.0f, 1.0f)) / Pi : 0.5f;
    }
    std::memcpy(out, &v, sizeof(v));
}

// The two faces with constant x, by the rule the bands follow: each square split along the diagonal
// from its lowest-numbered corner, both triangles wound counter-clockwise seen from outside.
void AppendSideFaces(uint16_t*& cursor) {
    for (int k : {0, 2}) {
        const float outward = k == 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const auto low = static_cast<uint16_t>(9 * i + 3 * j + k);
                // Adding 12 steps both i and j by one, which gives the opposite corner of the
                // square.
                const auto high = static_cast<uint16_t>(low + 12);
                uint16_t p = static_cast<uint16_t>(low + 3), q = static_cast<uint16_t>(low + 9);
                const Vector3 l = LatticePoint(low);
                const Vector3 turn = stx::math::cross(LatticePoint(p) - l, LatticePoint(high) - l);
                // The sign of the cross product's x tells which way the first triangle faces.
                // Square 0, 3, 12, 9 at x = -1 already faces outward; its counterpart at x = 1
                // starts 2, 5, 14, faces inward and becomes 2, 11, 14.
                if (turn.x * outward < 0) std::swap(p, q);
                for (uint16_t index : {low, p, high, low, high, q})
                    *cursor++ = index;
            }
    }
}

struct CubeFace {
    // Corners 0, 1, 2 and 2, 1, 3 form the face's triangles, so their order sets the winding:
    // counter-clockwise seen from outside.
    Vector3 normal;
    Vector3 corners[4];
    // Which coordinates give the texture's u (outer) and v (inner).
    int outer, inner;
};

constexpr CubeFace CubeFaces[6] = {
    {{0, 0, 1}, {{-1, 1, 1}, {-1, -1, 1}, {1, 1, 1}, {1, -1, 1}}, 0, 1},
    {{0, 0, -1}, {{1, 1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, -1}}, 0, 1},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, -1}, {1, 1, 1}}, 0, 2},
    {{0, -1, 0}, {{1, -1, -1}, {1, -1, 1}, {-1, -1, -1}, {-1, -1, 1}}, 0, 2},
    {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, 1}, {1, 1, -1}}, 1, 2},
    {{-1, 0, 0}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}}, 1, 2},
};

float Coordinate(const Vector3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void SetBounds(GMesh& mesh, float sphereRadius, float cylinderRadius) {
    MeshBounds bounds;
    bounds.boxMinimum = {-1, -1, -1};
    bounds.boxMaximum = {1, 1, 1};
    bounds.centre = {0, 0, 0};
    bounds.sphereRadius = sphereRadius;
    bounds.cylinderRadius = cylinderRadius;
    MeshBounds::ChooseShape(bounds, false);
    mesh.bounds = bounds;
    mesh.boundsStale = false;
}

} // namespace

// Appends two neighbouring squares, 12 indices, starting at vertices a and a + 1; b to e are
// offsets from each start. The band 0, 1, 4, 4, 3 gives 0, 1, 4, 0, 4, 3 and then 1, 2, 5, 1, 5,
// 4. The cursor moves on, so the buffer must have room.
void AppendQuadBand(uint16_t*& cursor, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e) {
    for (uint16_t s : {a, static_cast<uint16_t>(a + 1)})
        for (uint16_t index : {s, static_cast<uint16_t>(s + b), static_cast<uint16_t>(s + c), s,
                               static_cast<uint16_t>(s + d), static_cast<uint16_t>(s + e)})
            *cursor++ = index;
}

bool FillGeoSphere(GMesh& mesh) {
    // The loops below write fixed amounts, so the counts must match: 27 lattice points, and 6
    // faces of 4 squares with 2 triangles each.
    if (!mesh.vertexBuffer || !mesh.indexBuffer || mesh.vertexCount != 27 || mesh.triangleCount != 48)
        return false;
    const uint32_t stride = mesh.animated ? MeshSkinnedVertexBytes : MeshStaticVertexBytes;
    {
        GVertexBufferLock lock = mesh.vertexBuffer->Lock();
        auto* out = static_cast<uint8_t*>(lock.Data());
        if (!out) return false;
        for (uint32_t vertex = 0; vertex < 27; ++vertex) {
            uint8_t* at = out + vertex * stride;
            WriteSphereVertex(at, vertex);
            if (mesh.animated) {
                // The whole sphere follows bone 1.
                const uint8_t skin[8] = {1, 0, 0, 0, 255, 0, 0, 0};
                std::memcpy(at + MeshStaticVertexBytes, skin, sizeof(skin));
            }
        }
    }
    GVertexBufferLock lock = mesh.indexBuffer->Lock(48 * 3);
    auto* cursor = static_cast<uint16_t*>(lock.Data());
    if (!cursor) return false;
    // The first four bands cover z = 1 and z = -1, the last four y = -1 and y = 1. That makes 32
    // triangles, and the side faces add the other 16.
    const uint16_t bands[8][5] = {{0, 1, 4, 4, 3},   {3, 1, 4, 4, 3},   {18, 4, 1, 3, 4},
                                  {21, 4, 1, 3, 4},  {0, 10, 1, 9, 10}, {9, 10, 1, 9, 10},
                                  {6, 1, 10, 10, 9}, {15, 1, 10, 10, 9}};
    for (const auto& band : bands)
        AppendQuadBand(cursor, band[0], band[1], band[2], band[3], band[4]);
    AppendSideFaces(cursor);
    SetBounds(mesh, 1.0f, 1.0f);
    return true;
}

bool FillCube(GMesh& mesh) {
    // Corners are not shared between faces, since each face has its own normal and texture
    // coordinates: 6 * 4 = 24. Skinned meshes are refused because the vertices are written as an
    // array of MeshStaticVertex.
    if (!mesh.vertexBuffer || !mesh.indexBuffer || mesh.vertexCount != 24 || mesh.triangleCount != 12 ||
        mesh.animated)
        return false;
    {
        GVertexBufferLock lock = mesh.vertexBuffer->Lock();
        auto* out = static_cast<MeshStaticVertex*>(lock.Data());
        if (!out) return false;
        for (uint32_t f = 0; f < 6; ++f)
            for (uint32_t c = 0; c < 4; ++c) {
                const CubeFace& face = CubeFaces[f];
                const Vector3& corner = face.corners[c];
                out[4 * f + c] = {corner, face.normal, Coordinate(corner, face.outer) * 0.5f + 0.5f,
                                  Coordinate(corner, face.inner) * 0.5f + 0.5f};
            }
    }
    GVertexBufferLock lock = mesh.indexBuffer->Lock(12 * 3);
    auto* indices = static_cast<uint16_t*>(lock.Data());
    if (!indices) return false;
    for (uint16_t f = 0; f < 6; ++f) {
        const auto b = static_cast<uint16_t>(4 * f);
        const uint16_t face[6] = {
            b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
        std::copy_n(face, 6, indices + 6 * f);
    }
    // Corners lie sqrt(3) from the centre, and sqrt(2) when one axis is left out.
    SetBounds(mesh, std::sqrt(3.0f), std::sqrt(2.0f));
    return true;
}
