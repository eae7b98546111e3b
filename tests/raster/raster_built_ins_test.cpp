// The built-in resources with their exact contents, their release, and the constant-fed screen quads.
#include "built_in_shaders.h"
#include "raster/g_animation.h"
#include "raster/g_index_buffer.h"
#include "raster/g_mesh.h"
#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_modules.h"
#include "raster/raster_screen_quads.h"
#include "raster_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace {

using Vector = stx::math::vector3<float>;

// Copies a whole vertex buffer out as a flat list of T, whatever the vertex layout: 504 vertices
// of 12 bytes read as float give 1512 values. The count is widened to size_t before the
// multiplication so that the byte size can't wrap at 32 bits. T must be trivially copyable, and
// bytes that don't fill a last T are dropped.
template <class T> std::vector<T> Contents(GVertexBuffer* buffer) {
    GVertexBufferLock lock = buffer->LockReadOnly();
    std::vector<T> out(size_t{buffer->vertexCount} * buffer->vertexSize / sizeof(T));
    std::memcpy(out.data(), lock.Data(), out.size() * sizeof(T));
    return out;
}

// The overload for 16-bit indices, chosen by the pointer type. The index lock takes the number of
// indices to lock, and the vector is filled before the lock goes out of scope.
std::vector<uint16_t> Contents(GIndexBuffer* buffer) {
    GVertexBufferLock lock = buffer->LockReadOnly(buffer->indexCount);
    const auto* indices = static_cast<const uint16_t*>(lock.Data());
    return std::vector<uint16_t>(indices, indices + buffer->indexCount);
}

// Writes the shader files and installs the modules but doesn't bring up the device. Each test
// calls SetUpWindowed itself, which leaves room to change the adapter's caps or remove files
// before the built-ins are created.
class BuiltInsTest : public test::RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        test::WriteBuiltInShaders();
        RasterInstallModules();
    }
    // Hands out the live state, not a copy, so a reference taken earlier also sees the fields
    // change after a release.
    RasterBuiltIns& BuiltIns() { return Raster().builtIns; }
};

// A vertex element without its method, since the comparison demands D3DDECLMETHOD_DEFAULT for
// every element.
struct ExpectedElement {
    WORD stream, offset;
    D3DDECLTYPE type;
    D3DDECLUSAGE usage;
    BYTE index;
};

