// MeshView: read-only access to a mesh's vertices and triangles in either vertex layout.
#pragma once

#include "raster/g_index_buffer.h"
#include "raster/g_mesh.h"
#include "raster/g_vertex_buffer.h"

#include <cstddef>
#include <cstring>

// Locks both buffers for reading (the system copies, so no device is needed) for its lifetime.
// Triangles that name a missing vertex, which a mesh built in code may hold, are reported as absent.
class MeshView {
public:
    explicit MeshView(GMesh& mesh)
        : vertexCount_(mesh.vertexCount), triangleCount_(mesh.triangleCount),
          stride_(mesh.animated ? MeshSkinnedVertexBytes : MeshStaticVertexBytes) {
        // Buffers that do not match the counts (a mesh built in code may be inconsistent) give nothing.
        const uint64_t indexCount = uint64_t{3} * triangleCount_;
        if (mesh.vertexBuffer && mesh.vertexBuffer->vertexSize == stride_ &&
            mesh.vertexBuffer->vertexCount >= vertexCount_)
            vertexLock_ = mesh.vertexBuffer->LockReadOnly(vertexCount_);
        if (mesh.indexBuffer && mesh.indexBuffer->indexCount >= indexCount)
            indexLock_ = mesh.indexBuffer->LockReadOnly(static_cast<uint32_t>(indexCount));
        vertices_ = static_cast<const uint8_t*>(vertexLock_.Data());
        indices_ = static_cast<const uint16_t*>(indexLock_.Data());
        if (!vertices_ || !indices_) vertexCount_ = triangleCount_ = 0;
    }

    uint32_t VertexCount() const { return vertexCount_; }
    uint32_t TriangleCount() const { return triangleCount_; }

    Vector3 Position(uint32_t vertex) const {
        Vector3 p;
        std::memcpy(&p, vertices_ + size_t{vertex} * stride_, sizeof p);
        return p;
    }
    // Texture coordinate u, v of either layout.
    void TextureCoordinate(uint32_t vertex, float& u, float& v) const {
        const uint8_t* at = vertices_ + size_t{vertex} * stride_ + offsetof(MeshStaticVertex, u);
        std::memcpy(&u, at, sizeof u);
        std::memcpy(&v, at + sizeof u, sizeof v);
    }
    // Only for skinned meshes.
    MeshSkinnedVertex Skinned(uint32_t vertex) const {
        MeshSkinnedVertex skinned;
        std::memcpy(&skinned, vertices_ + size_t{vertex} * MeshSkinnedVertexBytes, sizeof skinned);
        return skinned;
    }
    // False when the triangle names a vertex the mesh does not have.
    bool Triangle(uint32_t triangle, uint32_t (&corners)[3]) const {
        for (int k = 0; k < 3; ++k) {
            corners[k] = indices_[size_t{triangle} * 3 + k];
            if (corners[k] >= vertexCount_) return false;
        }
        return true;
    }

private:
    uint32_t vertexCount_;
    uint32_t triangleCount_;
    uint32_t stride_;
    GVertexBufferLock vertexLock_;
    GVertexBufferLock indexLock_;
    const uint8_t* vertices_ = nullptr;
    const uint16_t* indices_ = nullptr;
};

// A skinned vertex's position under bone matrices: the sum over its four bones of weight / 255 times
// the bone's matrix applied to the position. The caller has checked every bone number.
inline Vector3 SkinPosition(const MeshSkinnedVertex& vertex, const Matrix3x4* bones) {
    Vector3 posed{0, 0, 0};
    for (int k = 0; k < 4; ++k)
        posed = posed + bones[vertex.boneIndices[k] / 3].Apply(vertex.position) *
                            (static_cast<float>(vertex.boneWeights[k]) / 255.0f);
    return posed;
}

// Whether all four bones of a skinned vertex are among the first boneCount.
inline bool SkinBonesWithin(const MeshSkinnedVertex& vertex, uint32_t boneCount) {
    for (uint8_t index : vertex.boneIndices)
        if (index / 3u >= boneCount) return false;
    return true;
}
