// Mesh bounds: shape choice, static and animated bounds computed once, and the bounds cache file.
#include "raster/raster_device.h"
#include "raster_fixture.h"
#include "resource_file_fixture.h"
#include "stx/memfile.h"

#include <cmath>
#include <filesystem>
#include <thread>

namespace {

using test::BoundsOf;
using test::LogCount;
using test::LogHas;
using test::SameBounds;

// Checks how a mesh gets its bounds, from picking the shape of smallest volume to keeping the
// results in CachedGraphicsBounds.dat. Small builders turn point lists into mesh files, which are
// loaded so that CalcBounds and CalcAnimatedBounds work on file data. The results are then looked
// up in mesh_bounds_cache, and counted log lines tell a computed value from a stored one. Later
// tests drive MeshBoundsCache alone, with Fill and FilledBytes supplying known contents, and
// finally through raster set-up and take-down.
struct ShapeCase {
    const char* name;
    MeshBounds bounds;
    bool capsuleAllowed;
    uint32_t kind;
};

TEST(MeshBoundsShape, SmallestVolumeWinsWithTiesInSphereBoxCylinderCapsuleOrder) {
    // With radius 1 and height 10 the capsule holds about 29.3, the cylinder 31.4 and the box 40,
    // so forbidding the capsule moves the choice to the cylinder. The cube's box holds 8 against
    // 12.6 for its cylinder. For the ball, sphere and capsule both come to about 4.19, and the tie
    // goes to the sphere.
    const ShapeCase cases[] = {
        {"tall, capsule allowed", BoundsOf({-1, -1, 0}, {1, 1, 10}, 5.2f, 1, 9), true, MeshShapeCapsule},
        {"tall, capsule not allowed", BoundsOf({-1, -1, 0}, {1, 1, 10}, 5.2f, 1, 9), false,
         MeshShapeCylinder},
        {"cube", BoundsOf({-1, -1, -1}, {1, 1, 1}, std::sqrt(3.0f), std::sqrt(2.0f), 9), false, MeshShapeBox},
        {"ball", BoundsOf({-1, -1, -1}, {1, 1, 1}, 1, 1, 9), true, MeshShapeSphere},
        {"all four volumes equal", BoundsOf({1, 1, 1}, {1, 1, 1}, 0, 0, 9), true, MeshShapeSphere},
    };
    for (const ShapeCase& c : cases) {
        MeshBounds bounds = c.bounds;
        MeshBounds::ChooseShape(bounds, c.capsuleAllowed);
        EXPECT_EQ(bounds.shapeKind, c.kind) << c.name;
    }
}

// Triangles (i, i + 1, i + 2) around the list, so every vertex is used.
std::vector<uint16_t> UseAll(size_t count) {
    std::vector<uint16_t> indices;
    // The remainder wraps the last two triangles to the start: with a count of 8 they are (6, 7,
    // 0) and (7, 0, 1). Indices are 16 bits wide, so a count above 65536 would silently wrap to
    // wrong vertices.
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 3; ++k)
            indices.push_back(static_cast<uint16_t>((i + k) % count));
    return indices;
}

// Keeps the order of the positions, so index i in a triangle list means positions[i].
std::vector<MeshStaticVertex> Points(const std::vector<Vector3>& positions) {
    std::vector<MeshStaticVertex> vertices;
    for (const Vector3& p : positions)
        vertices.push_back(test::StaticVertex(p));
    return vertices;
}

// Rings of radius 1 at heights 1, 5 and 9 with a point below and above: a rounded upright rod.
std::vector<Vector3> Rod() {
    // The bottom point must stay at index 0, because the shape test moves it. Two ends and three
    // rings of four make the 14 points that callers pass to UseAll.
    std::vector<Vector3> points = {{0, 0, 0}, {0, 0, 10}};
    for (float z : {1.0f, 5.0f, 9.0f})
        for (Vector3 p : std::vector<Vector3>{{1, 0, z}, {0, 1, z}, {-1, 0, z}, {0, -1, z}})
            points.push_back(p);
    return points;
}

class MeshBoundsTest : public test::ResourceFileFixture {
protected:
    // Triangles use only the first usedCount positions, so a smaller count leaves the rest in the
    // vertex list but out of the bounds. It must not exceed the number of positions.
    GMesh* StaticMesh(const std::string& name, const std::vector<Vector3>& positions, size_t usedCount) {
        return LoadMesh(name, test::StaticMesh(Points(positions), UseAll(usedCount)).str());
    }
};