// Builds the expected layouts from shared pieces: the skinned layout is the static one with two
// elements added, and the tangent and instance variants append further streams. A change to one
// piece thus shows in each layout that contains it.
TEST_F(BuiltInsTest, DeclarationsDescribeEveryLayout) {
    SetUpWindowed();
    const std::vector<ExpectedElement> stat = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                               {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                                               {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}};
    std::vector<ExpectedElement> skin = stat;
    // The static part is 12 + 12 + 8 = 32 bytes, so the bone indices start at 32 and the weights
    // at 36, which makes a skinned vertex 40 bytes.
    skin.push_back({0, 32, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0});
    skin.push_back({0, 36, D3DDECLTYPE_UBYTE4N, D3DDECLUSAGE_BLENDWEIGHT, 0});
    // Two more vectors in a stream of their own. They use texture coordinate indices 1 and 2
    // because index 0 is the real texture coordinate in stream 0.
    const std::vector<ExpectedElement> tangents = {{1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1},
                                                   {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 2}};
    // Takes the first list by value, so stat and skin stay unchanged for the cases that follow.
    auto join = [](std::vector<ExpectedElement> a, const std::vector<ExpectedElement>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The instance number comes in the first free stream: 1 without tangents, 2 with them. Its
    // usage index is 1 because the skinned layouts already use blend indices 0.
    auto instance = [](WORD stream) {
        return std::vector<ExpectedElement>{{stream, 0, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDINDICES, 1}};
    };
    RasterBuiltIns& b = BuiltIns();
    const struct {
        const char* field;
        GVertexDeclaration* declaration;
        std::vector<ExpectedElement> elements;
    } cases[] = {
        {"declFloat1", b.declFloat1, {{0, 0, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_POSITION, 0}}},
        {"declFloat2", b.declFloat2, {{0, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION, 0}}},
        {"declFloat3", b.declFloat3, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}}},
        {"declFloat4", b.declFloat4, {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0}}},
        {"declSkinned", b.declSkinned, skin},
        {"declStatic", b.declStatic, stat},
        {"declSkinnedInstanced", b.declSkinnedInstanced, join(skin, instance(1))},
        {"declStaticInstanced", b.declStaticInstanced, join(stat, instance(1))},
        {"declSkinnedTangent", b.declSkinnedTangent, join(skin, tangents)},
        {"declStaticTangent", b.declStaticTangent, join(stat, tangents)},
        {"declSkinnedTangentInstanced", b.declSkinnedTangentInstanced,
         join(join(skin, tangents), instance(2))},
        {"declStaticTangentInstanced", b.declStaticTangentInstanced, join(join(stat, tangents), instance(2))},
    };
    for (const auto& c : cases) {
        // Stops here on a null declaration, as the next lines read through both pointers.
        ASSERT_TRUE(c.declaration && c.declaration->declaration) << c.field;
        const auto& elements = c.declaration->declaration->Elements();
        // One more element than listed, for the end marker that closes a Direct3D declaration; its
        // stream number is 0xFF.
        ASSERT_EQ(elements.size(), c.elements.size() + 1) << c.field;
        for (size_t i = 0; i < c.elements.size(); ++i) {
            const D3DVERTEXELEMENT9& e = elements[i];
            const ExpectedElement& x = c.elements[i];
            EXPECT_TRUE(e.Stream == x.stream && e.Offset == x.offset && e.Type == x.type &&
                        e.Method == D3DDECLMETHOD_DEFAULT && e.Usage == x.usage && e.UsageIndex == x.index)
                << c.field << " element " << i;
        }
        EXPECT_EQ(elements.back().Stream, 0xFF) << c.field;
    }
}

// Compares the buffers value by value, because shaders use these numbers to find their constant
// registers and a shifted value would fetch the wrong corner.
TEST_F(BuiltInsTest, BuffersHoldTheirFixedContents) {
    SetUpWindowed();
    RasterBuiltIns& b = BuiltIns();
    // The instance buffer exists for shader model 3 but not for model 2, so the test first makes
    // sure of the model before it reads that buffer.
    ASSERT_EQ(Raster().shaderModel, 0x30u);
    const std::vector<float> instances = Contents<float>(b.instanceIndexBuffer);
    ASSERT_EQ(instances.size(), 256u);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(instances[i], static_cast<float>(i));
    // The first four numbers make a two-triangle strip. The fifth repeats corner 0, which a line
    // strip of four segments needs to return to its start.
    EXPECT_EQ(Contents<float>(b.quadCornerBuffer), (std::vector<float>{0, 1, 2, 3, 0}));
    // The quad batch's strip: each slot's corner numbers (registers - 1: 1-4, then 6-9, 10-13, ...
    // around the depth in c5) with its first and last repeated.
    const std::vector<float> strip = Contents<float>(b.quadBatchBuffer);
    // Six numbers for each of 63 slots. The repeated ends make triangles without area between
    // neighbouring slots, and six being even keeps the winding the same from slot to slot.
    ASSERT_EQ(strip.size(), 6u * 63);
    EXPECT_EQ(std::vector<float>(strip.begin(), strip.begin() + 18),
              (std::vector<float>{0, 0, 1, 2, 3, 3, 5, 5, 6, 7, 8, 8, 9, 9, 10, 11, 12, 12}));
    // From slot 1 on, slot k ends at 4k + 4, because number 4 is skipped for the depth register;
    // slot 62 gives 252.
    EXPECT_EQ(strip.back(), 252.0f);
    // The outline batch's line list: each slot's four segments around its corners (registers - 1).
    const std::vector<float> outlines = Contents<float>(b.outlineBatchBuffer);
    // Eight numbers per slot, two for each segment, since a line list shares no vertices.
    ASSERT_EQ(outlines.size(), 8u * 63);
    EXPECT_EQ(std::vector<float>(outlines.begin(), outlines.begin() + 16),
              (std::vector<float>{0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4}));
    // No register is skipped here, so slot k starts at 4k, and its last segment closes on that
    // corner: 4 * 62 = 248.
    EXPECT_EQ(outlines.back(), 248.0f);

    const std::vector<float> text = Contents<float>(b.textQuadBuffer);
    // 126 quads of four vertices, each vertex made of a corner x, a corner y and the slot number.
    ASSERT_EQ(text.size(), 504u * 3);
    for (size_t k = 0; k < 126; ++k) {
        // Slot numbers go up by two per quad, so the last quad, k = 125, carries 250.
        const float slot = static_cast<float>(2 * k);
        const std::vector<float> expected = {0, 0, slot, 1, 0, slot, 0, 1, slot, 1, 1, slot};
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), text.begin() + 12 * k)) << k;
    }
    const std::vector<uint16_t> indices = Contents(b.textIndexBuffer);
    ASSERT_EQ(indices.size(), 756u);
    // Checks the first, second and last quad. The last one gives 500, 501, 502 and 501, 503, 502;
    // the second triangle reuses the edge between corners 1 and 2.
    for (uint16_t k : {0, 1, 125}) {
        const std::vector<uint16_t> expected = {uint16_t(4 * k),     uint16_t(4 * k + 1),
                                                uint16_t(4 * k + 2), uint16_t(4 * k + 1),
                                                uint16_t(4 * k + 3), uint16_t(4 * k + 2)};
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), indices.begin() + 6 * k)) << k;
    }
}

