// Tests of walk meshes: the file format, the loader's winding and ground edges, bad files, and the
// registries with their name normalisation, created meshes and sweep.
#include "path/walk_mesh_registry.h"
#include "path_test_support.h"
#include "stx/pack_manager.h"
#include "stx/zip_writer.h"

#include <gtest/gtest.h>

#include <map>

using path_test::flat_square;
using path_test::load_mesh;
using path_test::memory_reader;
using path_test::walk_mesh_file;

namespace {

// Compares exactly, without a tolerance, because the coordinates checked here are carried over as
// stored and never computed with rounding.
bool same(const path_point3& a, const path_point3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The corners keep the order a, b, c, so a caller that passes them counter-clockwise in plan gets
// indices the loader leaves alone.
walk_mesh_file one_triangle(path_point3 a, path_point3 b, path_point3 c) {
    walk_mesh_file file;
    file.vertices = {a, b, c};
    file.indices = {0, 1, 2};
    return file;
}

} // namespace

TEST(WalkMeshFile, WrittenFileReadsBackFieldByField) {
    walk_mesh_file file = flat_square(32.0f, 4.0f);
    // The square brings vertices 0 to 3, so this one is number 4, which the extra triangle below
    // refers to.
    file.vertices.push_back({16.0f, 16.0f, 9.5f});
    file.indices.insert(file.indices.end(), {0, 1, 4});
    // Chosen to differ from what the vertices would give: the lowest x among them is 0, for
    // instance, not -1. A loader that recomputed these fields would fail the checks below.
    file.bounds_min = {-1.0f, -2.0f, -3.0f};
    file.bounds_max = {40.0f, 41.0f, 42.0f};
    file.radius = 55.5f;
    file.flat_radius = 45.25f;
    const auto mesh = load_mesh(file);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertex_count(), 5u);
    for (size_t i = 0; i < file.vertices.size(); ++i)
        EXPECT_TRUE(same(mesh->vertices[i], file.vertices[i])) << i;
    EXPECT_EQ(mesh->indices, file.indices); // all counter-clockwise: unchanged
    // Bounds and radii come from the file, not from the vertices.
    EXPECT_TRUE(same(mesh->bounds_min, file.bounds_min));
    EXPECT_TRUE(same(mesh->bounds_max, file.bounds_max));
    EXPECT_EQ(mesh->radius, 55.5f);
    EXPECT_EQ(mesh->flat_radius, 45.25f);
    // The square lies at height 4 and the added vertex at 9.5, so no edge has both ends at or
    // below zero.
    EXPECT_TRUE(mesh->ground_edges.empty());
}

TEST(WalkMeshFile, LoaderWindsEveryTriangleCounterClockwise) {
    walk_mesh_file file;
    // Vertices 3 to 5 lie on the line x = y, so a triangle of them has a cross product of exactly
    // 0. The first triangle gives 4 * 4 = 16 and its reverse -16; only a result above zero keeps
    // its order.
    file.vertices = {{0, 0, 1}, {4, 0, 1}, {0, 4, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}};
    file.indices = {0, 1, 2,  // counter-clockwise: kept
                    0, 2, 1,  // clockwise: first and third swapped
                    3, 4, 5}; // zero area: swapped too
    const auto mesh = load_mesh(file);
    ASSERT_TRUE(mesh);
    // Swapping first and third turns 0, 2, 1 into 1, 2, 0, which is the cycle 0, 1, 2 begun at
    // another corner.
    EXPECT_EQ(mesh->indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 0, 5, 4, 3}));
}

// Heights of the corners a, b and c of one triangle, with the ground edges expected from them. The
// edges are compared by position, so their order counts: a to b, then c to a, then b to c, leaving
// out those that do not qualify.
struct ground_case {
    const char* name;
    float za, zb, zc;
    std::vector<std::pair<int, int>> edges; // vertex numbers, from -> to
};

