// Mesh files: the four layouts by their identifiers, each count checked against the bytes the file
// has left and each triangle against the vertex count before the mesh takes anything.
#include "raster/g_mesh.h"

#include "base/engine_log.h"
#include "raster/g_index_buffer.h"
#include "raster/g_vertex_buffer.h"
#include "raster/stream_bytes_left.h"
#include "stx/stream_io.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace {

// Turns a mesh file into a mesh's content without touching the mesh until the whole file has been
// read. GMesh::Load compares the first eight bytes with the known identifiers and hands the
// matching layout to a MeshReader, which fills a local MeshContent in file order: header, indices,
// vertices, records, trailer. Damage found on the way is thrown as DamagedMesh, caught in Load,
// logged and answered with false. Only a complete content is moved into the mesh; a static file
// also supplies bounds, which stay marked stale so that CalcBounds replaces them.
constexpr size_t FileIdBytes = 8;
constexpr uint64_t IndexBytes = 2;
// Two counts (8 bytes), two box corners (24), two radii (8) and the record count (4) make 44.
constexpr uint64_t StaticHeaderBytes = 44;
constexpr uint64_t SkinnedHeaderBytes = 8;
constexpr uint64_t SkinnedVersion2VertexBytes = 36;
constexpr float SkinnedEyeDistance = 500;

// The two static layouts differ only in whether the trailer may hold "walk" data; the skinned ones
// also differ in the size of a stored vertex.
enum class MeshLayout { StaticVersion2, SkinnedVersion2, StaticVersion3, SkinnedVersion3 };

// The identifier is compared as exactly eight bytes, so its terminating zero takes no part.
struct LayoutId {
    const char* id;
    MeshLayout layout;
};
// In the order the identifiers are compared.
constexpr LayoutId Layouts[] = {{"v002STMB", MeshLayout::StaticVersion2},
                                {"v002ANMB", MeshLayout::SkinnedVersion2},
                                {"v0003STM", MeshLayout::StaticVersion3},
                                {"v003ANMB", MeshLayout::SkinnedVersion3}};

// Why a file is refused; thrown inside the reader only.
struct DamagedMesh {
    std::string why;
};

// Reads straight through the stream, so the order of the calls in Read is the order of the parts
// in the file. One reader serves one file: it keeps references to the stream and the content, and
// both must outlive it.
class MeshReader {
public:
    MeshReader(stx::abstract_reader& in, MeshLayout layout, MeshContent& out)
        : in_(in), layout_(layout), out_(out) {}

    // The box and radii of a static header; none for skinned layouts.
    std::optional<MeshBounds> Read() {
        const bool isStatic = layout_ == MeshLayout::StaticVersion2 || layout_ == MeshLayout::StaticVersion3;
        out_.animated = !isStatic;
        std::optional<MeshBounds> headerBounds;
        if (isStatic) {
            headerBounds = ReadStaticHeader();
            ReadIndices();
            ReadVertices(MeshStaticVertexBytes);
            ReadRecords();
            const MeshBounds& b = *headerBounds;
            // The default eye lies one box height below the box in y: a box from y 0 to y 10 puts
            // it at y -10. It is set before the trailer is read, so a "port" record there replaces
            // it.
            out_.port.eye = {b.centre.x, b.boxMinimum.y - (b.boxMaximum.y - b.boxMinimum.y), b.centre.z};
        } else {
            Need(SkinnedHeaderBytes);
            out_.vertexCount = U32();
            out_.triangleCount = U32();
            const uint64_t vertexBytes =
                layout_ == MeshLayout::SkinnedVersion2 ? SkinnedVersion2VertexBytes : MeshSkinnedVertexBytes;
            // Both products are 64-bit, so large counts cannot wrap to a small sum and pass. Ten
            // triangles and eight version 2 vertices need 60 + 288 = 348 bytes.
            Need(uint64_t{out_.triangleCount} * 3 * IndexBytes + out_.vertexCount * vertexBytes);
            ReadIndices();
            if (layout_ == MeshLayout::SkinnedVersion2)
                ReadVersion2SkinnedVertices();
            else
                ReadVertices(MeshSkinnedVertexBytes);
            // A skinned header has no box to place the eye by, so a fixed distance along y serves
            // until a "port" record replaces it.
            out_.port.eye = {0, -SkinnedEyeDistance, 0};
        }
        ReadTrailer(layout_ == MeshLayout::StaticVersion2 || layout_ == MeshLayout::SkinnedVersion2);
        return headerBounds;
    }

private:
    uint32_t U32() { return stx::read_value<uint32_t>(in_); }