// Lowers the adapter's vertex shader version before the device comes up, since the shader model is
// settled at that point. Just the instance buffer is left out; the text buffer and the text shader
// are still there.
TEST_F(BuiltInsTest, ShaderModelTwoHasNoInstanceBuffer) {
    D3D9Adapter().caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    SetUpWindowed();
    EXPECT_EQ(BuiltIns().instanceIndexBuffer, nullptr);
    EXPECT_NE(BuiltIns().textQuadBuffer, nullptr);
    ASSERT_NE(BuiltIns().textShader, nullptr);
    EXPECT_EQ(BuiltIns().textShader->shader->Implementation(), "raster_text");
}

// Checks that each vertex shader came from its own file and is tied to the declaration that its
// vertices need.
TEST_F(BuiltInsTest, ShadersAreLoadedWithTheirDeclarations) {
    SetUpWindowed();
    RasterBuiltIns& b = BuiltIns();
    const struct {
        GVertexShader* shader;
        const char* name;
        GVertexDeclaration* declaration;
    } vertex[] = {{b.textShader, "raster_text", b.declFloat3},
                  {b.quadShader, "raster_quad", b.declFloat1},
                  {b.quad3DShader, "raster_quad3D", b.declFloat1},
                  {b.quadOutlineShader, "raster_quadoutline", b.declFloat1}};
    for (const auto& v : vertex) {
        ASSERT_NE(v.shader, nullptr) << v.name;
        EXPECT_EQ(v.shader->shader->Implementation(), test::ShaderImplementation(v.name));
        EXPECT_EQ(v.shader->declaration, v.declaration) << v.name;
    }
    // The three quad shaders in the table share this declaration, and each counts as one use.
    EXPECT_EQ(b.declFloat1->useCount, 3);
    // The shader fields and the test's list of names are matched by position, so both must keep
    // the same order.
    for (size_t i = 0; i < PixelShaderCount; ++i) {
        ASSERT_NE(b.pixelShaders[i], nullptr) << i;
        EXPECT_EQ(b.pixelShaders[i]->shader->Implementation(), test::BuiltInPixelShaders[i]);
    }
}

