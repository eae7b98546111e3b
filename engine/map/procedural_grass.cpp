// Laying out the blades of a procedural grass patch and writing them into their mesh.
#include "map/procedural_grass.h"

#include "objects/object_orientation.h"
#include "raster/g_index_buffer.h"
#include "raster/g_mesh.h"
#include "raster/g_vertex_buffer.h"
#include "raster/mesh_manager.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace {

// Builds a patch of grass blades as quads in a named mesh of the mesh manager.
// ScatterProceduralGrass sizes a square grid, picks the points that get a blade, obtains the mesh,
// then fills vertices, indices and bounds while holding the manager's lock. One GrassRandom serves
// first the choice of points and then the writing of blades, so the number and order of draws
// decide the result: adding, dropping or moving a draw changes the patch that given arguments
// produce. Grid size and blade count are checked before the manager is touched.
constexpr uint32_t GrassSeed = 2777;

class GrassRandom {
public:
    // A raw draw as a float times 2^-32; the largest draws round to exactly 1.
    float Uniform() { return static_cast<float>(generator_()) * 2.3283064e-10f; }
    // An integer in [0, v - 1] without bias; nothing is drawn for v = 1.
    uint32_t Below(uint32_t v) {
        if (v <= 1) return 0;
        for (;;) {
            const uint32_t x = static_cast<uint32_t>(generator_());
            // Draws from an incomplete last group are rejected, since they would favour low
            // results. UINT32_MAX is a multiple of 3, so for v = 3 the draw 4294967295 stands
            // alone in its group and is drawn again; for a power of two the last group is full and
            // the second test accepts it.
            if (x / v < UINT32_MAX / v || UINT32_MAX % v == v - 1) return x % v;
        }
    }

private:
    std::mt19937 generator_{GrassSeed};
};

// The grid points given a blade, in row order, or false when they would be more than the cap.
bool ChooseBladePoints(const GrassPatchSettings& s, uint32_t n, GrassRandom& random,
                       std::vector<std::pair<uint32_t, uint32_t>>& points) {
    const float d = 2.0f * s.radius;
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            const float dx = (static_cast<float>(i) / static_cast<float>(n) - 0.5f) * d;
            const float dy = (static_cast<float>(j) / static_cast<float>(n) - 0.5f) * d;
            // Drawn even for points within the inner radius, which keeps the sequence independent
            // of the outcome. Between the radii the chance of a blade falls linearly: with radius
            // 10 and inner radius 4, a point at distance 7 needs a draw of at least 0.5.
            const float limit = s.innerRadius + random.Uniform() * (s.radius - s.innerRadius);
            if (limit >= std::sqrt(dx * dx + dy * dy)) {
                // Tested before adding, so exactly MaxGrassBlades blades are accepted and one more
                // refuses the patch.
                if (points.size() == MaxGrassBlades) return false;
                points.emplace_back(i, j);
            }
        }
    return true;
}

GVector3 Cross(const GVector3& a, const GVector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

MeshStaticVertex Vertex(const GVector3& p, const GVector3& normal, float u, float v) {
    MeshStaticVertex out;
    out.position = {p[0], p[1], p[2]};
    out.normal = {normal[0], normal[1], normal[2]};
    out.u = u;
    out.v = v;
    return out;
}

// The four corners of each blade, drawing its turn, lean and column.
void WriteBlades(const GrassPatchSettings& s, uint32_t n,
                 const std::vector<std::pair<uint32_t, uint32_t>>& points, GrassRandom& random,
                 MeshStaticVertex* out) {
    const uint32_t v = s.columns > 0 ? static_cast<uint32_t>(s.columns) : 1u;
    const float inset = s.textureWidth != 0.0f ? 1.0f / s.textureWidth : 0.0f;
    // Half a texel comes off both sides of a column, to keep its neighbours out of the blade: with
    // 4 columns and 64 texels, column 1 runs from 0.2578125 to 0.4921875 instead of 0.25 to 0.5.
    const float columnWidth = 1.0f / static_cast<float>(v) - inset;
    const float halfInset = 0.5f * inset;
    const float leanMinimum = s.leanMinimum * 0.017453292f, leanRange = s.leanRange * 0.017453292f;
    for (const auto& [i, j] : points) {
        // Scaled by the radius where ChooseBladePoints used twice the radius, so a blade stands at
        // half the distance its point was tested at.
        const GVector3 c{(static_cast<float>(i) / static_cast<float>(n) - 0.5f) * s.radius,
                         (static_cast<float>(j) / static_cast<float>(n) - 0.5f) * s.radius, 0.0f};
        const float turn = random.Uniform() * 6.2831855f;
        const float lean = leanMinimum + random.Uniform() * leanRange;
        GVector3 f, u;
        OrientationFromAngles(f, u, turn, lean, turn);
        // The sideways direction of the blade. Scaled to half the width below, it makes side 1 and
        // -1 the two bottom corners.
        GVector3 h = Cross(f, u);
        const float length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        for (float& component : h)
            component = component / length * s.width * 0.5f;
        const float u0 = static_cast<float>(random.Below(v)) / static_cast<float>(v) + halfInset;
        const float u1 = u0 + columnWidth;
        auto at = [&](float side, float up) {
            return GVector3{c[0] + h[0] * side + u[0] * up, c[1] + h[1] * side + u[1] * up,
                            c[2] + h[2] * side + u[2] * up};
        };
        *out++ = Vertex(at(1.0f, 0.0f), f, u0, 1.0f);
        *out++ = Vertex(at(-1.0f, 0.0f), f, u1, 1.0f);
        *out++ = Vertex(at(-s.topWidthFactor, s.height * s.secondTopHeightFactor), f, u1, 0.0f);
        *out++ = Vertex(at(s.topWidthFactor, s.height), f, u0, 0.0f);
    }
}

// A mesh of that name able to take the blades: a new one, or a loaded one large enough.
GMesh* MeshFor(CMeshManager& meshes, const std::string& name, uint32_t blades) {
    GMesh* mesh = meshes.CreateFromData(name, 4 * blades, 2 * blades, false);
    if (!mesh) return nullptr;
    // The caller casts the locked bytes to MeshStaticVertex and writes six indices a blade, so the
    // vertex size and both counts must hold before anything is written.
    const bool fits = mesh->vertexBuffer && mesh->indexBuffer && !mesh->animated &&
                      mesh->vertexBuffer->vertexSize == MeshStaticVertexBytes &&
                      mesh->vertexBuffer->vertexCount >= 4 * blades &&
                      mesh->indexBuffer->indexCount >= 6 * blades;
    return fits ? mesh : nullptr;
}

} // namespace

