// Meshes: the four file layouts and their trailers, default cameras, damaged files, ray tests,
// tangents and meshes built in code.
#include "raster/g_index_buffer.h"
#include "raster/g_vertex_buffer.h"
#include "resource_file_fixture.h"
#include "support/memory_reader.h"

#include <cmath>
#include <thread>

namespace {

using test::LogHas;
using test::SkinnedVertex;
using test::StaticVertex;

// Copies the vector's memory as it lies, so a comparison with a locked buffer is exact to the
// byte, padding included. It suits only element types that are plain data.
template <class T> std::string BytesOf(const std::vector<T>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// The size is in bytes: vertex count times the buffer's own vertex size, which differs between
// static and skinned meshes. The string is copied before the lock goes out of scope, so callers
// never hold a pointer into a buffer that has been unlocked.
std::string VertexBytes(GMesh& mesh) {
    const uint32_t size = mesh.vertexBuffer->vertexCount * mesh.vertexBuffer->vertexSize;
    GVertexBufferLock lock = mesh.vertexBuffer->LockReadOnly();
    return std::string(static_cast<const char*>(lock.Data()), size);
}

// LockReadOnly is given a number of indices here, three per triangle, and not a byte size. The
// vector is filled while the lock still stands.
std::vector<uint16_t> Indices(GMesh& mesh) {
    GVertexBufferLock lock = mesh.indexBuffer->LockReadOnly(3 * mesh.triangleCount);
    const auto* data = static_cast<const uint16_t*>(lock.Data());
    return {data, data + 3 * mesh.triangleCount};
}

// Compares floats exactly, which works because the expected values are either stored in the file
// as they are or small whole numbers.
bool SamePort(const MeshPortRecord& a, const MeshPortRecord& b) {
    return a.eye == b.eye && a.forward == b.forward && a.up == b.up && a.fieldOfView == b.fieldOfView;
}

// Differs from the default cameras in its eye, direction and its angle of 45 against 60, so a
// loader that missed the port tag could not pass by falling back to a default.
const MeshPortRecord Portrait{{1, 2, 3}, {0, 0, -1}, {0, 1, 0}, 45};

// A right triangle in the plane z = 0 with legs of 10. A point is inside when x and y are not
// negative and x + y is at most 10: the ray tests use (1, 1) as inside and (9, 9), with a sum of
// 18, as outside.
std::vector<MeshStaticVertex> Triangle() {
    return {StaticVertex({0, 0, 0}), StaticVertex({10, 0, 0}), StaticVertex({0, 10, 0})};
}

// One file layout and what its mesh must hold afterwards. recordBytes counts bytes and not
// records: two records of 24 bytes make 48.
struct LayoutCase {
    const char* name;
    std::string file;
    bool animated;
    std::string vertexBytes;
    size_t recordBytes;
};

class MeshTest : public test::ResourceFileFixture {};

TEST_F(MeshTest, FourLayoutsLoadWithTheirTrailers) {
    test::StaticMeshFile version3 = test::StaticMesh(Triangle(), {0, 1, 2});
    version3.records.assign(2, {});
    // Marks the very last byte of the second record, at 24 + 23 = 47 in the mesh's flat record
    // bytes, where the end of the test looks for it.
    version3.records[1][23] = 9;
    // A version-3 file reads "walk" as a tag without data, its 4 bytes as another tag, then the port.
    version3.trailer = "walk" + std::string(4, '\0') + test::PortTag(Portrait);
    test::StaticMeshFile version2 = version3;
    version2.id = "v002STMB";
    // In version 2 the walk tag carries four bytes of data. Here they spell "port", so a reader
    // that failed to step over them would take them for the port tag and read the camera from the
    // wrong place.
    version2.trailer = "walk" + std::string("port") + test::PortTag(Portrait);
    const std::vector<MeshSkinnedVertex> skinned = {SkinnedVertex({0, 0, 0}, {0, 3, 6, 9}, {100, 100, 55, 0}),
                                                    SkinnedVertex({1, 0, 0}, {3, 0, 0, 0}),
                                                    SkinnedVertex({0, 1, 0}, {6, 0, 0, 0})};
    // The indices run backwards so that a loader which filled in 0, 1, 2 by itself would be
    // noticed.
    test::SkinnedMeshFile skinned3(skinned, {2, 1, 0}, test::PortTag(Portrait));
    // Version 2 gives a skinned vertex one bone number as a float in place of four numbers with
    // weights. The 6.0f of the second vertex must come out as the bone bytes 6, 0, 0, 0 in the
    // list below.
    test::SkinnedVersion2MeshFile skinned2{{{{0, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, 0, 0, 6.0f}, {{0, 1, 0}}},
                                           {2, 1, 0},
                                           "walk" + std::string(4, 'x') + test::PortTag(Portrait)};
    std::vector<MeshSkinnedVertex> converted = {SkinnedVertex({0, 0, 0}, {0, 0, 0, 0}),
                                                SkinnedVertex({1, 0, 0}, {6, 0, 0, 0}),
                                                SkinnedVertex({0, 1, 0}, {0, 0, 0, 0})};
    const LayoutCase cases[] = {
        {"static3", version3.str(), false, BytesOf(Triangle()), 48},
        {"static2", version2.str(), false, BytesOf(Triangle()), 48},
        {"skinned3", skinned3.str(), true, BytesOf(skinned), 0},
        {"skinned2", skinned2.str(), true, BytesOf(converted), 0},
    };
    for (const LayoutCase& c : cases) {
        GMesh* mesh = LoadMesh(c.name, c.file);
        ASSERT_TRUE(mesh->IsLoaded()) << c.name;
        EXPECT_EQ(mesh->vertexCount, 3u) << c.name;
        EXPECT_EQ(mesh->triangleCount, 1u) << c.name;
        EXPECT_EQ(mesh->animated, c.animated) << c.name;
        EXPECT_EQ(VertexBytes(*mesh), c.vertexBytes) << c.name;
        EXPECT_EQ(mesh->records.size(), c.recordBytes) << c.name;
        EXPECT_TRUE(SamePort(mesh->port, Portrait)) << c.name;
        // A static mesh is expected to have its bounds marked stale after loading, an animated one
        // is not.
        EXPECT_EQ(mesh->boundsStale, !c.animated) << c.name;
    }
    EXPECT_EQ(meshes.Get("static3")->records[47], 9);
    EXPECT_EQ(Indices(*meshes.Get("skinned2")), (std::vector<uint16_t>{2, 1, 0}));
}

// Without a port tag a static mesh gets a camera fitted to its box, while a skinned one gets a
// fixed eye at y = -500.
TEST_F(MeshTest, FilesWithoutPortRecordGetTheirLayoutsDefaultEye) {
    test::StaticMeshFile file = test::StaticMesh(Triangle(), {0, 1, 2});
    file.boxMinimum = {-1, -2, 0};
    file.boxMaximum = {3, 2, 4};
    file.sphereRadius = 5;
    file.cylinderRadius = 3;
    GMesh* still = LoadMesh("still", file.str());
    // The box runs from (-1, -2, 0) to (3, 2, 4), so its centre is (1, 0, 2). The eye shares the
    // centre's x and z and stands at y = -6, outside the box, looking along +y with z up.
    EXPECT_TRUE(SamePort(still->port, {{1, -6, 2}, {0, 1, 0}, {0, 0, 1}, 60}));
    EXPECT_EQ(still->bounds.centre, (Vector3{1, 0, 2}));
    EXPECT_EQ(still->bounds.sphereRadius, 5.0f);
    EXPECT_EQ(still->bounds.cylinderRadius, 3.0f);
    // One vertex and no triangles: an empty index list is still a valid file.
    GMesh* skinned =
        LoadMesh("skinned", test::SkinnedMeshFile({SkinnedVertex({0, 0, 0}, {0, 0, 0, 0})}, {}).str());
    EXPECT_TRUE(SamePort(skinned->port, {{0, -500, 0}, {0, 1, 0}, {0, 0, 1}, 60}));
}

TEST_F(MeshTest, UnknownIdentifierLeavesTheMeshUnloadedWithBothLines) {
    // The 40 zero bytes keep the file from being too short for an identifier, so the version
    // number alone has to cause the refusal.
    GMesh* mesh = LoadMesh("odd", "v004STMB" + std::string(40, '\0'));
    EXPECT_FALSE(mesh->IsLoaded());
    EXPECT_TRUE(LogHas("Mesh Load Error \"odd\" invalid file ID"));
    EXPECT_TRUE(LogHas("Mesh File Load Error \"odd\""));
}

// logLine is only the reason; the test puts the common start with the mesh's name in front of it.
struct DamagedCase {
    const char* name;
    std::string bytes;
    const char* logLine;
};

TEST_F(MeshTest, DamagedFilesFailTheirLoadWithALogLineAndChangeNothing) {
    test::StaticMeshFile good = test::StaticMesh(Triangle(), {0, 1, 2}, "v002STMB");
    good.records.assign(1, {});
    const std::string bytes = good.str();
    // Takes the file by value, so each case patches a copy of its own and the good bytes stay
    // usable for the others.
    auto withU32 = [](std::string file, size_t offset, uint32_t value) {
        test::PatchU32(file, offset, value);
        return file;
    };
    // The counts still agree with the file's size here, so only a check of each index against the
    // vertex count can find the fault.
    test::StaticMeshFile badIndex = good;
    badIndex.indices = {0, 7, 2};
    // A NaN fails every ordered comparison, and 3e9 lies above the signed 32-bit limit of
    // 2147483647. Converting a float to an integer type that cannot hold it is undefined in C++,
    // so both must be refused before the conversion. The triangle is valid, which leaves the bone
    // as the only fault.
    test::SkinnedVersion2MeshFile badBone({{{0, 0, 0}, {0, 0, 1}, 0, 0, std::nanf("")}}, {0, 0, 0});
    test::SkinnedVersion2MeshFile hugeBone({{{0, 0, 0}, {0, 0, 1}, 0, 0, 3e9f}}, {0, 0, 0});
    const std::string skinned =
        test::SkinnedMeshFile({SkinnedVertex({0, 0, 0}, {0, 0, 0, 0})}, {0, 0, 0}).str();
    // The patched offsets are 8 for the vertex count, 12 for the triangle count and 48 for the
    // record count. In the skinned file, offset 16 is the first index: the value 1 with a single
    // vertex tests the boundary, since valid indices end at count - 1.
    const DamagedCase cases[] = {
        {"short id", "v002", "invalid file ID"},
        {"cut header", bytes.substr(0, 30), "damaged: its counts exceed the file"},
        {"vertices", withU32(bytes, 8, 0x10000000), "damaged: its counts exceed the file"},
        {"triangles", withU32(bytes, 12, 0xFFFFFFFF), "damaged: its counts exceed the file"},
        {"records", withU32(bytes, 48, 0x08000000), "damaged: its counts exceed the file"},
        {"index", badIndex.str(), "damaged: a triangle names vertex 7 of 3"},
        {"port", bytes + "port" + std::string(10, '\0'), "damaged: its port record is cut"},
        {"walk", bytes + "walk" + "ab", "damaged: its walk record is cut"},
        {"tag", bytes + "po", "damaged: the file ends inside a trailer tag"},
        {"skinned counts", withU32(skinned, 8, 0x20000000), "damaged: its counts exceed the file"},
        {"skinned index", withU32(skinned, 16, 1), "damaged: a triangle names vertex 1 of 1"},
        {"nan bone", badBone.str(), "damaged: a bone number is not one"},
        {"huge bone", hugeBone.str(), "damaged: a bone number is not one"},
    };
    for (const DamagedCase& c : cases) {
        GMesh mesh(1, c.name);
        // The mesh holds good data before the damaged file is read, so the checks below show that
        // a failed load keeps the earlier contents and does not leave a half-replaced mesh.
        ASSERT_TRUE(mesh.Load(std::make_shared<test::MemoryReader>(bytes)));
        mesh.bounds.shapeKind = MeshShapeCapsule;
        EXPECT_FALSE(mesh.Load(std::make_shared<test::MemoryReader>(c.bytes))) << c.name;
        EXPECT_TRUE(LogHas("Mesh Load Error \"" + std::string(c.name) + "\" " + c.logLine)) << c.name;
        EXPECT_EQ(mesh.vertexCount, 3u) << c.name;
        EXPECT_EQ(mesh.records.size(), 24u) << c.name;
        EXPECT_FALSE(mesh.animated) << c.name;
        EXPECT_EQ(VertexBytes(mesh), BytesOf(Triangle())) << c.name;
    }
}

TEST_F(MeshTest, RayTestKeepsTheNearestHitByTheDistancePlane) {
    GMesh* mesh = LoadMesh("plate", test::StaticMesh(Triangle(), {0, 1, 2}).str());
    // Distance is -z + 5 under this plane: a hit at z = 0 measures 5, and one on the triangle
    // raised to z = 2 measures 3. It is taken from the hit point and not from the length along the
    // ray, so a hit behind the origin counts as well.
    const float plane[4] = {0, 0, -1, 5};
    // The fourth column holds the translation, here 2 along z.
    const Matrix3x4 raised = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 2}}};
    struct RayCase {
        const char* name;
        Matrix3x4 transform;
        Vector3 origin, direction;
        float bestBefore;
        bool hit;
        float bestAfter;
    } cases[] = {
        {"down", Matrix3x4::Identity(), {1, 1, 5}, {0, 0, -1}, 100, true, 5},
        {"up, behind the origin", Matrix3x4::Identity(), {1, 1, 5}, {0, 0, 1}, 100, true, 5},
        {"equal distance replaces", Matrix3x4::Identity(), {1, 1, 5}, {0, 0, -1}, 5, true, 5},
        {"farther than best", Matrix3x4::Identity(), {1, 1, 5}, {0, 0, -1}, 4.5f, false, 4.5f},
        {"parallel", Matrix3x4::Identity(), {1, 1, 0}, {1, 0, 0}, 100, false, 100},
        {"outside", Matrix3x4::Identity(), {9, 9, 5}, {0, 0, -1}, 100, false, 100},
        {"moved by the transform", raised, {1, 1, 5}, {0, 0, -1}, 100, true, 3},
    };
    for (const RayCase& c : cases) {
        // best goes in as the limit and comes out as the new nearest distance. A miss must leave
        // both best and hit as they were.
        float best = c.bestBefore;
        bool hit = false;
        mesh->IntersectRay(c.transform, c.origin, c.direction, plane, best, hit);
        EXPECT_EQ(hit, c.hit) << c.name;
        EXPECT_FLOAT_EQ(best, c.bestAfter) << c.name;
    }
}

