// Procedural grass: the draw order and blade shape, the texture columns and inset, the index list and
// bounds, the same patch on every call, and the patches refused or reusing an existing mesh.
#include "map_test_support.h"

#include "map/procedural_grass.h"
#include "objects/object_orientation.h"
#include "raster/g_index_buffer.h"
#include "raster/g_mesh.h"
#include "raster/g_vertex_buffer.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace map_test {
namespace {

class ProceduralGrassTest : public MapTest {
protected:
    void TearDown() override {
        meshes().DeleteAll();
        MapTest::TearDown();
    }
    CMeshManager& meshes() { return Raster().meshManager; }
    // The table's mesh of that name; null when there is none (and no file of that name).
    GMesh* Find(const std::string& name) { return meshes().FindOrCreate(name); }
    std::vector<MeshStaticVertex> Vertices(const std::string& name) {
        GMesh* mesh = Find(name);
        const auto* data = mesh->vertexBuffer->systemCopy.get();
        std::vector<MeshStaticVertex> out(mesh->vertexBuffer->vertexCount);
        std::memcpy(out.data(), data, out.size() * sizeof(MeshStaticVertex));
        return out;
    }
    std::vector<uint16_t> Indices(const std::string& name) {
        GMesh* mesh = Find(name);
        const GVertexBufferLock lock = mesh->indexBuffer->LockReadOnly(mesh->indexBuffer->indexCount);
        const auto* data = static_cast<const uint16_t*>(lock.Data());
        return {data, data + mesh->indexBuffer->indexCount};
    }
};

// Upright blades of width 2 and height 10 on a 10-unit disc.
GrassPatchSettings Meadow() {
    GrassPatchSettings s;
    s.radius = 10;
    s.spacing = 2;
    s.innerRadius = 5;
    s.height = 10;
    s.width = 2;
    s.topWidthFactor = 0.5f;
    s.secondTopHeightFactor = 0.8f;
    s.columns = 4;
    s.textureWidth = 256;
    return s;
}

TEST_F(ProceduralGrassTest, OneGridPointTakesTheDrawsInOrder) {
    GrassPatchSettings s = Meadow();
    s.spacing = 20; // n = 1: the point (-R, -R), at R sqrt 2
    s.innerRadius = 15;
    s.leanMinimum = 10;
    s.leanRange = 20;
    s.columns = 1;
    s.textureWidth = 0;
    ASSERT_TRUE(ScatterProceduralGrass(meshes(), "One", s));
    const std::vector<MeshStaticVertex> v = Vertices("One");
    ASSERT_EQ(v.size(), 4u);

    std::mt19937 generator(2777);
    auto uniform = [&] { return static_cast<float>(generator()) * 2.3283064e-10f; };
    uniform(); // the occupancy draw
    const float turn = uniform() * 6.2831855f;
    const float lean = 10 * 0.017453292f + uniform() * 20 * 0.017453292f;
    GVector3 f, u;
    OrientationFromAngles(f, u, turn, lean, turn);
    for (const MeshStaticVertex& corner : v)
        EXPECT_EQ((GVector3{corner.normal.x, corner.normal.y, corner.normal.z}), f);
    // Centred at (-R/2, -R/2): corners 0 and 1 lie either side of it, width apart.
    EXPECT_NEAR((v[0].position.x + v[1].position.x) / 2, -5.0f, 1e-5f);
    EXPECT_NEAR((v[0].position.y + v[1].position.y) / 2, -5.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(v[0].position.x - v[1].position.x, v[0].position.y - v[1].position.y), 2.0f,
                1e-5f);
    // Corner 3 stands H along up, corner 2 H x 0.8, both half as far out.
    EXPECT_NEAR(v[3].position.z, 10 * u[2], 1e-5f);
    EXPECT_NEAR(v[2].position.z, 8 * u[2], 1e-5f);
    // One column, no inset: u runs 0 to 1, v from 1 at the foot to 0 at the top.
    EXPECT_EQ(std::vector<float>({v[0].u, v[1].u, v[2].u, v[3].u}), (std::vector<float>{0, 1, 1, 0}));
    EXPECT_EQ(std::vector<float>({v[0].v, v[1].v, v[2].v, v[3].v}), (std::vector<float>{1, 1, 0, 0}));

    // An inner radius of R leaves the one point out: an empty patch is refused only without a grid.
    s.innerRadius = 10;
    ASSERT_TRUE(ScatterProceduralGrass(meshes(), "None", s));
    EXPECT_EQ(Find("None")->vertexCount, 0u);
}

TEST_F(ProceduralGrassTest, BladesShareColumnsInsetIndicesAndBounds) {
    const GrassPatchSettings s = Meadow();
    ASSERT_TRUE(ScatterProceduralGrass(meshes(), "Meadow", s));
    GMesh* mesh = Find("Meadow");
    const uint32_t blades = mesh->vertexCount / 4;
    ASSERT_GT(blades, 20u); // every point within 5 of the centre, some beyond
    EXPECT_EQ(mesh->triangleCount, 2 * blades);
    const std::vector<uint16_t> indices = Indices("Meadow");
    for (uint32_t b = 0; b < blades; ++b)
        EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6 * b, indices.begin() + 6 * b + 6),
                  (std::vector<uint16_t>{uint16_t(4 * b), uint16_t(4 * b + 1), uint16_t(4 * b + 2),
                                         uint16_t(4 * b + 2), uint16_t(4 * b + 3), uint16_t(4 * b)}));
    const float inset = 0.5f / 256;
    for (const MeshStaticVertex& corner : Vertices("Meadow")) {
        const float column = std::floor(corner.u * 4);
        const float u0 = column / 4 + inset;
        EXPECT_TRUE(corner.u == u0 || corner.u == u0 + (0.25f - 2 * inset)) << corner.u;
        EXPECT_LE(std::fabs(corner.position.x), 5.0f + 1.0f);
        EXPECT_LE(std::fabs(corner.position.y), 5.0f + 1.0f);
    }
    EXPECT_EQ(mesh->bounds.boxMinimum, Vector3(-10, -10, 0));
    EXPECT_EQ(mesh->bounds.boxMaximum, Vector3(10, 10, 10));
    EXPECT_EQ(mesh->bounds.sphereRadius, std::sqrt(200.0f));
    EXPECT_EQ(mesh->bounds.cylinderRadius, 10.0f);

    // The same arguments give the same patch.
    ASSERT_TRUE(ScatterProceduralGrass(meshes(), "Again", s));
    const std::vector<MeshStaticVertex> first = Vertices("Meadow"), again = Vertices("Again");
    ASSERT_EQ(first.size(), again.size());
    EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(MeshStaticVertex)), 0);
}

