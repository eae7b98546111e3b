// The walk-mesh file loader.
#include "gpath_mesh_real.h"

#include "stx/abstract_stream.h"

#include <cstring>

namespace {

// Decodes a walk mesh from a stream: a 44-byte header tagged "WALK", then 6 index bytes per
// triangle, then 12 bytes per vertex. read_mesh reads these in order into local arrays, turns the
// triangles one way round and collects ground edges from the result. The mesh is filled only after
// the last check, so a refused stream leaves it unchanged. load_walk_mesh turns a null reader or
// an early end into false.
constexpr uint32_t header_size = 44;

// Little-endian whatever the host's byte order: 2C 01 00 00 gives 300.
uint32_t read_u32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float read_f32(const unsigned char* bytes) {
    const uint32_t bits = read_u32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

path_point3 read_point(const unsigned char* bytes) {
    return {read_f32(bytes), read_f32(bytes + 4), read_f32(bytes + 8)};
}

// (yb - ya)(xc - xa) - (yc - ya)(xb - xa) < 0: counter-clockwise with x right and y up.
bool wound(const path_point3& a, const path_point3& b, const path_point3& c) {
    // For (0,0), (1,0), (0,1) this is 0 * 0 - 1 * 1 = -1, so true; a triangle without area gives 0
    // and false.
    return (b.y - a.y) * (c.x - a.x) - (c.y - a.y) * (b.x - a.x) < 0.0f;
}

bool read_mesh(gpath_mesh_real& mesh, stx::abstract_reader& reader) {
    unsigned char header[header_size];
    reader.read(header, 4);
    if (std::memcmp(header, "WALK", 4) != 0) return false;
    reader.read(header + 4, header_size - 4);
    const uint64_t vertexCount = read_u32(header + 4);
    const uint64_t triangleCount = read_u32(header + 8);
    // Counts from content are checked against the bytes that are really there before anything is
    // allocated, so a corrupt count cannot ask for gigabytes.
    const int64_t position = reader.position();
    const uint64_t remaining = position >= 0 && reader.size() > static_cast<uint64_t>(position)
                                   ? reader.size() - static_cast<uint64_t>(position)
                                   : 0;
    // Both counts are below 2^32 and widened to 64 bits, so the sum cannot wrap. Two triangles and
    // four vertices need 12 + 48 = 60 bytes; extra bytes are accepted.
    if (triangleCount * 6 + vertexCount * 12 > remaining) return false;

    std::vector<unsigned char> indexBytes(triangleCount * 6);
    std::vector<unsigned char> vertexBytes(vertexCount * 12);
    if (!indexBytes.empty()) reader.read(indexBytes.data(), static_cast<uint32_t>(indexBytes.size()));
    if (!vertexBytes.empty()) reader.read(vertexBytes.data(), static_cast<uint32_t>(vertexBytes.size()));

    std::vector<uint16_t> indices(triangleCount * 3);
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<uint16_t>(indexBytes[2 * i] | indexBytes[2 * i + 1] << 8);
        // The loops below index the vertices unchecked, so one index out of range refuses the
        // mesh.
        if (indices[i] >= vertexCount) return false;
    }
    std::vector<path_point3> vertices(vertexCount);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = read_point(vertexBytes.data() + 12 * i);

    // Swapping the first and third corners reverses the turn. This comes before the ground edges,
    // whose direction follows the corner order.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        if (!wound(vertices[indices[t]], vertices[indices[t + 1]], vertices[indices[t + 2]]))
            std::swap(indices[t], indices[t + 2]);

    std::vector<gpath_mesh_real::ground_edge> groundEdges;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const path_point3& a = vertices[indices[t]];
        const path_point3& b = vertices[indices[t + 1]];
        const path_point3& c = vertices[indices[t + 2]];
        // An edge counts when both ends are at or below z = 0: heights 0, 0, 2 give only a to b.
        // An edge shared by two triangles is stored once for each.
        if (a.z <= 0.0f) {
            if (b.z <= 0.0f) groundEdges.push_back({a, b});
            if (c.z <= 0.0f) groundEdges.push_back({c, a});
        }
        if (b.z <= 0.0f && c.z <= 0.0f) groundEdges.push_back({b, c});
    }

    mesh.bounds_min = read_point(header + 12);
    mesh.bounds_max = read_point(header + 24);
    mesh.radius = read_f32(header + 36);
    mesh.flat_radius = read_f32(header + 40);
    mesh.indices = std::move(indices);
    mesh.vertices = std::move(vertices);
    mesh.ground_edges = std::move(groundEdges);
    return true;
}

} // namespace

bool load_walk_mesh(gpath_mesh_real& mesh, std::shared_ptr<stx::abstract_reader> reader) {
    if (!reader) return false;
    bool loaded = false;
    try {
        loaded = read_mesh(mesh, *reader);
    } catch (const stx::abstract_reader::past_end_exception&) {
        loaded = false;
    }
    reader.reset();
    return loaded;
}
