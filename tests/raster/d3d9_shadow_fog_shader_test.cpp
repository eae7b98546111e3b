// The shadow map's and the fog of war's software shaders: exact outputs for their register layouts,
// the depths they draw into a float shadow target, and the fog passes landing on the very depths the
// main pass wrote (they test for equal depth).
#include "d3d9/d3d9_shader_functions.h"
#include "d3d9_rasteriser_fixture.h"

#include <array>
#include <cstring>

namespace {

using Registers = std::vector<std::array<float, 4>>;

D3D9VertexOutput RunVertex(const char* name, const D3D9VertexInput& in, const Registers& registers) {
    const D3D9VertexShaderEntry* entry = D3D9FindVertexShader(name);
    D3D9VertexOutput out{};
    EXPECT_NE(entry, nullptr) << name;
    if (entry) entry->function(in, D3D9Registers(registers.data(), registers.size()), out);
    return out;
}

D3D9VertexInput Input(D3D9Vec4 position, float instance = 0) {
    D3D9VertexInput in;
    in.inputs.fill(D3D9Vec4{0, 0, 0, 1});
    in.inputs[static_cast<size_t>(D3D9Input::Position)] = position;
    in.inputs[static_cast<size_t>(D3D9Input::InstanceIndex)] = {instance, 0, 0, 1};
    return in;
}

void Set(D3D9VertexInput& in, D3D9Input input, D3D9Vec4 value) {
    in.inputs[static_cast<size_t>(input)] = value;
}

// Registers from first on, the rest zero.
Registers Place(Registers registers, size_t first, const Registers& block) {
    if (registers.size() < first + block.size()) registers.resize(first + block.size(), {0, 0, 0, 0});
    std::copy(block.begin(), block.end(), registers.begin() + static_cast<ptrdiff_t>(first));
    return registers;
}

void ExpectVec(const D3D9Vec4& got, const D3D9Vec4& want, const std::string& what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
    EXPECT_EQ(got.w, want.w) << what;
}

// A block that must never be read: another instance's.
const Registers Decoy = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
// One bone moving by (10, 0, 0).
const Registers Shift = {{1, 0, 0, 10}, {0, 1, 0, 0}, {0, 0, 1, 0}};
const Registers Identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// An object fog pass's block: the projection (here none), then the fog's u and v rows.
Registers FogBlock(const std::array<float, 4>& u, const std::array<float, 4>& v) {
    Registers block = Identity;
    block.push_back(u);
    block.push_back(v);
    return block;
}

struct VertexCase {
    const char* what;
    const char* shader;
    D3D9VertexInput in;
    Registers registers;
    D3D9Vec4 position, colour, texture;
};

TEST(ShadowFogVertexShaders, GiveTheDocumentedOutputs) {
    D3D9VertexInput mesh = Input({1, 2, 3, 1}, 1);
    Set(mesh, D3D9Input::TexCoord0, {0.25f, 0.75f, 0, 1});
    D3D9VertexInput skinned = Input({1, 2, 3, 1});
    Set(skinned, D3D9Input::BlendIndices, {0, 0, 0, 0});
    Set(skinned, D3D9Input::BlendWeight, {1, 0, 0, 0});
    D3D9VertexInput corner = Input({-1, 1, 0, 1});
    Set(corner, D3D9Input::BlendIndices, {2, 0, 0, 1});
    D3D9VertexInput oppositeCorner = Input({1, -1, 0, 1});
    Set(oppositeCorner, D3D9Input::BlendIndices, {2, 0, 0, 1});
    const Registers shadowRows = {{0.5f, 0, 0, -1}, {0, -0.25f, 0, 1}, {0, 0, -1.0f / 64, 0.5f}};
    // A fog section 16 cells across from cell 16: world x 8192 .. 16384.
    const float section = 1.0f / 8192;
    // Circle 2 of the fog's circle array.
    const Registers circle2 = Place({}, 2, {{0.5f, -0.25f, 0.25f, 0.125f}});
    const VertexCase cases[] = {
        {"the ground is lowered by c3.x",
         "terrain_shadow",
         Input({4, 8, 20, 99}),
         Place(shadowRows, 3, {{-6, 1, 0, 256}}),
         {1, -1, 0.5f - 14.0f / 64, 1},
         {0.5f - 14.0f / 64, 0.5f - 14.0f / 64, 0.5f - 14.0f / 64, 1},
         {0, 0, 0, 0}},
        {"instance 1 reads the block after the stride",
         "object_shd_static",
         mesh,
         Place(Place({{0, 0, 1, 3.0f / 1024}, {3, 0, 0, 0}}, 2, Decoy), 5,
               {{1, 0, 0, 2}, {0, 1, 0, -1}, {0, 0, 0.5f, 0.25f}}),
         {3, 1, 1.75f, 1},
         {1.75f, 1.75f, 1.75f, 1},
         {0.25f, 0.75f, 0, 1}},
        {"bones follow the three rows",
         "object_shd_animated",
         skinned,
         Place(Place({{0, 0, 1, 0}, {6, 0, 0, 0}}, 2, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0}}), 5,
               Shift),
         {11, 2, 1.5f, 1},
         {1.5f, 1.5f, 1.5f, 1},
         {0, 0, 0, 1}},
        {"the section's start is u 0, its far edge u 1",
         "terrain_fogofwar",
         Input({8192, 12288, 7, 0}),
         Place(Identity, 5, {{section, section, -1, -1}}),
         {8192, 12288, 7, 1},
         {1, 1, 1, 1},
         {0, 0.5f, 0, 0}},
        {"a twin on its section's start",
         "object_fow_static",
         Input({0, 0, 0, 1}, 0),
         Place({{6, 0, 0, 0}}, 1, FogBlock({section, 0, 0, 0}, {0, section, 0, 0.5f})),
         {0, 0, 0, 1},
         {1, 1, 1, 1},
         {0, 0.5f, 0, 0}},
        {"a twin on its far edge, instance 1",
         "object_fow_static",
         Input({0, 0, 0, 1}, 1),
         Place(Place({{6, 0, 0, 0}}, 1, Decoy), 7, FogBlock({section, 0, 0, 1}, {0, section, 0, 0})),
         {0, 0, 0, 1},
         {1, 1, 1, 1},
         {1, 0, 0, 0}},
        {"bones after the two fog rows",
         "object_fow_animated",
         skinned,
         Place(Place({{9, 0, 0, 0}}, 1, FogBlock({1.0f / 16, 0, 0, 0}, {0, 0, 0, 0})), 7, Shift),
         {11, 2, 3, 1},
         {1, 1, 1, 1},
         {11.0f / 16, 0, 0, 0}},
        {"circle 2's top left corner",
         "fogofwar_circle",
         corner,
         circle2,
         {0.25f, -0.125f, 0, 1},
         {1, 1, 1, 1},
         {0, 0, 0, 0}},
        {"circle 2's bottom right corner",
         "fogofwar_circle",
         oppositeCorner,
         circle2,
         {0.75f, -0.375f, 0, 1},
         {1, 1, 1, 1},
         {1, 1, 0, 0}},
    };
    for (const VertexCase& c : cases) {
        const D3D9VertexOutput out = RunVertex(c.shader, c.in, c.registers);
        const std::string what = std::string(c.shader) + ": " + c.what;
        ExpectVec(out.position, c.position, what + " (position)");
        ExpectVec(out.varyings[0], c.colour, what + " (colour)");
        if (std::string(c.shader) != "terrain_shadow")
            ExpectVec(out.varyings[1], c.texture, what + " (texture)");
    }
}