class WalkMeshGroundEdges : public ::testing::TestWithParam<ground_case> {};

TEST_P(WalkMeshGroundEdges, EdgesWithBothEndsAtOrBelowZero) {
    const ground_case& c = GetParam();
    // In plan the corners run counter-clockwise (8 * 8 = 64, above zero), so the loader swaps
    // nothing and the edge directions follow the corner numbers of the case.
    const auto mesh = load_mesh(one_triangle({0, 0, c.za}, {8, 0, c.zb}, {0, 8, c.zc}));
    ASSERT_TRUE(mesh);
    // The corners carry the heights of the case, so an edge below the ground must keep its own
    // heights, such as -1 and -2, and not be flattened to 0.
    const path_point3 corners[3] = {{0, 0, c.za}, {8, 0, c.zb}, {0, 8, c.zc}};
    // Asserted, not merely expected, because the loop indexes the mesh's edges by the size of the
    // case's list.
    ASSERT_EQ(mesh->ground_edges.size(), c.edges.size());
    for (size_t i = 0; i < c.edges.size(); ++i) {
        EXPECT_TRUE(same(mesh->ground_edges[i].from, corners[c.edges[i].first])) << i;
        EXPECT_TRUE(same(mesh->ground_edges[i].to, corners[c.edges[i].second])) << i;
    }
}

// An edge needs both ends at or below zero: with heights 0, 3 and -0.5 only c to a qualifies, and
// with 0, 1 and 1 none does. The names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkMeshGroundEdges,
    ::testing::Values(ground_case{"all_on_the_ground", 0, 0, 0, {{0, 1}, {2, 0}, {1, 2}}},
                      ground_case{"below_the_ground_counts", -1, -2, 5, {{0, 1}}},
                      ground_case{"b_and_c", 3, 0, 0, {{1, 2}}},
                      ground_case{"a_and_c", 0, 3, -0.5f, {{2, 0}}},
                      ground_case{"single_corner", 0, 1, 1, {}}, ground_case{"raised", 1, 1, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WalkMeshFile, SharedGroundEdgeIsListedOncePerTriangle) {
    const auto mesh = load_mesh(flat_square(8.0f, 0.0f));
    ASSERT_TRUE(mesh);
    // Two triangles with three edges each: the diagonal they share is counted twice, where the
    // square has only five distinct edges.
    EXPECT_EQ(mesh->ground_edges.size(), 6u);
}

// A triangle count of zero is a valid file, not a failure, and vertices that no triangle uses are
// still kept.
TEST(WalkMeshFile, NoTrianglesLoads) {
    walk_mesh_file file;
    file.vertices = {{1, 2, 3}};
    const auto mesh = load_mesh(file);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->index_count(), 0u);
    EXPECT_EQ(mesh->vertex_count(), 1u);
    EXPECT_TRUE(mesh->ground_edges.empty());
}

TEST(WalkMeshFile, BytesAfterTheVerticesAreIgnored) {
    const std::string bytes = flat_square(8.0f, 1.0f).bytes() + "trailing";
    gpath_mesh_real mesh;
    EXPECT_TRUE(load_walk_mesh(mesh, std::make_shared<memory_reader>(bytes)));
}

struct bad_file_case {
    const char* name;
    std::string bytes;
};

class WalkMeshBadFile : public ::testing::TestWithParam<bad_file_case> {};

// The mesh starts empty and must be empty after each failure, including the cases where the file
// has its full length and only an index is out of range.
TEST_P(WalkMeshBadFile, FailsWithoutReadingOutsideOrKeepingAnything) {
    gpath_mesh_real mesh;
    // A weak pointer watches the stream without owning it. The inner block ends the local handle,
    // so a stream still alive afterwards could only be held by the loader or the mesh.
    std::weak_ptr<memory_reader> stream;
    {
        auto reader = std::make_shared<memory_reader>(GetParam().bytes);
        stream = reader;
        EXPECT_FALSE(load_walk_mesh(mesh, std::move(reader)));
    }
    EXPECT_TRUE(stream.expired()); // the loader released the stream
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_TRUE(mesh.ground_edges.empty());
}