TEST_F(MeshBoundsTest, StaticBoundsComeFromUsedVerticesOnceAndThenFromTheCache) {
    std::vector<Vector3> cube = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    cube.push_back({100, 100, 100}); // used by no triangle
    // Passing 8 for nine positions leaves out the last one. If it counted, the box would reach 100
    // and the centre would leave the origin.
    GMesh* mesh = StaticMesh("props/crate", cube, 8);
    const MeshBounds& bounds = mesh->CalcBounds();
    EXPECT_EQ(bounds.boxMinimum, (Vector3{-1, -1, -1}));
    EXPECT_EQ(bounds.boxMaximum, (Vector3{1, 1, 1}));
    EXPECT_EQ(bounds.centre, (Vector3{0, 0, 0}));
    EXPECT_FLOAT_EQ(bounds.sphereRadius, std::sqrt(3.0f));
    EXPECT_FLOAT_EQ(bounds.cylinderRadius, std::sqrt(2.0f));
    EXPECT_EQ(bounds.shapeKind, MeshShapeBox);
    EXPECT_FALSE(mesh->boundsStale);
    EXPECT_TRUE(LogHas("Could not find model \"props/crate\" by name"));
    EXPECT_TRUE(LogHas("Calced bounds for \"props/crate\" 1234"));
    // The log line is written when bounds are computed, so a count still at 1 shows that this call
    // reused the finished result.
    mesh->CalcBounds();
    EXPECT_EQ(LogCount("Calced bounds for \"props/crate\" 1234"), 1u);

    const MeshBoundsCacheEntry& entry = mesh_bounds_cache->StaticEntries().at("props/crate");
    EXPECT_EQ(entry.meshTimeStamp, 1234u);
    EXPECT_EQ(entry.animationTimeStamp, 0u);
    EXPECT_TRUE(SameBounds(entry.bounds, bounds));

    // Loaded again, even from a changed file, the mesh takes the cached entry.
    meshes.Release(mesh);
    // Release comes before Flush so that the mesh is no longer held when unused data is dropped,
    // and AddRef then makes it usable again with stale bounds. The rod written in between is 10
    // high, so getting the crate's bounds back shows that the entry was found by name and nothing
    // was recomputed.
    meshes.Flush();
    test::WriteResourceFile("props/crate.twm", test::StaticMesh(Points(Rod()), UseAll(14)).str());
    meshes.AddRef(mesh);
    ASSERT_TRUE(mesh->boundsStale);
    EXPECT_TRUE(SameBounds(mesh->CalcBounds(), entry.bounds));
    EXPECT_EQ(LogCount("Calced bounds for \"props/crate\" 1234"), 1u);
}

TEST_F(MeshBoundsTest, ShapeKindFollowsTheVerticesAndTheCapsuleFit) {
    std::vector<Vector3> ball;
    // Steps of 15 degrees, 0.2617994 radians, draw a unit circle in each of the three coordinate
    // planes. The box is therefore 2 wide each way while all points lie at distance 1, which makes
    // the sphere smaller than box or cylinder.
    for (int i = 0; i < 24; ++i) {
        const float a = float(i) * 0.2617994f;
        ball.push_back({std::cos(a), std::sin(a), 0});
        ball.push_back({std::cos(a), 0, std::sin(a)});
        ball.push_back({0, std::cos(a), std::sin(a)});
    }
    // The moved point lies about 1.35 from (0, 0, 1), the centre of the lower cap, which is more
    // than the radius of 1. Box and cylinder stay as they were, so the cylinder wins with 31.4
    // against 40.
    std::vector<Vector3> pointedRod = Rod();
    // A point out at the bottom, beyond the end's reach: no capsule.
    pointedRod[0] = {0.9f, 0, 0};
    struct Case {
        const char* name;
        std::vector<Vector3> points;
        uint32_t kind;
    } cases[] = {{"ball", ball, MeshShapeSphere},
                 {"rod", Rod(), MeshShapeCapsule},
                 {"pointed", pointedRod, MeshShapeCylinder}};
    for (const Case& c : cases)
        EXPECT_EQ(StaticMesh(c.name, c.points, c.points.size())->CalcBounds().shapeKind, c.kind) << c.name;
}