// Needs no device or fixture: it reads the shipped content from the source tree and compares whole
// files with freshly made shader code.
TEST(BuiltInShaderFiles, TheDemoContentShipsEachForBothShaderModels) {
    const std::filesystem::path folder = std::filesystem::path(QM_SOURCE_DIR) / "content/Resource/Shader";
    // The same implementation name goes into both versions of a shader; the version number passed
    // in is what tells the model 2 file from the model 3 file. A mismatch is reported with the
    // file name and the loop goes on to the next file.
    auto check = [&](const char* name, const char* extension, DWORD version) {
        const std::string file = std::string(name) + extension;
        const std::string expected =
            test::ShaderBytes(D3D9MakeShaderCode(version, test::ShaderImplementation(name).c_str()));
        EXPECT_EQ(test::ReadFile(folder / file), expected) << file;
    };
    for (const char* name : test::BuiltInVertexShaders) {
        check(name, ".20.cvsh", D3DVS_VERSION(2, 0));
        check(name, ".30.cvsh", D3DVS_VERSION(3, 0));
    }
    for (const char* name : test::BuiltInPixelShaders) {
        check(name, ".20.cpsh", D3DPS_VERSION(2, 0));
        check(name, ".30.cpsh", D3DPS_VERSION(3, 0));
    }
}

// The fixture has written the shader files by now, so they are removed before the device comes up
// and loads them. Shaders then stay null, while buffers, meshes and textures, which don't come
// from these files, are still created.
TEST_F(BuiltInsTest, MissingShaderFilesLeaveTheirFieldsNull) {
    std::filesystem::remove_all("Resource/Shader");
    SetUpWindowed();
    RasterBuiltIns& b = BuiltIns();
    EXPECT_EQ(b.textShader, nullptr);
    EXPECT_EQ(b.quadShader, nullptr);
    EXPECT_TRUE(
        std::all_of(b.pixelShaders.begin(), b.pixelShaders.end(), [](auto* s) { return s == nullptr; }));
    EXPECT_NE(b.textQuadBuffer, nullptr);
    EXPECT_NE(b.cubeStatic, nullptr);
    EXPECT_NE(b.colorTextures[ColorWhite], nullptr);
}

// Compares whole 32-bit texels, so a change of alpha or of the channel order fails as surely as a
// wrong colour.
TEST_F(BuiltInsTest, ColourTexturesHoldTheirTexels) {
    SetUpWindowed();
    const struct {
        RasterColorTexture index;
        const char* name;
        uint32_t value;
    } cases[] = {{ColorRed, "Red", 0xFF000080},
                 {ColorGreen, "Green", 0xFF008000},
                 {ColorBlue, "Blue", 0xFF800000},
                 {ColorWhite, "White", 0xFFFFFFFF},
                 {ColorGray, "Gray", 0xFF808080},
                 {ColorBlack, "Black", 0xFF000000},
                 {ColorPurple, "Purple", 0xFF800080},
                 {ColorYellow, "Yellow", 0xFFC0C000},
                 {ColorTransparent, "Transparent", 0x00000000},
                 {ColorUpNormal, "UpNormal", 0xFF7F7FFF}};
    for (const auto& c : cases) {
        GTexture* texture = BuiltIns().colorTextures[c.index];
        ASSERT_NE(texture, nullptr) << c.name;
        // The built-in field and the texture manager must hold the same object under this name,
        // not two equal textures.
        EXPECT_EQ(texture, Raster().textureManager.Find(c.name));
        ASSERT_EQ(texture->GetWidth(), 2u);
        ASSERT_EQ(texture->GetHeight(), 2u);
        const GTextureLock lock = texture->Lock();
        // Reads four texels in a row, which covers both rows only as long as a row takes exactly
        // two texels, 8 bytes. EXPECT rather than ASSERT lets the loop run on to the release of
        // the lock after a mismatch.
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(static_cast<const uint32_t*>(lock.bits)[i], c.value) << c.name;
        ReleaseTextureLock(lock);
    }
}

