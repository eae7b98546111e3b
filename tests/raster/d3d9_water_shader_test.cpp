// The water's software shaders: the animated normal map drawn into its float target, then the water
// surface over a small sloping terrain block, mixing the below-water and reflection images.
#include "d3d9_rasteriser_fixture.h"
#include "reference_images.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float Pi = 3.1415927f;
constexpr UINT NormalMapSize = 256;

// The terrain vertex as the terrain passes bind it, without the layer weights (they read as full).
struct GroundVertex {
    int16_t x, y, ground, water;
    float normal[3];
    float depth[2];
    D3DCOLOR colour;
};

std::vector<uint8_t> Bgra(UINT width, UINT height, D3DCOLOR (*colour)(UINT x, UINT y)) {
    std::vector<D3DCOLOR> texels;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            texels.push_back(colour(x, y));
    return test::BgraBytes(texels);
}

class WaterShaderTest : public test::RasteriserFixture {
public:
    void SetUp() override { SetUpDevice(48, 32); }

    // The normal map's float target, drawn from a wave texture with the phase given.
    IDirect3DTexture9* DrawNormalMap(IDirect3DTexture9* waves, float phase) {
        IDirect3DTexture9* map = nullptr;
        EXPECT_EQ(device_->CreateTexture(NormalMapSize, NormalMapSize, 1, D3DUSAGE_RENDERTARGET,
                                         D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &map, nullptr),
                  D3D_OK);
        if (!map) return nullptr;
        Keep(map);
        device_->SetRenderTarget(0, map->Level(0));
        const D3DVIEWPORT9 viewport{0, 0, NormalMapSize, NormalMapSize, 0, 1};
        device_->SetViewport(&viewport);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetTexture(0, waves);
        Linear(0, D3DTADDRESS_WRAP);
        device_->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}}));
        UseShaders("water_crossproduct", "water_crossproduct");
        const float constants[3][4] = {{0.1f, 0, 0, 0}, {2 * Pi, 0, 0, 0}, {phase, phase, phase, phase}};
        device_->SetPixelShaderConstantF(0, &constants[0][0], 3);
        const float corners[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, 2 * sizeof(float)), D3D_OK);
        device_->SetRenderTarget(0, device_->ImplicitBackBuffer());
        return map;
    }
    void Linear(DWORD stage, DWORD address) {
        device_->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device_->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device_->SetSamplerState(stage, D3DSAMP_ADDRESSU, address);
        device_->SetSamplerState(stage, D3DSAMP_ADDRESSV, address);
    }
    static void Normal(IDirect3DTexture9* map, UINT x, UINT y, float n[3]) {
        uint16_t halves[4];
        std::memcpy(halves, map->Level(0)->PixelAt(x, y), sizeof halves);
        for (int k = 0; k < 3; ++k)
            n[k] = d3d9pixels::HalfToFloat(halves[k]);
    }
};

D3DCOLOR Ripples(UINT x, UINT y) {
    return 0xFF000000u | ((x * 16) << 16) | (((y * 16 + x * 4) & 0xFF) << 8);
}

TEST_F(WaterShaderTest, NormalMapHoldsUnitNormalsThatTiltWithTheWaves) {
    IDirect3DTexture9* flat =
        Texture(4, 4, D3DFMT_A8R8G8B8, Bgra(4, 4, [](UINT, UINT) -> D3DCOLOR { return 0xFF408000u; }));
    IDirect3DTexture9* flatMap = DrawNormalMap(flat, 1.0f);
    ASSERT_NE(flatMap, nullptr);
    float n[3];
    for (UINT at : {0u, 17u, 255u}) {
        Normal(flatMap, at, 255 - at, n);
        EXPECT_EQ(n[0], 0.0f);
        EXPECT_EQ(n[1], 0.0f);
        EXPECT_EQ(n[2], 1.0f);
    }
    IDirect3DTexture9* waves = Texture(16, 16, D3DFMT_A8R8G8B8, Bgra(16, 16, &Ripples));
    IDirect3DTexture9* map = DrawNormalMap(waves, 1.0f);
    ASSERT_NE(map, nullptr);
    int tilted = 0;
    for (UINT y = 0; y < NormalMapSize; y += 5)
        for (UINT x = 0; x < NormalMapSize; x += 3) {
            Normal(map, x, y, n);
            // Half floats keep about three decimal digits.
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 2e-3f) << x << ", " << y;
            EXPECT_GT(n[2], 0.0f);
            tilted += n[2] < 0.9999f;
        }
    EXPECT_GT(tilted, 1000);
    // Another phase moves the waves.
    IDirect3DTexture9* later = DrawNormalMap(waves, 2.0f);
    float m[3];
    Normal(map, 100, 60, n);
    Normal(later, 100, 60, m);
    EXPECT_NE(n[0], m[0]);
}