TEST_F(MeshBoundsTest, AnimatedBoundsTakeTheirRadiiOverEveryFrame) {
    // One pose moves out and back: the last frame alone sits at the centre of the box.
    const std::vector<MeshSkinnedVertex> vertices = {
        test::SkinnedVertex({0, 0, 0}, {0, 0, 0, 0}), test::SkinnedVertex({0, 0, 0}, {0, 0, 0, 0}),
        test::SkinnedVertex({0, 0, 0}, {0, 0, 0, 0}), test::SkinnedVertex({50, 50, 50}, {27, 0, 0, 0})};
    // The second triangle uses the vertex with bone index 27, though the animation has a single
    // bone. Its position (50, 50, 50) must leave no trace in the expected box.
    GMesh* mesh = LoadMesh("rider", test::SkinnedMeshFile(vertices, {0, 1, 2, 0, 1, 3}).str());
    GAnimation* gallop =
        LoadAnimation("gallop", test::AnimationFile(3, 1.0f)
                                    .Bones({0}, {test::Translation({0, 0, 0}), test::Translation({10, 0, 10}),
                                                 test::Translation({5, 0, 5})})
                                    .str());
    const MeshBounds& bounds = mesh->CalcAnimatedBounds(*gallop);
    EXPECT_EQ(bounds.boxMinimum, (Vector3{0, 0, 0}));
    EXPECT_EQ(bounds.boxMaximum, (Vector3{10, 0, 10}));
    EXPECT_EQ(bounds.centre, (Vector3{5, 0, 5}));
    // The radii are measured from the centre of the box over all frames, (5, 0, 5). The first
    // frame lies sqrt(50) away, and 5 away from the upright axis, while the last frame lies at
    // distance 0. Keeping only the last frame's radii would give 0 for both.
    EXPECT_FLOAT_EQ(bounds.sphereRadius, std::sqrt(50.0f));
    EXPECT_FLOAT_EQ(bounds.cylinderRadius, 5.0f);
    EXPECT_TRUE(LogHas("Could not find model \"rider\" by name"));
    EXPECT_TRUE(LogHas("Calced bounds for \"rider\" 1234and \"gallop 1234\""));
    // The same address comes back, so a repeated request returns the stored record and not a fresh
    // one.
    EXPECT_EQ(&mesh->CalcAnimatedBounds(*gallop), &bounds);
    EXPECT_EQ(LogCount("Calced bounds for \"rider\" 1234and \"gallop 1234\""), 1u);
    const MeshBoundsCacheEntry& entry = mesh_bounds_cache->AnimatedEntriesByMesh().at("rider").at("gallop");
    EXPECT_EQ(entry.animationTimeStamp, 1234u);
    EXPECT_TRUE(SameBounds(entry.bounds, bounds));
    // A static mesh answers with its own bounds.
    GMesh* still = StaticMesh("still", Rod(), 14);
    EXPECT_EQ(&still->CalcAnimatedBounds(*gallop), &still->bounds);
}

TEST_F(MeshBoundsTest, VersionTwoBoneSixIsPosedByBoneTwo) {
    // The bone number is stored as the float 6. Only bone 2 of the animation is shifted, by 7 in
    // z, so posing by bone 0 or 1 would leave the vertex at 0.
    test::SkinnedVersion2MeshFile file({{{0, 0, 0}, {0, 0, 1}, 0, 0, 6.0f}}, {0, 0, 0});
    GMesh* mesh = LoadMesh("v2", file.str());
    GAnimation* lift = LoadAnimation(
        "lift",
        test::AnimationFile(1, 1.0f)
            .Bones({0, 0, 0}, {test::Translation({}), test::Translation({}), test::Translation({0, 0, 7})})
            .str());
    EXPECT_EQ(mesh->CalcAnimatedBounds(*lift).boxMinimum, (Vector3{0, 0, 7}));
}

TEST_F(MeshBoundsTest, StepWorkerLoadsMeshesAndComputesBoundsWithoutADevice) {
    test::WriteResourceFile("rod.twm", test::StaticMesh(Points(Rod()), UseAll(14)).str());
    uint32_t kind = 99;
    // The mesh is first asked for inside the worker, so loading happens there as well as the
    // computation. The join must come before kind is read, and the starting 99 would show that the
    // worker stored nothing.
    std::thread worker([&] { kind = meshes.Get("rod")->CalcBounds().shapeKind; });
    worker.join();
    EXPECT_EQ(kind, MeshShapeCapsule);
}