// Awkward values, so that any other order of the arithmetic shows in the last bits.
std::array<float, 4> Row(int k) {
    return {0.1f * static_cast<float>(k + 1) / 3.0f, -0.7f / static_cast<float>(k + 2),
            0.013f * static_cast<float>(k), 1.0f / 7.0f + static_cast<float>(k)};
}

// The fog passes test for equal depth: their positions must be the main pass's to the bit.
TEST(ShadowFogVertexShaders, FogPassesLandOnTheMainPassPositions) {
    Registers projection, bones;
    for (int k = 0; k < 4; ++k)
        projection.push_back(Row(k));
    for (int k = 0; k < 6; ++k)
        bones.push_back(Row(k + 5));
    D3D9VertexInput in = Input({1.3f, -2.7f, 0.45f, 1}, 1);
    Set(in, D3D9Input::Normal, {0.2f, 0.3f, 0.9f, 0});
    Set(in, D3D9Input::BlendIndices, {1, 0, 0, 0});
    Set(in, D3D9Input::BlendWeight, {0.3f, 0.7f, 0, 0});
    // Above water: c0, c1 the sun, the array's stride at c2, a block of 11 registers and 3 lights of 2.
    constexpr float MainStride = 11 + 6 + 6;
    Registers main =
        Place({{0.5f, 0.5f, 0.5f, 0}, {0.2f, 0.2f, 0.2f, 0}, {MainStride, 0, 0, 0}}, 3 + 23 + 1, projection);
    main = Place(main, 3 + 23 + 17, bones);
    // The fog pass: the stride at c0, the projection, the two fog rows, then the bones.
    constexpr float FogStride = 6 + 6;
    Registers fog = Place(Place({{FogStride, 0, 0, 0}}, 1 + 12, projection), 1 + 12 + 6, bones);
    const struct {
        const char* main;
        const char* fog;
    } pairs[] = {{"object_nrm_above_animated_l3", "object_fow_animated"},
                 {"object_nrm_above_static_l3", "object_fow_static"}};
    for (const auto& pair : pairs) {
        const D3D9VertexOutput drawn = RunVertex(pair.main, in, main), fogged = RunVertex(pair.fog, in, fog);
        EXPECT_EQ(std::memcmp(&drawn.position, &fogged.position, sizeof drawn.position), 0) << pair.fog;
    }
    // The terrain's: the splatter pass projects with c1 .. c4, the fog pass with c0 .. c3.
    const D3D9VertexInput ground = Input({96, 160, 37, 0});
    const D3D9VertexOutput splatter =
        RunVertex("terrain_splatter_above_t1", ground, Place({}, 1, projection));
    const D3D9VertexOutput fogged = RunVertex("terrain_fogofwar", ground, projection);
    EXPECT_EQ(std::memcmp(&splatter.position, &fogged.position, sizeof splatter.position), 0);
}