// Each key must be the rotation quaternion (0, 0, 0, 1) with no translation, which leaves a bone
// where it is.
TEST_F(BuiltInsTest, TheDefaultAnimationIsAnIdentityWithTwoUses) {
    SetUpWindowed();
    GAnimation* animation = BuiltIns().defaultAnimation;
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->useCount, 2u);
    EXPECT_EQ(animation->frameCount, 2u);
    for (const AnimationKey& key : animation->boneKeys)
        EXPECT_TRUE(key.x == 0 && key.y == 0 && key.z == 0 && key.w == 1 && key.tx == 0 && key.ty == 0 &&
                    key.tz == 0);
}

// Lattice point of sphere vertex 9i + 3j + k.
Vector Lattice(int vertex) {
    // Takes the number apart in base 3: the lowest digit gives x, the next y, and the highest z,
    // which falls as the number rises. Vertex 0 is (-1, -1, 1), vertex 14 is (1, 0, 0), and vertex
    // 13 is the centre.
    return {static_cast<float>(vertex % 3 - 1), static_cast<float>(vertex / 3 % 3 - 1),
            static_cast<float>(1 - vertex / 9)};
}

// Reads just the static part at the front of each vertex. With the stride as a parameter it serves
// both the 32-byte static and the 40-byte skinned layout.
std::vector<MeshStaticVertex> StaticVertices(GMesh& mesh, uint32_t stride) {
    GVertexBufferLock lock = mesh.vertexBuffer->LockReadOnly();
    std::vector<MeshStaticVertex> out(mesh.vertexCount);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        std::memcpy(&out[v], static_cast<const uint8_t*>(lock.Data()) + v * stride, sizeof(MeshStaticVertex));
    return out;
}

// Runs the same checks on the static and the skinned sphere. The sphere is a 3 x 3 x 3 lattice
// whose points are pushed out to length 1, with 6 faces * 4 squares * 2 triangles = 48 triangles.
TEST_F(BuiltInsTest, SphereMeshesLieOnTheUnitSphereAndFaceOutwards) {
    SetUpWindowed();
    for (GMesh* mesh : {BuiltIns().geoSphereStatic, BuiltIns().geoSphereAni}) {
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->vertexCount, 27u);
        ASSERT_EQ(mesh->triangleCount, 48u);
        const uint32_t stride = mesh->animated ? 40 : 32;
        const std::vector<MeshStaticVertex> vertices = StaticVertices(*mesh, stride);
        for (int v = 0; v < 27; ++v) {
            const MeshStaticVertex& vertex = vertices[v];
            // The centre of the lattice has no direction, so normalizing it would divide by zero.
            // It stays at the origin, and the index check below makes sure that no triangle uses
            // it.
            if (v == 13) {
                EXPECT_EQ(stx::math::length(vertex.position), 0.0f);
                continue;
            }
            EXPECT_NEAR(stx::math::length(vertex.position), 1.0f, 1e-6f) << v;
            const Vector direction = stx::math::normalize(Lattice(v));
            EXPECT_NEAR(vertex.position.x, direction.x, 1e-6f) << v;
            EXPECT_NEAR(vertex.position.z, direction.z, 1e-6f) << v;
            EXPECT_EQ(vertex.normal.x, vertex.position.x);
            // The height runs from v = 0 at y = -1 to v = 1 at y = 1.
            EXPECT_FLOAT_EQ(vertex.v, 0.5f + 0.5f * vertex.position.y) << v;
        }
        // (1, 0, 0) sits at u = 0.5 + 0.5 * acos(1) / pi; (-1, 0, 0) at 1; the poles at 0.5.
        EXPECT_FLOAT_EQ(vertices[14].u, 0.5f);
        // Vertex 12 is the lattice point (-1, 0, 0), where acos(-1) / pi is 1.
        EXPECT_FLOAT_EQ(vertices[12].u, 1.0f);
        EXPECT_FLOAT_EQ(vertices[4].u, 0.5f);
        // Vertex 16 is (0, 1, 0): 0.5 + 0.5 * acos(0) / pi = 0.75.
        EXPECT_NEAR(vertices[16].u, 0.75f, 1e-6f);
        if (mesh->animated) {
            GVertexBufferLock lock = mesh->vertexBuffer->LockReadOnly();
            // Four bone indices, then four weights, at offset 32. A weight byte of 255 reads as
            // 1.0 in the normalized format, so each vertex follows bone index 1 alone.
            const uint8_t skin[8] = {1, 0, 0, 0, 255, 0, 0, 0};
            for (int v = 0; v < 27; ++v)
                EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(lock.Data()) + v * 40 + 32, skin, 8), 0)
                    << v;
        }

        const std::vector<uint16_t> indices = Contents(mesh->indexBuffer.get());
        // Collects the triangles to find duplicates. Together with the count of 48, this means
        // that none is missing in favour of a repeated one.
        std::set<std::array<uint16_t, 3>> triangles;
        for (size_t t = 0; t < 48; ++t) {
            std::array<uint16_t, 3> tri = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
            for (uint16_t i : tri)
                ASSERT_TRUE(i < 27 && i != 13) << t;
            // Uses the lattice points instead of the sphere positions, because the three corners
            // then lie flat on one face of the cube.
            const Vector a = Lattice(tri[0]), b = Lattice(tri[1]), c = Lattice(tri[2]);
            // Lattice triangles on a face of the cube: the turn points along the face's outward axis.
            const Vector turn = stx::math::cross(b - a, c - a);
            // For triangle 0, 1, 4 the turn is (0, 0, 1) and the corners add up to (-1, -2, 3), so
            // the product is 3. A triangle wound the other way would give -3.
            EXPECT_GT(stx::math::dot(turn, a + b + c), 0.0f) << t;
            // The shared diagonal starts at the square's lowest-numbered corner.
            EXPECT_EQ(tri[0], *std::min_element(tri.begin(), tri.end())) << t;
            // Turning the lowest index to the front makes the three spellings of one triangle
            // equal without changing its winding.
            std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
            EXPECT_TRUE(triangles.insert(tri).second) << t;
        }
        // Spot checks on the front face (z = 1) and the back face (z = -1), which fix the diagonal
        // as well as the corner order.
        for (const std::array<uint16_t, 3>& example :
             {std::array<uint16_t, 3>{0, 1, 4}, {0, 4, 3}, {18, 22, 19}, {18, 21, 22}})
            EXPECT_TRUE(triangles.count(example)) << example[0] << "," << example[1] << "," << example[2];
        EXPECT_EQ(mesh->bounds.sphereRadius, 1.0f);
        EXPECT_EQ(mesh->bounds.cylinderRadius, 1.0f);
        EXPECT_EQ(mesh->bounds.boxMinimum.x, -1.0f);
        EXPECT_EQ(mesh->bounds.boxMaximum.z, 1.0f);
    }
}