bool ScatterProceduralGrass(CMeshManager& meshes, const std::string& meshName, const GrassPatchSettings& s) {
    GrassRandom random;
    const float cells = 2.0f * s.radius / s.spacing;
    // NaN, infinite and huge grids are refused; a negative one is no grid.
    if (!(cells < static_cast<float>(MaxGrassGridSide + 1))) return false;
    // Converting a negative float to an unsigned integer is undefined, hence the test. Radius 10
    // with spacing 0.5 gives n = 40.
    const uint32_t n = cells >= 1.0f ? static_cast<uint32_t>(cells) : 0u;
    if (n < 1 && s.radius >= s.innerRadius) return false;

    std::vector<std::pair<uint32_t, uint32_t>> points;
    if (!ChooseBladePoints(s, n, random, points)) return false;
    const uint32_t blades = static_cast<uint32_t>(points.size());

    std::lock_guard<std::recursive_mutex> guard(meshes.Lock());
    GMesh* mesh = MeshFor(meshes, meshName, blades);
    if (!mesh) return false;
    if (blades > 0) {
        GVertexBufferLock vertices = mesh->vertexBuffer->Lock(0, 4 * blades);
        if (!vertices.Data()) return false;
        WriteBlades(s, n, points, random, static_cast<MeshStaticVertex*>(vertices.Data()));
    }
    const uint32_t indexCount = mesh->indexBuffer->indexCount;
    if (indexCount > 0) {
        GVertexBufferLock indices = mesh->indexBuffer->Lock(indexCount);
        if (!indices.Data()) return false;
        auto* out = static_cast<uint16_t*>(indices.Data());
        for (uint32_t b = 0; b < blades; ++b) {
            // Fits 16 bits, as the last blade under the cap starts at 16380. Blade 2 gives the
            // triangles 8, 9, 10 and 10, 11, 8.
            const auto first = static_cast<uint16_t>(4 * b);
            const uint16_t triangles[6] = {first,
                                           static_cast<uint16_t>(first + 1),
                                           static_cast<uint16_t>(first + 2),
                                           static_cast<uint16_t>(first + 2),
                                           static_cast<uint16_t>(first + 3),
                                           first};
            std::memcpy(out + 6 * b, triangles, sizeof triangles);
        }
        // What a reused larger mesh held beyond the blades draws nothing.
        std::memset(out + 6 * blades, 0, sizeof(uint16_t) * (indexCount - 6 * blades));
    }
    // The bounds come from the settings, not from the vertices written: radius 3 and height 4 give
    // a sphere radius of 5.
    const float r = s.radius, h = s.height;
    mesh->bounds.boxMinimum = {-r, -r, 0.0f};
    mesh->bounds.boxMaximum = {r, r, h};
    mesh->bounds.sphereRadius = std::sqrt(r * r + h * h);
    mesh->bounds.cylinderRadius = r;
    mesh->boundsStale = false;
    return true;
}

// Script argument k is numbers[k - 2]. The untruncated column count in numbers[9] is passed over
// in favour of columns.
GrassPatchSettings GrassPatchFromScript(const float (&numbers)[11], int32_t columns) {
    return {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5],
            numbers[6], numbers[7], numbers[8], columns,    numbers[10]};
}