// A mesh vertex as the tests below bind it: one bone at most.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float weight[4];
    uint8_t bone[4];
};

class ShadowFogDrawTest : public test::RasteriserFixture {
protected:
    static constexpr UINT Size = 16;
    void SetUp() override { SetUpDevice(Size, Size); }

    void UseMesh(const char* vertex, const char* pixel) {
        device_->SetVertexDeclaration(
            Declaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                         {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                         {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                         {0, 32, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
                         {0, 48, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0}}));
        UseShaders(vertex, pixel);
    }
    // A square of world units x0 .. x1, y0 .. y1 at height z, texture from (0, 0) to (1, 1).
    void DrawSquare(float x0, float y0, float x1, float y1, float z) {
        const MeshVertex a{x0, y0, z, 0, 0, 1, 0, 0, {1, 0, 0, 0}, {0, 0, 0, 0}},
            b{x1, y0, z, 0, 0, 1, 1, 0, {1, 0, 0, 0}, {0, 0, 0, 0}},
            c{x0, y1, z, 0, 0, 1, 0, 1, {1, 0, 0, 0}, {0, 0, 0, 0}},
            d{x1, y1, z, 0, 0, 1, 1, 1, {1, 0, 0, 0}, {0, 0, 0, 0}};
        const MeshVertex corners[6] = {a, b, c, c, b, d};
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, corners, sizeof(MeshVertex)), D3D_OK);
    }
    std::vector<D3DCOLOR> Pixels() const {
        std::vector<D3DCOLOR> pixels;
        for (UINT y = 0; y < Size; ++y)
            for (UINT x = 0; x < Size; ++x)
                pixels.push_back(At(x, y));
        return pixels;
    }
    // Ground corners as the terrain passes bind them: four shorts each, a strip of two triangles.
    void DrawGround(const int16_t (&corners)[4][4]) {
        device_->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_SHORT4, 0, D3DDECLUSAGE_POSITION, 0}}));
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, sizeof corners[0]), D3D_OK);
    }
    // Ends the frame; every draw of it ran its shaders.
    void Present(const std::string& what = "") {
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(device_->LastFrame().NoShaderDraws(), 0u) << what;
    }
    void DepthTest(D3DCMPFUNC function, bool write) {
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, function);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, write);
    }
    void Sampler(DWORD stage, DWORD filter) {
        device_->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
        device_->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
        device_->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
};

// World units 0 .. 64 fill the 16 x 16 target; depth falls by 1/256 a unit of height from 0.5.
const float ShadowRows[3][4] = {{1.0f / 32, 0, 0, -1}, {0, -1.0f / 32, 0, 1}, {0, 0, -1.0f / 256, 0.5f}};