TEST_F(ProceduralGrassTest, TheScriptsNumbersAreTakenInTheScriptsOrder) {
    // CreateProceduralGrass's arguments 2 to 12, and argument 11 truncated.
    const float numbers[11] = {10, 2, 5, 10, 2, 0, 0, 0.5f, 0.8f, 4.7f, 256};
    ASSERT_TRUE(ScatterProceduralGrass(meshes(), "Script", GrassPatchFromScript(numbers, 4)));
    ASSERT_TRUE(ScatterProceduralGrass(meshes(), "Direct", Meadow()));
    const std::vector<MeshStaticVertex> script = Vertices("Script"), direct = Vertices("Direct");
    ASSERT_EQ(script.size(), direct.size());
    EXPECT_EQ(std::memcmp(script.data(), direct.data(), script.size() * sizeof(MeshStaticVertex)), 0);
}

TEST_F(ProceduralGrassTest, PatchesTooFineOrTooFullAreRefusedWithoutAMesh) {
    const struct {
        const char* name;
        float spacing, radius, innerRadius;
    } refused[] = {
        {"NoGrid", 30, 10, 5},     // n = 0 with R >= R0
        {"ZeroSpacing", 0, 10, 5}, // an endless grid
        {"NaNSpacing", NAN, 10, 5},
        {"TinySpacing", 1e-6f, 10, 5},          // 2e7 points a side
        {"TooMany", 0.1f, 10, 10},              // about 31,000 blades
        {"JustOverCap", 10.0f / 36.5f, 10, 10}, // n = 73: 4,169 blades within R
    };
    for (const auto& c : refused) {
        GrassPatchSettings s = Meadow();
        s.spacing = c.spacing;
        s.radius = c.radius;
        s.innerRadius = c.innerRadius;
        EXPECT_FALSE(ScatterProceduralGrass(meshes(), c.name, s)) << c.name;
        EXPECT_EQ(Find(c.name), nullptr) << c.name;
    }
    // A grid without points inside R0 > R is an empty patch, not a refusal.
    GrassPatchSettings s = Meadow();
    s.spacing = 30;
    s.innerRadius = 20;
    EXPECT_TRUE(ScatterProceduralGrass(meshes(), "Empty", s));
}

TEST_F(ProceduralGrassTest, AnExistingMeshIsReusedOnlyWhenLargeEnough) {
    const GrassPatchSettings s = Meadow();
    ASSERT_TRUE(ScatterProceduralGrass(meshes(), "Probe", s));
    const uint32_t blades = Find("Probe")->vertexCount / 4;

    GMesh* small = meshes().CreateFromData("Small", 4 * blades - 1, 2 * blades, false);
    std::memset(small->vertexBuffer->systemCopy.get(), 0x7f, small->vertexBuffer->vertexCount * 32);
    EXPECT_FALSE(ScatterProceduralGrass(meshes(), "Small", s));
    for (const MeshStaticVertex& corner : Vertices("Small"))
        EXPECT_EQ(std::memcmp(&corner, std::string(32, '\x7f').data(), 32), 0);

    meshes().CreateFromData("Big", 4 * blades + 8, 2 * blades + 6, false);
    ASSERT_TRUE(ScatterProceduralGrass(meshes(), "Big", s));
    const std::vector<MeshStaticVertex> probe = Vertices("Probe"), big = Vertices("Big");
    EXPECT_EQ(std::memcmp(probe.data(), big.data(), probe.size() * sizeof(MeshStaticVertex)), 0);
    const std::vector<uint16_t> indices = Indices("Big");
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6 * blades), Indices("Probe"));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6 * blades, indices.end()),
              std::vector<uint16_t>(18, 0));
}

} // namespace
} // namespace map_test
