// Small writers of mesh, animation and bounds-cache files for tests, and byte patching for damaged ones.
#pragma once

#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/mesh_bounds_cache.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace test {

// Builds the bytes of mesh and animation files in memory so that tests can load well-formed or
// deliberately damaged ones. Values are appended to a growing string, and the file structures
// below call it in the order in which the fields lie in the file. Counts and tags are written
// explicitly, since nothing adds them automatically. The finished string can be patched at a known
// offset before it is saved.
class Bytes {
public:
    // Copies the object's memory as it stands, in host byte order and with any padding. That suits
    // plain data only; a std::string passed here would store its internals, so text goes through
    // Text.
    template <class T> Bytes& Put(const T& value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    // Writes no count of its own; callers put one first where the format has it.
    template <class T> Bytes& PutAll(const std::vector<T>& values) {
        for (const T& value : values)
            Put(value);
        return *this;
    }
    // Adds neither a length nor a terminating zero.
    Bytes& Text(const std::string& text) {
        bytes_ += text;
        return *this;
    }
    const std::string& str() const { return bytes_; }
    // This conversion lets the str() functions below return a Bytes object directly as a string.
    operator std::string() const { return bytes_; }

private:
    std::string bytes_;
};

// Overwrites four bytes in place and never grows the string, so offset + 4 must not exceed its
// size. The copy through memcpy works at unaligned offsets too.
inline void PatchU32(std::string& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

inline MeshStaticVertex StaticVertex(Vector3 position, float u = 0, float v = 0) {
    return {position, {0, 0, 1}, u, v};
}

// The default weights give the first bone the full 255 and the others nothing.
inline MeshSkinnedVertex SkinnedVertex(Vector3 position, std::array<uint8_t, 4> bones,
                                       std::array<uint8_t, 4> weights = {255, 0, 0, 0}) {
    MeshSkinnedVertex vertex{position, {0, 0, 1}, 0, 0, {}, {}};
    std::memcpy(vertex.boneIndices, bones.data(), 4);
    std::memcpy(vertex.boneWeights, weights.data(), 4);
    return vertex;
}

// Offsets of the counts in a static file: vertex count 8, triangle count 12, record count 48.
struct StaticMeshFile {
    // The id must stay eight characters long for the offsets above to hold.
    std::string id = "v0003STM";
    std::vector<MeshStaticVertex> vertices;
    std::vector<uint16_t> indices;
    // The box and radii are written as given and are not worked out from the vertices.
    Vector3 boxMinimum, boxMaximum;
    float sphereRadius = 0, cylinderRadius = 0;
    std::vector<std::array<uint8_t, MeshRecordBytes>> records;
    std::string trailer;

    // The vertex count comes before the triangle count, but the indices come before the vertices.
    // With 12-byte vectors the record count falls at 8 + 4 + 4 + 12 + 12 + 4 + 4 = 48. The
    // division by 3 rounds down, so seven indices are counted as two triangles though all seven
    // are written.
    std::string str() const {
        Bytes out;
        out.Text(id)
            .Put(uint32_t(vertices.size()))
            .Put(uint32_t(indices.size() / 3))
            .Put(boxMinimum)
            .Put(boxMaximum)
            .Put(sphereRadius)
            .Put(cylinderRadius)
            .Put(uint32_t(records.size()))
            .PutAll(indices)
            .PutAll(vertices)
            .PutAll(records)
            .Text(trailer);
        return out;
    }
};

// Leaves the box, radii, records and trailer at their defaults for the test to fill in afterwards.
inline StaticMeshFile StaticMesh(std::vector<MeshStaticVertex> vertices, std::vector<uint16_t> indices,
                                 std::string id = "v0003STM") {
    StaticMeshFile file;
    file.id = std::move(id);
    file.vertices = std::move(vertices);
    file.indices = std::move(indices);
    return file;
}

// Version 3 ("v003ANMB"): 40-byte vertices. Counts at offsets 8 and 12.
struct SkinnedMeshFile {
    SkinnedMeshFile(std::vector<MeshSkinnedVertex> vertices, std::vector<uint16_t> indices,
                    std::string trailer = {})
        : vertices(std::move(vertices)), indices(std::move(indices)), trailer(std::move(trailer)) {}

    std::vector<MeshSkinnedVertex> vertices;
    std::vector<uint16_t> indices;
    std::string trailer;

    std::string str() const {
        Bytes out;
        out.Text("v003ANMB").Put(uint32_t(vertices.size())).Put(uint32_t(indices.size() / 3));
        return out.PutAll(indices).PutAll(vertices).Text(trailer);
    }
};

// Version 2 ("v002ANMB"): 36-byte vertices whose bone is one float.
struct SkinnedVersion2MeshFile {
    struct Vertex {
        Vector3 position;
        Vector3 normal{0, 0, 1};
        float u = 0, v = 0;
        float bone = 0;
    };
    SkinnedVersion2MeshFile(std::vector<Vertex> vertices, std::vector<uint16_t> indices,
                            std::string trailer = {})
        : vertices(std::move(vertices)), indices(std::move(indices)), trailer(std::move(trailer)) {}

    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::string trailer;

    std::string str() const {
        Bytes out;
        out.Text("v002ANMB").Put(uint32_t(vertices.size())).Put(uint32_t(indices.size() / 3)).PutAll(indices);
        // Written field by field, 12 + 12 + 4 + 4 + 4 = 36 bytes, so the layout of the structure
        // has no influence on the file.
        for (const Vertex& v : vertices)
            out.Put(v.position).Put(v.normal).Put(v.u).Put(v.v).Put(v.bone);
        return out.Text(trailer);
    }
};

// Gives a tagged record that can be passed as the trailer of a mesh file.
inline std::string PortTag(const MeshPortRecord& port) {
    return Bytes().Text("port").Put(port);
}

// A key is a quaternion with w last, followed by the translation.
inline AnimationKey Rotation(float x, float y, float z, float w, Vector3 t = {0, 0, 0}) {
    return {x, y, z, w, t.x, t.y, t.z};
}
// The quaternion 0, 0, 0, 1 is the identity, so the key moves without turning.
inline AnimationKey Translation(Vector3 t) {
    return {0, 0, 0, 1, t.x, t.y, t.z};
}

// The header (frame count at offset 4, length at 8) followed by the chunks added.
class AnimationFile {
public:
    AnimationFile(uint32_t frames, float length, Vector3 boxMinimum = {}, Vector3 boxMaximum = {},
                  float radius = 0, float horizontalRadius = 0)
        : frames_(frames) {
        out_.Text("v002")
            .Put(frames)
            .Put(length)
            .Put(boxMinimum)
            .Put(boxMaximum)
            .Put(radius)
            .Put(horizontalRadius);
    }
    // Keys frame-major: frames x values.size() of them.
    AnimationFile& Bones(const std::vector<uint32_t>& values, const std::vector<AnimationKey>& keys) {
        // No key count is stored. Two frames and three values need six keys: three for frame 0,
        // then three for frame 1.
        out_.Text("meshtrns").Put(uint32_t(values.size())).PutAll(values).PutAll(keys);
        return *this;
    }
    // The count is passed separately from the keys, so a test can make the two disagree.
    AnimationFile& Effects(uint32_t count, const std::vector<AnimationKey>& keys) {
        out_.Text("efcttrns").Put(count).PutAll(keys);
        return *this;
    }
    AnimationFile& Events(const std::vector<AnimationEvent>& events) {
        out_.Text("evntlist").Put(uint32_t(events.size())).PutAll(events);
        return *this;
    }
    AnimationFile& EffectProperty(uint32_t id, const std::vector<uint32_t>& values,
                                  const std::vector<uint32_t>& frameValues) {
        // Only the first list is preceded by its length; the per-frame values follow without one.
        out_.Text("efctprop").Put(id).Put(uint32_t(values.size())).PutAll(values).PutAll(frameValues);
        return *this;
    }
    AnimationFile& RootPositions() {
        out_.Text("rootposn");
        // Writes one position per frame with x equal to the frame number, so three frames give x =
        // 0, 1, 2 and a wrong frame is easy to spot.
        for (uint32_t f = 0; f < frames_; ++f)
            out_.Put(Vector3{float(f), 0, 0});
        return *this;
    }
    // Appends bytes unchanged, for chunks that the other methods cannot produce.
    AnimationFile& Raw(const std::string& bytes) {
        out_.Text(bytes);
        return *this;
    }
    std::string str() const { return out_; }

private:
    // Kept from the constructor because the root positions chunk needs one entry for each frame.
    uint32_t frames_;
    Bytes out_;
};

inline MeshBounds BoundsOf(Vector3 minimum, Vector3 maximum, float sphere, float cylinder, uint32_t kind) {
    MeshBounds bounds;
    bounds.boxMinimum = minimum;
    bounds.boxMaximum = maximum;
    // The centre is derived, not passed: a box from (0, 0, 0) to (2, 4, 6) has its centre at (1,
    // 2, 3).
    bounds.centre = (minimum + maximum) * 0.5f;
    bounds.sphereRadius = sphere;
    bounds.cylinderRadius = cylinder;
    bounds.shapeKind = kind;
    return bounds;
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different here, and two identical NaNs
// as equal.
inline bool SameBounds(const MeshBounds& a, const MeshBounds& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace test
