// GMesh: construction, unloading, buffers for meshes built in code and the used-vertex marks.
#include "raster/g_mesh.h"

#include "raster/g_index_buffer.h"
#include "raster/g_vertex_buffer.h"
#include "raster/mesh_view.h"

// Out of line, where the buffer classes are complete.
MeshContent::MeshContent() = default;
MeshContent::MeshContent(MeshContent&&) noexcept = default;
MeshContent& MeshContent::operator=(MeshContent&&) noexcept = default;
MeshContent::~MeshContent() = default;

GMesh::GMesh(uint32_t id, std::string name) : CResourceManaged(id, std::move(name)) {}

GMesh::~GMesh() {
    Unload();
}

// IsLoaded looks at both vertexCount and records, so both must be emptied for the mesh to count as
// unloaded. The shrink asks for the memory back, which clear alone would keep.
void GMesh::Unload() {
    vertexCount = 0;
    triangleCount = 0;
    records.clear();
    records.shrink_to_fit();
    boundsStale = false;
    vertexBuffer.reset();
    tangentBuffer.reset();
    indexBuffer.reset();
}

bool GMesh::AllocateBuffers(uint32_t newVertexCount, uint32_t newTriangleCount, bool newAnimated) {
    vertexCount = newVertexCount;
    triangleCount = newTriangleCount;
    animated = newAnimated;
    tangentBuffer.reset();
    // Three indices per triangle: 12 triangles need 36. Both buffers start without device buffers,
    // and the old tangents go because they belong to the old vertices.
    indexBuffer = std::make_unique<GIndexBuffer>(3 * newTriangleCount);
    vertexBuffer = std::make_unique<GVertexBuffer>(newVertexCount, newAnimated ? MeshSkinnedVertexBytes
                                                                               : MeshStaticVertexBytes);
    return true;
}

// Old marks are discarded first. In a mesh of 5 vertices with triangles 0, 1, 2 and 0, 2, 3, the
// marks are set for 0 to 3 and vertex 4 stays false.
void GMesh::MarkUsedVertices(std::vector<bool>& used) {
    used.assign(vertexCount, false);
    const MeshView view(*this);
    uint32_t corners[3];
    for (uint32_t t = 0; t < view.TriangleCount(); ++t)
        if (view.Triangle(t, corners))
            for (uint32_t corner : corners)
                used[corner] = true;
}