// The cube needs 24 vertices instead of 8 because each face has its own normals and texture
// coordinates.
TEST_F(BuiltInsTest, CubeHasFourVerticesPerFaceFacingOutwards) {
    SetUpWindowed();
    GMesh* cube = BuiltIns().cubeStatic;
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->vertexCount, 24u);
    const std::vector<MeshStaticVertex> vertices = StaticVertices(*cube, 32);
    // Listed in the order of the faces in the buffer, so vertex v belongs to normal v / 4 and face
    // 4, the +x face, starts at vertex 16.
    const Vector normals[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (int v = 0; v < 24; ++v) {
        const MeshStaticVertex& vertex = vertices[v];
        const Vector& normal = normals[v / 4];
        // A product of exactly 1 places the vertex in the plane of its face, one unit from the
        // centre.
        EXPECT_EQ(stx::math::dot(vertex.position, normal), 1.0f) << v;
        EXPECT_TRUE(vertex.normal.x == normal.x && vertex.normal.y == normal.y && vertex.normal.z == normal.z)
            << v;
        EXPECT_TRUE((vertex.u == 0 || vertex.u == 1) && (vertex.v == 0 || vertex.v == 1)) << v;
    }
    EXPECT_EQ(vertices[0].position.x, -1.0f);
    EXPECT_EQ(vertices[0].position.y, 1.0f);
    EXPECT_EQ(vertices[0].u, 0.0f);
    EXPECT_EQ(vertices[0].v, 1.0f);
    EXPECT_EQ(vertices[16].u, 0.0f); // +x face: u from y = -1
    EXPECT_EQ(vertices[16].v, 1.0f); // v from z = 1
    const std::vector<uint16_t> indices = Contents(cube->indexBuffer.get());
    ASSERT_EQ(indices.size(), 36u);
    for (size_t t = 0; t < 12; ++t) {
        // Two triangles per face: t = 8 and t = 9 both belong to face 4 and use vertices 16 to 19.
        const size_t f = t / 2;
        // Both triangles share the edge between corners 1 and 2 and run along it in opposite
        // directions, which gives them the same winding.
        const uint16_t expected[2][3] = {{uint16_t(4 * f), uint16_t(4 * f + 1), uint16_t(4 * f + 2)},
                                         {uint16_t(4 * f + 2), uint16_t(4 * f + 1), uint16_t(4 * f + 3)}};
        EXPECT_TRUE(std::equal(expected[t % 2], expected[t % 2] + 3, indices.begin() + 3 * t)) << t;
        const Vector a = vertices[indices[3 * t]].position, b = vertices[indices[3 * t + 1]].position,
                     c = vertices[indices[3 * t + 2]].position;
        // Checks the winding against the real positions: the cross product has to point the same
        // way as the face normal.
        EXPECT_GT(stx::math::dot(stx::math::cross(b - a, c - a), normals[f]), 0.0f) << t;
    }
    // The farthest points are the corners such as (1, 1, 1), at sqrt(3) from the centre but only
    // sqrt(2) from an axis.
    EXPECT_FLOAT_EQ(cube->bounds.sphereRadius, std::sqrt(3.0f));
    EXPECT_FLOAT_EQ(cube->bounds.cylinderRadius, std::sqrt(2.0f));
}