namespace {

// Only the counts in the header change; the lists remain the square's four vertices and two
// triangles. The parameters are 64 bits wide so that 0xffffffff arrives as a positive number.
std::string with_counts(int64_t vertices, int64_t triangles) {
    walk_mesh_file file = flat_square(8.0f, 0.0f);
    file.vertex_count_override = vertices;
    file.triangle_count_override = triangles;
    return file.bytes();
}

// Replaces the middle index of the second triangle. The square has vertices 0 to 3, so 4 is the
// smallest index that must be refused and 0xffff the largest a 16-bit index can hold.
std::string with_index(uint16_t index) {
    walk_mesh_file file = flat_square(8.0f, 0.0f);
    file.indices[4] = index;
    return file.bytes();
}

const std::string good = flat_square(8.0f, 0.0f).bytes();

} // namespace

// Cutting at 44 + 7 leaves seven of the twelve index bytes, which ends inside the fourth index.
// With both counts at 0x80000000, the six bytes per triangle and twelve per vertex each multiply
// to a multiple of 2^32, so sizes computed in 32 bits would wrap to 0 and seem to fit the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkMeshBadFile,
    ::testing::Values(bad_file_case{"empty", ""}, bad_file_case{"wrong_tag", "WALL" + good.substr(4)},
                      bad_file_case{"lower_case_tag", "walk" + good.substr(4)},
                      bad_file_case{"header_cut", good.substr(0, 20)},
                      bad_file_case{"indices_cut", good.substr(0, 44 + 7)},
                      bad_file_case{"vertices_cut", good.substr(0, good.size() - 1)},
                      bad_file_case{"huge_vertex_count", with_counts(0xffffffff, 2)},
                      bad_file_case{"huge_triangle_count", with_counts(4, 0xffffffff)},
                      bad_file_case{"both_counts_overflowing_together", with_counts(0x80000000, 0x80000000)},
                      bad_file_case{"index_past_the_vertices", with_index(4)},
                      bad_file_case{"index_at_the_limit", with_index(0xffff)}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Stands for the disk and the pack archives: files by path, with a record of what was opened.
class WalkMeshRegistryTest : public path_test::engine_fixture {
protected:
    void SetUp() override {
        engine_fixture::SetUp();
        set_walk_mesh_file_opener([this](const std::string& path) -> std::shared_ptr<stx::abstract_reader> {
            // Recorded before the lookup, so attempts at files that do not exist show up as well.
            opened.push_back(path);
            const auto found = files.find(path);
            if (found == files.end()) return nullptr;
            return std::make_shared<memory_reader>(found->second);
        });
    }
    std::map<std::string, std::string> files;
    // Paths in the order they were asked for, repeats included, which lets a test tell a reload
    // from a mesh found alive.
    std::vector<std::string> opened;
};

} // namespace

TEST_F(WalkMeshRegistryTest, AnySpellingOfTheNameFindsTheSameMeshAndFile) {
    files["resource/meshes/bridge.tww"] = flat_square(16.0f, 0.0f).bytes();
    // The name is lowered, its backslashes become slashes and ".tww" is appended before the opener
    // sees it. Holding the result matters: the later lookups find the mesh only while someone owns
    // it.
    const auto first = get_walk_mesh("Resource\\Meshes\\Bridge");
    ASSERT_TRUE(first);
    EXPECT_EQ(opened, (std::vector<std::string>{"resource/meshes/bridge.tww"}));
    EXPECT_EQ(get_walk_mesh("resource/meshes/bridge"), first);
    EXPECT_EQ(get_walk_mesh("RESOURCE/MESHES\\BRIDGE"), first);
    EXPECT_EQ(opened.size(), 1u); // found alive, not opened again
}