    // Compares with what is left at the moment of the call, so it has to run before the bytes it
    // covers are read. Calling it before buffers are made keeps a damaged count from asking for
    // memory the file could never fill. Bytes beyond the need are allowed, since the trailer
    // follows.
    void Need(uint64_t bytes) {
        if (bytes > StreamBytesLeft(in_)) throw DamagedMesh{"its counts exceed the file"};
    }

    MeshBounds ReadStaticHeader() {
        Need(StaticHeaderBytes);
        MeshBounds bounds;
        out_.vertexCount = U32();
        out_.triangleCount = U32();
        bounds.boxMinimum = stx::read_value<Vector3>(in_);
        bounds.boxMaximum = stx::read_value<Vector3>(in_);
        bounds.sphereRadius = stx::read_value<float>(in_);
        bounds.cylinderRadius = stx::read_value<float>(in_);
        recordCount_ = U32();
        bounds.centre = (bounds.boxMinimum + bounds.boxMaximum) * 0.5f;
        // The header is already consumed here, so this covers the indices, vertices and records
        // that follow it.
        Need(uint64_t{out_.triangleCount} * 3 * IndexBytes +
             uint64_t{out_.vertexCount} * MeshStaticVertexBytes + uint64_t{recordCount_} * MeshRecordBytes);
        return bounds;
    }

    void ReadIndices() {
        const uint32_t indexCount = out_.triangleCount * 3;
        out_.indexBuffer = std::make_unique<GIndexBuffer>(indexCount);
        GVertexBufferLock lock = out_.indexBuffer->Lock(indexCount);
        if (!lock.Data()) throw DamagedMesh{"its triangles do not fit a buffer"};
        auto* indices = static_cast<uint16_t*>(lock.Data());
        in_.read(indices, static_cast<uint32_t>(indexCount * IndexBytes));
        // Checked once here, while the indices are still locked. The vertex count must already be
        // set, which is why both headers are read before any index.
        for (uint32_t i = 0; i < indexCount; ++i)
            if (indices[i] >= out_.vertexCount)
                throw DamagedMesh{"a triangle names vertex " + std::to_string(indices[i]) + " of " +
                                  std::to_string(out_.vertexCount)};
    }

    // A locked, writable system copy of vertexCount vertices of that size.
    uint8_t* NewVertices(GVertexBufferLock& lock, uint32_t vertexBytes) {
        // The lock belongs to the caller because the returned pointer is good only while the
        // buffer stays locked; a lock local to this method would end on return.
        out_.vertexBuffer = std::make_unique<GVertexBuffer>(out_.vertexCount, vertexBytes);
        lock = out_.vertexBuffer->Lock();
        if (!lock.Data()) throw DamagedMesh{"its vertices do not fit a buffer"};
        return static_cast<uint8_t*>(lock.Data());
    }

    void ReadVertices(uint32_t vertexBytes) {
        GVertexBufferLock lock;
        uint8_t* vertices = NewVertices(lock, vertexBytes);
        in_.read(vertices, out_.vertexCount * vertexBytes);
    }

    // 36-byte vertices whose one bone number is a float: it becomes the whole bone-index word (so
    // its low byte is the first index) with the first weight full and the others empty.
    void ReadVersion2SkinnedVertices() {
        // The stored vertices are smaller than those of the buffer, so they are read aside and
        // widened one by one instead of being read in place.
        std::vector<uint8_t> stored(size_t{out_.vertexCount} * SkinnedVersion2VertexBytes);
        if (!stored.empty()) in_.read(stored.data(), static_cast<uint32_t>(stored.size()));
        GVertexBufferLock lock;
        uint8_t* vertices = NewVertices(lock, MeshSkinnedVertexBytes);
        for (uint32_t v = 0; v < out_.vertexCount; ++v) {
            const uint8_t* from = stored.data() + size_t{v} * SkinnedVersion2VertexBytes;
            uint8_t* to = vertices + size_t{v} * MeshSkinnedVertexBytes;
            std::memcpy(to, from, MeshStaticVertexBytes);
            float bone;
            std::memcpy(&bone, from + MeshStaticVertexBytes, sizeof bone);
            // Truncation of a float outside the 32-bit integers (or not a number) is undefined.
            if (!(bone > -2147483649.0f && bone < 2147483648.0f))
                throw DamagedMesh{"a bone number is not one"};
            // A bone number of 6.0 becomes the word 6, so the index bytes are 6, 0, 0, 0.
            // SkinPosition divides an index by 3, so this vertex follows bone 2.
            const uint32_t word = static_cast<uint32_t>(static_cast<int32_t>(bone));
            std::memcpy(to + offsetof(MeshSkinnedVertex, boneIndices), &word, sizeof word);
            // SkinPosition divides weights by 255, so the first bone counts fully and the other
            // three add nothing. SkinBonesWithin still checks all four indices, whatever their
            // weights.
            const uint8_t weights[4] = {255, 0, 0, 0};
            std::memcpy(to + offsetof(MeshSkinnedVertex, boneWeights), weights, sizeof weights);
        }
    }