TEST_F(MeshTest, AnimatedRayTestPosesTheEarlierFrameAndMissesOnUnknownBones) {
    // The third vertex has its whole weight in the second slot, so a pose that used only the first
    // slot would not lift that corner.
    const std::vector<MeshSkinnedVertex> vertices = {SkinnedVertex({0, 0, 0}, {0, 0, 0, 0}),
                                                     SkinnedVertex({10, 0, 0}, {0, 0, 0, 0}),
                                                     SkinnedVertex({0, 10, 0}, {0, 0, 0, 0}, {0, 255, 0, 0})};
    GMesh* mesh = LoadMesh("rider", test::SkinnedMeshFile(vertices, {0, 1, 2}).str());
    GAnimation* lift =
        LoadAnimation("lift", test::AnimationFile(2, 1.0f)
                                  .Bones({0}, {test::Translation({0, 0, 0}), test::Translation({0, 0, 3})})
                                  .str());
    const float plane[4] = {0, 0, -1, 5};
    float best = 100;
    bool hit = false;
    mesh->IntersectRayAnimated(*lift, 0.7f, Matrix3x4::Identity(), {1, 1, 5}, {0, 0, -1}, plane, best, hit);
    EXPECT_TRUE(hit);
    // 5 - 3 = 2: the triangle stands at the second pose's full height of 3. Blending the two poses
    // would leave it lower and give a distance above 2.
    EXPECT_FLOAT_EQ(best, 2);
    // A vertex that names bone 1, which "lift" lacks, even without weight on it.
    auto twoBones = vertices;
    // Stored bone numbers go in steps of three, so 3 means bone 1.
    twoBones[2] = SkinnedVertex({0, 10, 0}, {0, 0, 3, 0}, {255, 0, 0, 0});
    GMesh* other = LoadMesh("other", test::SkinnedMeshFile(twoBones, {0, 1, 2}).str());
    best = 100;
    hit = false;
    other->IntersectRayAnimated(*lift, 0.7f, Matrix3x4::Identity(), {1, 1, 5}, {0, 0, -1}, plane, best, hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(best, 100);
}

// Six floats per vertex: the direction in which the first texture coordinate grows, then that of
// the second.
std::vector<float> TangentFloats(GMesh& mesh) {
    GVertexBufferLock lock = mesh.tangentBuffer->LockReadOnly();
    const auto* data = static_cast<const float*>(lock.Data());
    return {data, data + 6 * mesh.vertexCount};
}

TEST_F(MeshTest, TangentsFollowTheTextureAndVerticesNoTriangleUsesGetAFixedOne) {
    const std::vector<MeshStaticVertex> vertices = {
        StaticVertex({0, 0, 0}, 0, 0), StaticVertex({2, 0, 0}, 1, 0), StaticVertex({0, 2, 0}, 0, 1),
        StaticVertex({5, 5, 5}, 3, 3), StaticVertex({0, 0, 1}, 0, 0), StaticVertex({0, 0, 2}, 0, 0)};
    // The second triangle's texture coordinates coincide: no direction, the fixed pair.
    GMesh* mesh = LoadMesh("tiles", test::StaticMesh(vertices, {0, 1, 2, 4, 5, 0}).str());
    // The first call builds the buffer and returns true; the second finds it built and returns
    // false.
    EXPECT_TRUE(mesh->PrepareTangents());
    EXPECT_FALSE(mesh->PrepareTangents());
    const std::vector<float> t = TangentFloats(*mesh);
    // The first triangle arrives at the same pair by calculation: u grows along x and v along y,
    // and the edge length of 2 is scaled to 1. Vertex 3 belongs to no triangle. Vertex 0 belongs
    // to both, so the triangle without a direction must not disturb it.
    const std::vector<float> fixed = {1, 0, 0, 0, 1, 0};
    for (uint32_t v = 0; v < 6; ++v)
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(t[v * 6 + k], fixed[k], 1e-6f) << "vertex " << v << " component " << k;
    mesh->Unload();
    EXPECT_EQ(mesh->tangentBuffer, nullptr);
}

TEST_F(MeshTest, MeshesBuiltInCodeAreCountedOnceAndNeverLookForAFile) {
    // A file of the same name that is no mesh: reading it would fail the load and log it.
    test::WriteResourceFile("built/quad.twm", "not a mesh");
    GMesh* quad = meshes.CreateFromData("Built/Quad", 4, 2, false);
    EXPECT_EQ(quad->name, "built/quad");
    EXPECT_EQ(quad->useCount, 1u);
    EXPECT_TRUE(quad->IsLoaded());
    EXPECT_EQ(quad->vertexBuffer->vertexSize, MeshStaticVertexBytes);
    EXPECT_EQ(quad->indexBuffer->indexCount, 6u);
    // The name is found again whatever its case, and the existing mesh is returned unchanged: the
    // new counts and the animated flag are ignored, and the use count stays at 1.
    EXPECT_EQ(meshes.CreateFromData("built/quad", 9, 9, true), quad);
    EXPECT_EQ(quad->useCount, 1u);
    EXPECT_EQ(quad->vertexCount, 4u);
    GMesh* skin = meshes.CreateFromData("built/skin", 3, 1, true);
    EXPECT_EQ(skin->vertexBuffer->vertexSize, MeshSkinnedVertexBytes);
    // A flush must neither empty a mesh built in code nor send it to the file of its name.
    meshes.Flush();
    EXPECT_TRUE(quad->IsLoaded());
    EXPECT_EQ(quad->vertexCount, 4u);
    EXPECT_FALSE(LogHas("Mesh File Load Error \"built/quad\""));
}

} // namespace