// Adds the offsets 4, 1, 3 and 4 to the start 18, which gives 18, 22, 19 and 18, 21, 22. The
// second square has the same pattern one higher, starting at 19.
TEST_F(BuiltInsTest, QuadBandsAppendTwoSquares) {
    uint16_t indices[12] = {};
    uint16_t* cursor = indices;
    AppendQuadBand(cursor, 18, 4, 1, 3, 4);
    // The cursor is moved past the 12 written indices, so calls can follow one another into the
    // same buffer.
    EXPECT_EQ(cursor, indices + 12);
    const uint16_t expected[12] = {18, 22, 19, 18, 21, 22, 19, 23, 20, 19, 22, 23};
    EXPECT_TRUE(std::equal(indices, indices + 12, expected));
}

// A release must set the fields back to null as well as free the objects, or the second release
// would meet pointers to freed objects.
TEST_F(BuiltInsTest, ReleasingClearsEveryBuiltIn) {
    SetUpWindowed();
    RasterReleaseBuiltIns();
    RasterBuiltIns& b = BuiltIns();
    EXPECT_TRUE(!b.declFloat1 && !b.declStaticTangentInstanced && !b.textShader && !b.quadOutlineShader &&
                !b.instanceIndexBuffer && !b.textQuadBuffer && !b.textIndexBuffer && !b.quadCornerBuffer &&
                !b.outlineBatchBuffer && !b.defaultAnimation && !b.cubeStatic && !b.colorTextures[ColorRed] &&
                !b.pixelShaders[PixelRedToAll]);
    // Releasing again, as take-down will, finds nothing left to release.
    RasterReleaseBuiltIns();
}

// The registers a draw left in the device.
std::vector<std::array<float, 4>> Registers(IDirect3DDevice9& device, size_t count) {
    // Copies the first registers out of the device state, so a later draw can't change a result
    // already taken.
    return {device.State().vertexConstants.begin(), device.State().vertexConstants.begin() + count};
}