    void ReadRecords() {
        out_.records.resize(size_t{recordCount_} * MeshRecordBytes);
        if (!out_.records.empty()) in_.read(out_.records.data(), static_cast<uint32_t>(out_.records.size()));
    }

    // Tags until the end of the file: "port" with the camera, "walk" with 4 unused bytes (version 2
    // only); any other tag has no data.
    void ReadTrailer(bool hasWalk) {
        // Each pass consumes at least the four bytes of a tag, so the loop ends. If "port" occurs
        // more than once, the last one stands.
        while (StreamBytesLeft(in_) > 0) {
            char tag[4];
            if (StreamBytesLeft(in_) < sizeof tag) throw DamagedMesh{"the file ends inside a trailer tag"};
            in_.read(tag, sizeof tag);
            if (std::memcmp(tag, "port", 4) == 0) {
                if (StreamBytesLeft(in_) < sizeof(MeshPortRecord))
                    throw DamagedMesh{"its port record is cut"};
                out_.port = stx::read_value<MeshPortRecord>(in_);
            } else if (hasWalk && std::memcmp(tag, "walk", 4) == 0) {
                if (StreamBytesLeft(in_) < 4) throw DamagedMesh{"its walk record is cut"};
                // Read only to move past it. In version 3 files "walk" counts as a tag without
                // data, and the next four bytes are taken as a tag.
                U32();
            }
        }
    }

    stx::abstract_reader& in_;
    MeshLayout layout_;
    MeshContent& out_;
    // Set by ReadStaticHeader and used by ReadRecords; it is a count of records, not of bytes.
    uint32_t recordCount_ = 0;
};

void LogLoadError(const std::string& name, const std::string& what) {
    engine_log << "Mesh Load Error \"" << name << "\" " << what << std::endl;
}

} // namespace

bool GMesh::Load(std::shared_ptr<stx::abstract_reader> stream) {
    if (!stream) return false;
    // A file shorter than eight bytes leaves the zeros in place, which match no identifier, so it
    // is refused as an invalid ID.
    char id[FileIdBytes] = {};
    if (StreamBytesLeft(*stream) >= FileIdBytes) stream->read(id, FileIdBytes);
    const LayoutId* layout = nullptr;
    for (const LayoutId& candidate : Layouts)
        if (std::memcmp(id, candidate.id, FileIdBytes) == 0) layout = &candidate;
    if (!layout) {
        LogLoadError(name, "invalid file ID");
        return false;
    }
    // The port record keeps whatever the new file does not set.
    MeshContent content;
    content.port = port;
    std::optional<MeshBounds> headerBounds;
    // Everything read so far sits in the local content, so each failure below drops it and leaves
    // the mesh as it was.
    try {
        headerBounds = MeshReader(*stream, layout->layout, content).Read();
    } catch (const DamagedMesh& damaged) {
        LogLoadError(name, "damaged: " + damaged.why);
        return false;
    } catch (const stx::abstract_reader::past_end_exception&) {
        LogLoadError(name, "damaged: the file ends early");
        return false;
    } catch (const std::bad_alloc&) {
        LogLoadError(name, "damaged: too large to hold");
        return false;
    }
    // Moves only the MeshContent part; the name and the bounds are not part of this assignment.
    static_cast<MeshContent&>(*this) = std::move(content);
    if (headerBounds) {
        // The header holds no shape kind, so the present one is carried across the assignment. The
        // header's box and radii serve until CalcBounds sees the stale flag and computes its own.
        const uint32_t shapeKind = bounds.shapeKind;
        bounds = *headerBounds;
        bounds.shapeKind = shapeKind;
        boundsStale = true;
    }
    return true;
}