TEST_F(MeshBoundsTest, ThreadsAskingAtOnceComputeEachRecordOnce) {
    GMesh* rod = StaticMesh("rod", Rod(), 14);
    GMesh* rider = LoadMesh(
        "rider", test::SkinnedMeshFile({test::SkinnedVertex({1, 2, 3}, {0, 0, 0, 0})}, {0, 0, 0}).str());
    GAnimation* stand =
        LoadAnimation("stand", test::AnimationFile(1, 1.0f).Bones({0}, {test::Translation({})}).str());
    std::vector<std::thread> threads;
    // Each thread asks for both the static and the animated record, in competition with the other
    // three. The lambdas hold references to locals, so all threads must be joined before the test
    // ends, and before the log is counted.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            rod->CalcBounds();
            rider->CalcAnimatedBounds(*stand);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(LogCount("Calced bounds for \"rod\" 1234"), 1u);
    EXPECT_EQ(LogCount("Calced bounds for \"rider\" 1234and \"stand 1234\""), 1u);
    EXPECT_EQ(rider->CalcAnimatedBounds(*stand).centre, (Vector3{1, 2, 3}));
}

// The tests below depend on these names and their lengths:
// DamagedCacheFilesAreIgnoredWholeWithALogLine computes byte offsets from them. "crate" is stored
// first, yet "barrel" comes first in the file.
void Fill(MeshBoundsCache& cache) {
    cache.StoreStatic("crate", 7, BoundsOf({0, 0, 0}, {1, 2, 3}, 4, 5, 0));
    cache.StoreStatic("barrel", 8, BoundsOf({0, 0, 0}, {1, 1, 1}, 1, 1, 1));
    cache.StoreAnimated("rider", 9, "gallop", 10, BoundsOf({-1, -1, -1}, {1, 1, 1}, 2, 2, 2));
    cache.StoreAnimated("rider", 9, "trot", 11, BoundsOf({-2, -2, -2}, {2, 2, 2}, 3, 3, 3));
}

// The file of the filled cache, with one more static entry when asked.
std::string FilledBytes(bool withAnvil = false) {
    MeshBoundsCache cache;
    Fill(cache);
    if (withAnvil) cache.StoreStatic("anvil", 3, BoundsOf({}, {1, 1, 1}, 1, 1, 0));
    return cache.ToBytes();
}

TEST_F(MeshBoundsTest, CacheBytesRoundTripAndFindReportsWhatIsMissing) {
    const std::string bytes = FilledBytes();
    MeshBoundsCache read;
    stx::memfile::reader stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(read.ReadFrom(stream));
    EXPECT_EQ(read.ToBytes(), bytes);
    // Entries that came from a file do not count as a change, otherwise a mere read would lead to
    // a rewrite.
    EXPECT_FALSE(read.Changed());
    MeshBounds found;
    ASSERT_TRUE(read.FindAnimated("rider", "trot", found));
    EXPECT_TRUE(SameBounds(found, BoundsOf({-2, -2, -2}, {2, 2, 2}, 3, 3, 3)));
    EXPECT_EQ(read.AnimatedEntriesByMesh().at("rider").at("trot").meshTimeStamp, 9u);
    // Static and animated entries are looked up separately: "rider" has only animations and
    // "crate" only static bounds, so both count as missing models. "canter" fails one step later,
    // with the model found, and gets the other message.
    EXPECT_FALSE(read.FindStatic("rider", found));
    EXPECT_FALSE(read.FindAnimated("crate", "gallop", found));
    EXPECT_FALSE(read.FindAnimated("rider", "canter", found));
    EXPECT_TRUE(LogHas("Could not find model \"rider\" by name"));
    EXPECT_TRUE(LogHas("Could not find model \"crate\" by name"));
    EXPECT_TRUE(LogHas("Could not find animation \"canter\" with model \"rider\" by name"));
}