// The caller gives the corners around the outline, but a strip needs them in a zigzag. The third
// and fourth corner therefore change places: c3 gets (-1, -1) and c4 gets (1, -1), each with its
// own texture coordinates in z and w. The colour goes to c0 and the depth to c5.
TEST_F(BuiltInsTest, TexturedQuadsFeedCornersInStripOrder) {
    SetUpWindowed();
    const RasterPoint2 corners[4] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const RasterPoint2 uv[4] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
    GTexture* white = BuiltIns().colorTextures[ColorWhite];
    ForgetCalls();
    RasterDrawTexturedQuadUV(white, corners, 0.5f, uv, {0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(Registers(Device(), 6), (std::vector<std::array<float, 4>>{{0.25f, 0.5f, 0.75f, 1.0f},
                                                                         {-1, 1, 0.1f, 0.2f},
                                                                         {1, 1, 0.3f, 0.4f},
                                                                         {-1, -1, 0.7f, 0.8f},
                                                                         {1, -1, 0.5f, 0.6f},
                                                                         {0.5f, 0, 0, 0}}));
    const auto& draws = Device().CurrentFrame().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    EXPECT_EQ(draws[0].streams[0], BuiltIns().quadCornerBuffer->DeviceBuffer());
    EXPECT_EQ(draws[0].vertexShader, BuiltIns().quadShader->shader);
    EXPECT_NE(draws[0].textures[0], nullptr);

    RasterDrawTexturedQuad(white, corners, 0.0f, {1, 1, 1, 1});
    // Without given coordinates the quad spans the whole texture. Register c3 is the lower left
    // corner, so it must hold the coordinates (0, 1).
    EXPECT_EQ(Registers(Device(), 5)[3], (std::array<float, 4>{-1, -1, 0, 1}));
}

// Positions now need three components, so the texture coordinates move out to c5 to c8. Both
// groups have their third and fourth entry swapped for the strip, as in the flat quad.
TEST_F(BuiltInsTest, QuadBatchesTakeThreeDimensionalCorners) {
    SetUpWindowed();
    const Vector corners[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const RasterPoint2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ForgetCalls();
    RasterDrawQuadBatch(corners, uv, {1, 0, 0, 1});
    EXPECT_EQ(Registers(Device(), 9), (std::vector<std::array<float, 4>>{{1, 0, 0, 1},
                                                                         {1, 2, 3, 1},
                                                                         {4, 5, 6, 1},
                                                                         {10, 11, 12, 1},
                                                                         {7, 8, 9, 1},
                                                                         {0, 0, 0, 0},
                                                                         {1, 0, 0, 0},
                                                                         {0, 1, 0, 0},
                                                                         {1, 1, 0, 0}}));
    // The batch call takes no texture and must not set one, which leaves the binding to its
    // caller.
    EXPECT_EQ(Device().CurrentFrame().Texts(D3D9Call::SetTexture).size(), 0u);
    EXPECT_EQ(Device().CurrentFrame().Draws().at(0).vertexShader, BuiltIns().quad3DShader->shader);
}

// The four numbers of the rectangle act as left, top, right and bottom. The corners stay in
// outline order, without the strip's swap, because the lines have to go around the edge; the depth
// is in z of each corner.
TEST_F(BuiltInsTest, OutlinesCloseTheLoopThroughFourSegments) {
    SetUpWindowed();
    ForgetCalls();
    RasterDrawRectOutline({-0.5f, 0.5f, 0.5f, -0.5f}, 0.25f, {0, 1, 0, 1});
    EXPECT_EQ(Registers(Device(), 5), (std::vector<std::array<float, 4>>{{0, 1, 0, 1},
                                                                         {-0.5f, 0.5f, 0.25f, 1},
                                                                         {0.5f, 0.5f, 0.25f, 1},
                                                                         {0.5f, -0.5f, 0.25f, 1},
                                                                         {-0.5f, -0.5f, 0.25f, 1}}));
    const auto& draws = Device().CurrentFrame().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_LINESTRIP);
    // Four segments of a line strip take five vertices, so the last one has to lead back to the
    // first corner.
    EXPECT_EQ(draws[0].primitiveCount, 4u);
    EXPECT_EQ(draws[0].vertexShader, BuiltIns().quadOutlineShader->shader);
}

} // namespace