// A sloping block of 4 x 4 cells: the ground rises from -24 to 24 across, water stands at 0 over the
// three lower columns (the top column's water value lies under its ground). The ground is drawn first
// with the one-layer splatter shader, then the water with depth testing, as the main pass does.
TEST_F(WaterShaderTest, SurfaceMixesBelowAndReflectionImagesByDepthAndView) {
    IDirect3DTexture9* map = DrawNormalMap(Texture(16, 16, D3DFMT_A8R8G8B8, Bgra(16, 16, &Ripples)), 0.5f);
    ASSERT_NE(map, nullptr);
    const D3DVIEWPORT9 viewport{0, 0, 48, 32, 0, 1};
    device_->SetViewport(&viewport);

    std::vector<GroundVertex> vertices;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column) {
            const auto ground = static_cast<int16_t>(-24 + 12 * column);
            const auto water = static_cast<int16_t>(column < 4 ? 0 : ground - 8);
            const float slope = 1.0f / std::sqrt(1.0f + 0.14f);
            vertices.push_back({static_cast<int16_t>(32 * column),
                                static_cast<int16_t>(32 * row),
                                ground,
                                water,
                                {-0.375f * slope, 0, slope},
                                {1.0f / 16.0f, 0},
                                0xFF1060A0});
        }
    std::vector<uint16_t> indices;
    for (uint16_t r = 0; r < 4; ++r)
        for (uint16_t c = 0; c < 4; ++c) {
            const auto at = static_cast<uint16_t>(5 * r + c);
            indices.insert(indices.end(), {at, static_cast<uint16_t>(at + 1), static_cast<uint16_t>(at + 6),
                                           at, static_cast<uint16_t>(at + 6), static_cast<uint16_t>(at + 5)});
        }
    device_->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_SHORT4, 0, D3DDECLUSAGE_POSITION, 0},
                                               {0, 8, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                               {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_DEPTH, 0},
                                               {0, 28, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}}));
    // Seen from the low side and above: x across the screen, y up it and away, w growing with distance.
    const float viewProjection[4][4] = {{1.0f / 48, 0, 0, -4.0f / 3},
                                        {0, 1.0f / 80, 1.0f / 80, -0.8f},
                                        {0, 0.001f, -0.002f, 0.5f},
                                        {0, 1.0f / 256, 0, 1}};
    auto draw = [&] {
        ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 25, 32, indices.data(),
                                                  D3DFMT_INDEX16, vertices.data(), sizeof(GroundVertex)),
                  D3D_OK);
    };
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

    // The ground: untextured grey in sun (c0 + c1) toward c2 and ambient c3.
    UseShaders("terrain_splatter_above_t1", "terrain_splatter_above_t1_l0");
    device_->SetVertexShaderConstantF(1, &viewProjection[0][0], 4);
    const float light[4][4] = {
        {0.8f, 0.7f, 0.5f, 0}, {0, 0, 0, 0}, {-0.6f, 0, 0.8f, 0}, {0.3f, 0.3f, 0.35f, 0}};
    device_->SetPixelShaderConstantF(0, &light[0][0], 4);
    draw();

    // The water over it.
    IDirect3DTexture9* below = Texture(8, 8, D3DFMT_A8R8G8B8, Bgra(8, 8, [](UINT x, UINT y) -> D3DCOLOR {
                                           return (x + y) % 2 ? 0xFFC0A060u : 0xFF608040u;
                                       }));
    IDirect3DTexture9* reflection =
        Texture(8, 8, D3DFMT_A8R8G8B8, Bgra(8, 8, [](UINT, UINT y) -> D3DCOLOR {
                    return 0xFF000000u | ((0x80 + 16 * y) << 16) | ((0xA0 + 12 * y) << 8) | 0xF0;
                }));
    device_->SetTexture(0, map);
    Linear(0, D3DTADDRESS_WRAP);
    device_->SetTexture(1, below);
    Linear(1, D3DTADDRESS_CLAMP);
    device_->SetTexture(2, reflection);
    Linear(2, D3DTADDRESS_CLAMP);
    UseShaders("water_toscene", "water_toscene");
    const float constants[7][4] = {
        {viewProjection[0][0], viewProjection[0][1], viewProjection[0][2], viewProjection[0][3]},
        {viewProjection[1][0], viewProjection[1][1], viewProjection[1][2], viewProjection[1][3]},
        {viewProjection[2][0], viewProjection[2][1], viewProjection[2][2], viewProjection[2][3]},
        {viewProjection[3][0], viewProjection[3][1], viewProjection[3][2], viewProjection[3][3]},
        {64, -60, 200, 0},
        {0.1f, 0, 0, 0},
        {1.0f / 256, 0, 0, 0}};
    device_->SetVertexShaderConstantF(0, &constants[0][0], 7);
    draw();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(device_->LastFrame().NoShaderDraws(), 0u);

    // Deep water at the low edge shows its own colour, the shallows the ground image below.
    const D3DCOLOR deep = At(2, 16), shallow = At(20, 16), dry = At(40, 16);
    EXPECT_GT(deep & 0xFF, (deep >> 16) & 0xFF) << std::hex << deep;
    EXPECT_NE(shallow, deep);
    EXPECT_NE(dry, shallow);
    // sin and the bilinear weights may round differently in the last bit from one maths library to another.
    EXPECT_TRUE(test::MatchesReference(Target(), "water", 1));
}

} // namespace
