// GMesh: a triangle mesh of the mesh manager, read from "<name>.twm" in one of four layouts (static or
// skinned, versions 2 and 3), with its portrait camera, bounds, ray tests and tangents.
#pragma once

#include "raster/matrix3x4.h"
#include "raster/mesh_bounds.h"
#include "raster/resource_managed.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GAnimation;
class GIndexBuffer;
class GVertexBuffer;

constexpr uint32_t MeshStaticVertexBytes = 32;
constexpr uint32_t MeshSkinnedVertexBytes = 40;
constexpr uint32_t MeshTangentVertexBytes = 24;
constexpr uint32_t MeshRecordBytes = 24;

// Position, normal, texture coordinate; the skinned layout adds four bone-index bytes (three times
// the bone's number, the first row of its matrix in the skinning shader) and four weight bytes (/255).
struct MeshStaticVertex {
    Vector3 position;
    Vector3 normal;
    float u, v;
};
struct MeshSkinnedVertex {
    Vector3 position;
    Vector3 normal;
    float u, v;
    uint8_t boneIndices[4];
    uint8_t boneWeights[4];
};
static_assert(sizeof(MeshStaticVertex) == MeshStaticVertexBytes);
static_assert(sizeof(MeshSkinnedVertex) == MeshSkinnedVertexBytes);

// The camera of the mesh's portrait.
struct MeshPortRecord {
    Vector3 eye{0, 0, 0};
    Vector3 forward{0, 1, 0};
    Vector3 up{0, 0, 1};
    float fieldOfView = 60;
};
static_assert(sizeof(MeshPortRecord) == 40);

// What a mesh file gives; read whole into a fresh copy, so a refused file changes nothing.
struct MeshContent {
    MeshContent();
    MeshContent(MeshContent&&) noexcept;
    MeshContent& operator=(MeshContent&&) noexcept;
    ~MeshContent();

    std::unique_ptr<GVertexBuffer> vertexBuffer;
    // The second stream: tangent and bitangent per vertex, made by PrepareTangents.
    std::unique_ptr<GVertexBuffer> tangentBuffer;
    // Three 16-bit indices per triangle.
    std::unique_ptr<GIndexBuffer> indexBuffer;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    // Skinned: 40-byte vertices; static: 32 bytes.
    bool animated = false;
    // The 24-byte records of the static layouts, kept as read.
    std::vector<uint8_t> records;
    MeshPortRecord port;
};

// Buffers keep their system copies, so a mesh loads, and its bounds are computed, on any thread
// without a device. Loading and unloading run under the manager's lock; the bounds under the bounds
// cache's mutexes; the ray tests and PrepareTangents on the main thread.
class GMesh : public CResourceManaged, public MeshContent {
public:
    GMesh(uint32_t id, std::string name);
    ~GMesh() override;

    // Reads a mesh file. An unknown identifier, or a damaged file (counts beyond its end, a triangle
    // naming a missing vertex, a bad bone number), is logged and refused; nothing of the mesh changes.
    bool Load(std::shared_ptr<stx::abstract_reader> stream) override;
    bool IsLoaded() override { return vertexCount > 0 || !records.empty(); }
    // Drops buffers, counts and records; the port record, bounds and animated bounds stay.
    void Unload() override;

    // The static bounds, taken from the cache or computed once per load; a skinned mesh's as they are.
    const MeshBounds& CalcBounds();
    // The bounds over every frame of an animation, once per animation for the mesh's life; a static
    // mesh's own bounds as they are.
    const MeshBounds& CalcAnimatedBounds(GAnimation& animation);
    // The nearest triangle hit along the line through origin (both ways), measured by the distance
    // plane; best and hit change only for a hit with 0 < distance <= best.
    void IntersectRay(const Matrix3x4& transform, const Vector3& origin, const Vector3& direction,
                      const float plane[4], float& best, bool& hit);
    // The same on the pose of the earlier frame at the time; no hit when a vertex names a bone the
    // animation lacks.
    void IntersectRayAnimated(GAnimation& animation, float time, const Matrix3x4& transform,
                              const Vector3& origin, const Vector3& direction, const float plane[4],
                              float& best, bool& hit);
    // Builds the tangent stream once: true when this call built it.
    bool PrepareTangents();
    // One bit per vertex, set for every vertex some triangle names.
    void MarkUsedVertices(std::vector<bool>& used);
    // New empty buffers for a mesh built in code (the old ones go).
    bool AllocateBuffers(uint32_t vertexCount, uint32_t triangleCount, bool animated);

    MeshBounds bounds;
    // Set by the static loaders until CalcBounds has run; read before its mutex is taken.
    std::atomic<bool> boundsStale = false;
    // By animation resource id; kept across unloads. Guarded by the animated-bounds mutex; entries never
    // move or change once inserted.
    std::unordered_map<uint32_t, MeshBounds> animatedBounds;
};