TEST_F(MeshBoundsTest, DamagedCacheFilesAreIgnoredWholeWithALogLine) {
    const std::string bytes = FilledBytes();
    std::vector<std::pair<std::string, std::string>> cases;
    for (int bit = 0; bit < 32; ++bit) {
        std::string flipped = bytes;
        test::PatchU32(flipped, 0, MeshBoundsCacheMagic ^ (1u << bit));
        cases.push_back({flipped, "not a bounds cache"});
    }
    // Patches a fresh copy each time, so every case carries a single fault.
    auto withU32 = [&](size_t offset, uint32_t value) {
        std::string patched = bytes;
        test::PatchU32(patched, offset, value);
        return patched;
    };
    // Static entries start at 8 with "barrel" (length 6); the model count follows the second entry.
    const size_t modelCountAt = 8 + 2 * (4 + 64) + 6 + 5;
    cases.push_back({withU32(4, 0x7FFFFFFF), "a count exceeds the file"});
    cases.push_back({withU32(8, 0xFFFFFFF0), "a name exceeds the file"});
    // The model count is at offset 155, and even 3 is too many for the bytes left. Skipping that
    // count, the name length and the five letters of "rider" leads to the animation count at 168,
    // which the next case patches.
    cases.push_back({withU32(modelCountAt, 3), "a count exceeds the file"});
    cases.push_back({withU32(modelCountAt + 4 + 4 + 5, 0x10000), "a count exceeds the file"});
    cases.push_back({bytes.substr(0, bytes.size() - 10), "the file ends early"});
    cases.push_back({bytes.substr(0, 2), "the file ends early"});
    for (const auto& [file, why] : cases) {
        MeshBoundsCache cache;
        // An entry already present shows that a failed read changes nothing. This matters most for
        // the file cut by 10 bytes, whose static entries are intact and must still not be taken
        // over.
        cache.StoreStatic("kept", 1, BoundsOf({}, {}, 0, 0, 0));
        stx::memfile::reader stream(file.data(), static_cast<uint32_t>(file.size()));
        EXPECT_FALSE(cache.ReadFrom(stream)) << why;
        EXPECT_TRUE(LogHas("Mesh bounds cache \"CachedGraphicsBounds.dat\" ignored: " + why)) << why;
        EXPECT_EQ(cache.StaticEntries().size(), 1u) << why;
        EXPECT_TRUE(cache.AnimatedEntriesByMesh().empty()) << why;
    }
}

TEST_F(MeshBoundsTest, CacheFileIsRewrittenOnlyInADevelopmentCopyAndOnlyWhenSomethingWasComputed) {
    const std::string empty = test::Bytes().Put(MeshBoundsCacheMagic).Put(uint32_t{0}).Put(uint32_t{0});
    test::WriteFile("CachedGraphicsBounds.dat", empty);
    MeshBoundsCache& cache = *mesh_bounds_cache;
    cache.Read();
    EXPECT_TRUE(cache.StaticEntries().empty());
    // There is now something to save, but no .svn directory exists yet, so Write must leave the
    // file alone.
    cache.StoreStatic("crate", 7, BoundsOf({0, 0, 0}, {1, 2, 3}, 4, 5, 0));
    cache.Write();
    EXPECT_EQ(test::ReadFile("CachedGraphicsBounds.dat"), empty);

    std::filesystem::create_directory(".svn");
    const std::string filled = FilledBytes();
    test::WriteFile("CachedGraphicsBounds.dat", filled);
    cache.Reset();
    cache.Read();
    // Rewriting identical bytes could not be seen, so the text is swapped for one the cache never
    // held, with the write time put back. Its survival shows that Write did nothing.
    const auto before = std::filesystem::last_write_time("CachedGraphicsBounds.dat");
    test::WriteFile("CachedGraphicsBounds.dat", "changed by hand");
    std::filesystem::last_write_time("CachedGraphicsBounds.dat", before);
    cache.Write();
    EXPECT_EQ(test::ReadFile("CachedGraphicsBounds.dat"), "changed by hand");

    // One new entry is enough for the whole file to be written again from memory, replacing the
    // hand-made text. "anvil" is added last here too, and the bytes must equal those of a cache
    // filled directly.
    cache.StoreStatic("anvil", 3, BoundsOf({}, {1, 1, 1}, 1, 1, 0));
    cache.Write();
    EXPECT_EQ(test::ReadFile("CachedGraphicsBounds.dat"), FilledBytes(true));
}

class MeshBoundsLifeCycleTest : public test::RasterFixture {};

TEST_F(MeshBoundsLifeCycleTest, RasterSetUpReadsTheCacheAndTakeDownWritesIt) {
    // The directory and the file must exist before set-up, which reads the cache. Storing "anvil"
    // is what gives take-down a reason to write.
    std::filesystem::create_directory(".svn");
    test::WriteFile("CachedGraphicsBounds.dat", FilledBytes());
    SetUpWindowed();
    MeshBounds found;
    EXPECT_TRUE(mesh_bounds_cache->FindStatic("barrel", found));
    mesh_bounds_cache->StoreStatic("anvil", 3, BoundsOf({}, {1, 1, 1}, 1, 1, 0));
    RasterTakeDown();
    EXPECT_EQ(test::ReadFile("CachedGraphicsBounds.dat"), FilledBytes(true));
}

} // namespace