TEST_F(WalkMeshRegistryTest, MeshIsReloadedAfterItsLastHolderLetsGo) {
    files["m.tww"] = flat_square(16.0f, 0.0f).bytes();
    // The returned pointer is a temporary that dies at the end of the statement, so the next
    // lookup finds no living mesh and opens the file again.
    EXPECT_TRUE(get_walk_mesh("M"));
    EXPECT_TRUE(get_walk_mesh("m"));
    EXPECT_EQ(opened, (std::vector<std::string>{"m.tww", "m.tww"}));
}

TEST_F(WalkMeshRegistryTest, MissingOrBadFilesGiveNothingAndLeaveTheRegistryAlone) {
    files["bad.tww"] = "WALL";
    files["short.tww"] = good.substr(0, 30);
    EXPECT_FALSE(get_walk_mesh("missing"));
    EXPECT_FALSE(get_walk_mesh("bad"));
    EXPECT_FALSE(get_walk_mesh("short"));
    // A failed load must not leave even an empty entry under its name.
    EXPECT_TRUE(walk_mesh_registries->walk_mesh_registry.empty());
}

TEST_F(WalkMeshRegistryTest, WithoutAnOpenerNoFileIsFound) {
    set_walk_mesh_file_opener(nullptr);
    EXPECT_FALSE(get_walk_mesh("anything"));
}

TEST_F(WalkMeshRegistryTest, CreatedMeshIsTwoTrianglesKeptForTheLibrarysLifetime) {
    const path_point3 p0{0, 0, 1}, p1{10, 0, 2}, p2{10, 20, 3}, p3{0, 20, 4};
    std::weak_ptr<gpath_mesh_real> weak;
    {
        const auto mesh = create_walk_mesh("Ramps\\Ramp", p0, p1, p2, p3);
        ASSERT_TRUE(mesh);
        weak = mesh;
        // The four corners are split along the diagonal from p1 to p3.
        EXPECT_EQ(mesh->indices, (std::vector<uint16_t>{0, 1, 3, 1, 2, 3}));
        EXPECT_TRUE(same(mesh->bounds_min, {0, 0, 1}));
        EXPECT_TRUE(same(mesh->bounds_max, {10, 20, 4}));
        // The radius is the full diagonal of the bounding box, whose sides are 10, 20 and 4 - 1 =
        // 3; the flat radius leaves out the height.
        EXPECT_FLOAT_EQ(mesh->radius, std::sqrt(10.0f * 10 + 20 * 20 + 3 * 3));
        EXPECT_FLOAT_EQ(mesh->flat_radius, std::sqrt(10.0f * 10 + 20 * 20));
        EXPECT_TRUE(mesh->ground_edges.empty()); // created meshes never make lifts
    }
    // The local handle is gone, so the registry of created meshes must own the mesh itself, unlike
    // the one for loaded meshes.
    EXPECT_FALSE(weak.expired());
    // Found by name without touching the files; a second creation returns it unchanged.
    EXPECT_EQ(get_walk_mesh("ramps/ramp"), weak.lock());
    // The corners are passed in reverse so that a rebuilt mesh would show: vertex 0 would then be
    // p3, not p0.
    EXPECT_EQ(create_walk_mesh("RAMPS/RAMP", p3, p2, p1, p0), weak.lock());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(same(weak.lock()->vertices[0], p0));
}

// Creation looks among the living loaded meshes first, so the corners given here are ignored and
// nothing is added to the created ones.
TEST_F(WalkMeshRegistryTest, CreatingANameThatIsLoadedReturnsTheLoadedMesh) {
    files["floor.tww"] = flat_square(16.0f, 0.0f).bytes();
    const auto loaded = get_walk_mesh("floor");
    EXPECT_EQ(create_walk_mesh("Floor", {}, {}, {}, {}), loaded);
    EXPECT_TRUE(walk_mesh_registries->created_walk_mesh_registry.empty());
}