TEST_F(ShadowFogDrawTest, ShadowMapHoldsTheNearestDepthAndCutOutsLeaveGaps) {
    IDirect3DTexture9* map = nullptr;
    ASSERT_EQ(device_->CreateTexture(Size, Size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F,
                                     D3DPOOL_DEFAULT, &map, nullptr),
              D3D_OK);
    Keep(map);
    device_->SetRenderTarget(0, map->Level(0));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
    DepthTest(D3DCMP_LESSEQUAL, true);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // Objects first, as the pass draws them: a solid square at height 32 over the left half, then a
    // cut-out one at height 64 over the top half whose texture is opaque on its left half only.
    float objectRegisters[5][4] = {{0, 0, 1, 3.0f / Size}, {3, 0, 0, 0}};
    std::memcpy(objectRegisters[2], ShadowRows, sizeof ShadowRows);
    device_->SetVertexShaderConstantF(0, &objectRegisters[0][0], 5);
    UseMesh("object_shd_static", "raster_textodepth");
    DrawSquare(0, 0, 32, 64, 32);
    device_->SetTexture(0, Texture(2, 1, D3DFMT_A8R8G8B8, test::BgraBytes({0xFFFFFFFF, 0x00FFFFFF})));
    Sampler(0, D3DTEXF_POINT);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ALPHAREF, 127);
    UseMesh("object_shd_static", "raster_textodepthplusalpha");
    DrawSquare(0, 0, 64, 32, 64);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // The ground, flat at height 32 (drawn 6 lower), one cell of 64 units.
    float groundRegisters[4][4] = {{}, {}, {}, {-6, 1, 0, 256}};
    std::memcpy(groundRegisters, ShadowRows, sizeof ShadowRows);
    device_->SetVertexShaderConstantF(0, &groundRegisters[0][0], 4);
    UseShaders("terrain_shadow", "raster_textodepth");
    DrawGround({{0, 0, 32, 0}, {64, 0, 32, 0}, {0, 64, 32, 0}, {64, 64, 32, 0}});
    Present();

    auto depth = [&](UINT x, UINT y) {
        uint16_t halves[4];
        std::memcpy(halves, map->Level(0)->PixelAt(x, y), sizeof halves);
        EXPECT_EQ(halves[0], halves[1]);
        EXPECT_EQ(d3d9pixels::HalfToFloat(halves[3]), 1.0f);
        return d3d9pixels::HalfToFloat(halves[0]);
    };
    const struct {
        UINT x, y;
        float depth;
    } pixels[] = {
        {2, 2, 0.25f},        // the cut-out square's opaque half, over the solid square
        {12, 2, 0.3984375f},  // the ground, under the cut-out's clear half (drawn 26 high)
        {2, 12, 0.375f},      // the solid square alone, over the ground
        {12, 12, 0.3984375f}, // the ground alone
        {12, 7, 0.3984375f},  {7, 7, 0.25f},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(depth(p.x, p.y), p.depth) << p.x << ", " << p.y;
}

