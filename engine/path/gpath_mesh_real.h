// A walk mesh: a small triangle mesh whose surface units can walk on above the terrain (walk level 1).
#pragma once

#include "path_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace stx {
class abstract_reader;
}

// Shared by name and held by templates and placed instances; never copied, never changed once loaded.
// Invariants: the index count is a multiple of 3 and every index is below the vertex count.
struct gpath_mesh_real {
    struct ground_edge {
        path_point3 from;
        path_point3 to;
    };

    std::vector<path_point3> vertices;
    std::vector<uint16_t> indices;
    path_point3 bounds_min;
    path_point3 bounds_max;
    float radius = 0.0f;
    float flat_radius = 0.0f;
    // Triangle edges with both ends at z <= 0, where the surface meets the ground.
    std::vector<ground_edge> ground_edges;

    uint32_t vertex_count() const { return static_cast<uint32_t>(vertices.size()); }
    uint32_t index_count() const { return static_cast<uint32_t>(indices.size()); }
    bool empty() const { return indices.empty(); }
};

// Reads a walk-mesh file ("WALK", counts, bounds, radii, 16-bit indices, then float vertices) into an
// empty mesh; winds its triangles and collects the ground edges. False for a wrong tag, and for a file
// whose counts exceed its bytes or whose indices reach past its vertices (the mesh is then left empty).
// The stream is released before returning.
bool load_walk_mesh(gpath_mesh_real& mesh, std::shared_ptr<stx::abstract_reader> reader);