// A load first compares the entry count with the threshold. If the count has reached it, expired
// entries are dropped and the threshold becomes twice what remains; only then is the new entry
// added. All results but c's are held, so c alone expires.
TEST_F(WalkMeshRegistryTest, SweepRunsOncePerDoublingOfTheLiveEntries) {
    for (const char* name : {"a", "b", "c", "d", "e"})
        files[std::string(name) + ".tww"] = good;
    WalkMeshRegistries& registries = *walk_mesh_registries;
    const auto a = get_walk_mesh("a"); // threshold 0: sweeps, then loads
    EXPECT_EQ(registries.sweep_threshold, 0u);
    const auto b = get_walk_mesh("b"); // 1 entry >= 0: sweep, threshold 2
    EXPECT_EQ(registries.sweep_threshold, 2u);
    get_walk_mesh("c"); // 2 >= 2: sweep, threshold 4; c dies at once
    EXPECT_EQ(registries.sweep_threshold, 4u);
    EXPECT_EQ(registries.walk_mesh_registry.size(), 3u);
    const auto d = get_walk_mesh("d"); // 3 < 4: no sweep, the dead entry stays
    EXPECT_EQ(registries.walk_mesh_registry.size(), 4u);
    const auto e = get_walk_mesh("e"); // 4 >= 4: sweep drops c, threshold 2 x 3
    EXPECT_EQ(registries.sweep_threshold, 6u);
    EXPECT_EQ(registries.walk_mesh_registry.size(), 4u);
    EXPECT_EQ(registries.walk_mesh_registry.count("c"), 0u);
}

// A plain test without the fixture, so the engine's globals are not loaded; the sweep, the lookup
// and the creation must each cope with that.
TEST(WalkMeshRegistry, WithoutAnEngineNothingIsFoundOrMade) {
    ASSERT_FALSE(EngineGlobalsLoaded());
    set_walk_mesh_file_opener(nullptr);
    sweep_walk_mesh_registry();
    EXPECT_FALSE(get_walk_mesh("floor"));
    EXPECT_FALSE(create_walk_mesh("floor", {}, {}, {}, {}));
}

namespace {

// The engine's globals with the default file opener, over a pack archive written into the working folder.
class WalkMeshFromPack : public path_test::engine_fixture {
protected:
    void TearDown() override {
        // Undone in the reverse order of setup: the packs are initialised after the engine's
        // globals, so they are cleared before them.
        CPackManager::Clear();
        engine_fixture::TearDown();
    }
};

} // namespace

TEST_F(WalkMeshFromPack, DefaultOpenerReadsAMeshFromAnEncryptedPackUnderAnySpelling) {
    {
        stx::zip::archive_writer writer("Resource.quelpak", false);
        const std::string bytes = flat_square(24.0f, 2.0f).bytes();
        auto member = writer.open_member("Meshes/Ramp.tww", CPackManager::DefaultPassword().c_str());
        ASSERT_TRUE(member);
        member->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // The member is finished before the archive is closed, and the archive is complete before
        // the pack manager is initialised below.
        member.reset();
        ASSERT_TRUE(writer.close());
    }
    CPackManager::Initialize();
    // The first part of the path names the pack and the rest the member inside it, both matched
    // whatever their case: Resource.quelpak and Meshes/Ramp.tww.
    const auto mesh = get_walk_mesh("RESOURCE\\meshes\\rAmP");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertex_count(), 4u);
    EXPECT_EQ(mesh->index_count(), 6u);
    EXPECT_TRUE(same(mesh->bounds_max, {24, 24, 2}));
    EXPECT_EQ(get_walk_mesh("resource/Meshes/Ramp"), mesh);
    EXPECT_FALSE(get_walk_mesh("Resource\\Meshes\\Missing"));
}