// The main pass draws a square mesh grey; the fog pass, testing for equal depth, multiplies its pixels
// by a black fog: every pixel the main pass drew must turn black, every other keep the clear colour,
// with one thread or several.
TEST_F(ShadowFogDrawTest, FogDarkensExactlyTheObjectsPixels) {
    const struct {
        const char* main;
        const char* fog;
        bool animated;
    } passes[] = {{"object_nrm_above_static_l0", "object_fow_static", false},
                  {"object_nrm_above_animated_l0", "object_fow_animated", true}};
    // A perspective view of world units 0 .. 64, w growing with y, and a bone turning a little.
    const float projection[4][4] = {{0.031f, 0, 0.0031f, -1.01f},
                                    {0.0007f, -0.0297f, 0.0123f, 0.93f},
                                    {0.0011f, 0.0023f, 0.0107f, 0.31f},
                                    {0, 0.0031f, 0.0013f, 1}};
    const float bone[3][4] = {{0.99f, -0.0141f, 0, 0.37f}, {0.0141f, 0.99f, 0, -0.21f}, {0, 0, 1, 0.13f}};
    IDirect3DTexture9* white = Texture(1, 1, D3DFMT_A8R8G8B8, test::BgraBytes({0xFFFFFFFF}));
    IDirect3DTexture9* black = Texture(1, 1, D3DFMT_A8R8G8B8, test::BgraBytes({0xFF000000}));
    // The bands of several threads must find the same depths as one thread.
    for (const unsigned threads : {1u, 8u})
        for (const auto& pass : passes) {
            rasteriser_.SetThreads(threads);
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
            DepthTest(D3DCMP_LESSEQUAL, true);
            // Main pass: the array's stride at c2, the block from c3 (sun, projection, shadow rows, tint,
            // player colour, ambient), then the bone; lit by the ambient 0.5 alone.
            float main[2 + 1 + 11 + 3][4] = {};
            main[2][0] = 11.0f + 3.0f * pass.animated;
            main[3][3] = 1;
            std::memcpy(main[4], projection, sizeof projection);
            main[11][0] = main[11][1] = main[11][2] = 1;
            main[13][0] = main[13][1] = main[13][2] = 0.5f;
            std::memcpy(main[14], bone, sizeof bone);
            device_->SetVertexShaderConstantF(0, &main[0][0], 17);
            device_->SetTexture(0, white);
            UseMesh(pass.main, "object_nrm_above");
            DrawSquare(8, 8, 56, 56, 20);
            const std::vector<D3DCOLOR> drawn = Pixels();

            // Fog pass: the stride at c0, the projection from c1, the fog rows, then the bone.
            float fog[1 + 6 + 3][4] = {};
            fog[0][0] = 6.0f + 3.0f * pass.animated;
            std::memcpy(fog[1], projection, sizeof projection);
            std::memcpy(fog[7], bone, sizeof bone);
            device_->SetVertexShaderConstantF(0, &fog[0][0], 10);
            DepthTest(D3DCMP_EQUAL, false);
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
            device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
            device_->SetTexture(0, black);
            Sampler(0, D3DTEXF_LINEAR);
            UseMesh(pass.fog, "raster_textureonly");
            DrawSquare(8, 8, 56, 56, 20);
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            Present(pass.fog);

            const std::vector<D3DCOLOR> fogged = Pixels();
            int object = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                const bool background = drawn[i] == 0x0000FF;
                object += !background;
                EXPECT_EQ(fogged[i], background ? 0x0000FFu : 0u)
                    << pass.fog << " pixel " << i << ", " << threads << " threads";
            }
            EXPECT_GT(object, 40) << pass.fog;
            EXPECT_LT(object, 256) << pass.fog;
        }
}

// The terrain's fog in its alpha form: the fog texture's red replaces the target where the ground is.
TEST_F(ShadowFogDrawTest, TerrainFogWritesTheSectionsFogValue) {
    const float viewProjection[4][4] = {
        {1.0f / 32, 0, 0, -1}, {0, -1.0f / 32, 0, 1}, {0, 0, 1.0f / 256, 0}, {0, 0, 0, 1}};
    const int16_t ground[4][4] = {{0, 0, 40, 0}, {64, 0, 40, 0}, {0, 64, 40, 0}, {64, 64, 40, 0}};
    DepthTest(D3DCMP_LESSEQUAL, true);
    UseShaders("terrain_splatter_above_t1", "terrain_splatter_above_t1_l0");
    device_->SetVertexShaderConstantF(1, &viewProjection[0][0], 4);
    DrawGround(ground);

    // The section spans x 0 .. 64 and y 0 .. 64; the fog is dark at its left, light at its right.
    float fog[6][4] = {};
    std::memcpy(fog, viewProjection, sizeof viewProjection);
    fog[5][0] = fog[5][1] = 1.0f / 64;
    device_->SetVertexShaderConstantF(0, &fog[0][0], 6);
    DepthTest(D3DCMP_LESSEQUAL, false);
    device_->SetTexture(0, Texture(2, 1, D3DFMT_A8R8G8B8, test::BgraBytes({0xFF402010, 0xFFC0E0F0})));
    Sampler(0, D3DTEXF_LINEAR);
    UseShaders("terrain_fogofwar", "raster_redtoall");
    DrawGround(ground);
    Present();
    for (UINT y : {0u, 7u, 15u}) {
        EXPECT_EQ(At(0, y), 0x404040u) << y;
        EXPECT_EQ(At(15, y), 0xC0C0C0u) << y;
        // In between the fog blends from one texel to the other, growing to the right.
        EXPECT_LT(At(7, y) & 0xFF, At(9, y) & 0xFF) << y;
    }
}

} // namespace
