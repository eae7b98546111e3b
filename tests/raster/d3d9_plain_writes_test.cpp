// The output merger's inline writes (8-bit and four-half targets, one pixel or four shaded together)
// against the general per-pixel write, and their lane conversions against the one-value ones.
#include "d3d9/d3d9_output_merger.h"
#include "d3d9_rasteriser_fixture.h"

#include <bit>
#include <cstring>
#include <limits>
#include <random>

namespace {

using test::ClipVertex;

#if defined(__SSE2__)
// Floats whose halves sit on a boundary: zero and denormal, the smallest and largest normal halves and
// the rounding step past them, infinities, NaN.
TEST(D3D9MergeLanes, HalvesMatchFloatToHalfBitForBit) {
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 65504.0f, 65519.0f, 65520.0f, 1.0e6f,
                                 6.1035156e-5f, 6.1035152e-5f, 3.0e-8f, -65520.0f, 1.0009765f, 1.00048828f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
    // Bit patterns spread over all 2^32, each exponent met many times.
    for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 65521)
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    while (values.size() % 4) values.push_back(2.0f);
    for (size_t i = 0; i < values.size(); i += 4) {
        alignas(16) uint32_t halves[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), d3d9merge::Halves(_mm_loadu_ps(&values[i])));
        for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ(halves[k], d3d9pixels::FloatToHalf(values[i + k]))
                << "float bits 0x" << std::hex << std::bit_cast<uint32_t>(values[i + k]);
    }
}

TEST(D3D9MergeLanes, PackedLanesMatchPackBgra) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> channel(-0.5f, 1.5f);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), 0.0019607f, 0.998039f, 1.0f, -0.0f};
    for (int round = 0; round < 2000; ++round) {
        std::array<D3D9Vec4, 4> pixels;
        for (D3D9Vec4& p : pixels)
            p = {channel(random), channel(random), channel(random), channel(random)};
        if (round < 20) pixels[round % 4].x = odd[round % std::size(odd)];
        const D3D9Vec4Lanes lanes = D3D9LanesOf(pixels);
        for (const bool opaque : {false, true}) {
            alignas(16) uint32_t packed[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(packed),
                            d3d9merge::PackBgraLanes(lanes.x.v, lanes.y.v, lanes.z.v, lanes.w.v, opaque));
            for (size_t k = 0; k < 4; ++k)
                ASSERT_EQ(packed[k], d3d9merge::PackBgra(pixels[k], opaque)) << "round " << round << " pixel " << k;
        }
    }
}
#endif

class PlainWritesTest : public test::RasteriserFixture {
protected:
    void SetUp() override { SetUpDevice(24, 20); }
};

// A target format, a pixel shader (with a four-wide form or without) and whether depth is tested and
// written.
struct WriteCase {
    D3DFORMAT format;
    const char* shader;
    bool depth;
};

// The same overlapping triangles drawn with the plain states, then again with an alpha test that
// passes every pixel (which takes the general write): target and depth must hold the same bytes.
TEST_F(PlainWritesTest, InlineWritesMatchTheGeneralWrite) {
    const WriteCase cases[] = {
        {D3DFMT_A8R8G8B8, "raster_textureonly", true},  {D3DFMT_X8R8G8B8, "raster_simpletexture", false},
        {D3DFMT_A8R8G8B8, "raster_greytexture", true},  {D3DFMT_A16B16G16R16F, "raster_textureonly", true},
        {D3DFMT_A16B16G16R16F, "raster_greytexture", false}, {D3DFMT_A16B16G16R16F, "raster_notexture", false},
    };
    // Half texels of either sign, some past what 8 bits hold and some near the largest half.
    std::mt19937 random(17);
    std::uniform_int_distribution<uint32_t> half(0, 0xFBFF);
    std::vector<uint8_t> texels(7 * 5 * 8);
    for (size_t i = 0; i < texels.size(); i += 2) {
        const auto h = static_cast<uint16_t>(half(random) | (random() & 0x8000));
        std::memcpy(&texels[i], &h, 2);
    }
    device_->SetTexture(0, Texture(7, 5, D3DFMT_A16B16G16R16F, texels));
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    std::uniform_real_distribution<float> position(-1.4f, 1.4f), depth(0.0f, 1.0f), uv(-2.0f, 3.0f);
    std::uniform_int_distribution<uint32_t> colour;
    std::vector<ClipVertex> triangles;
    for (int i = 0; i < 60; ++i)
        triangles.push_back({position(random), position(random), depth(random), 1, colour(random), uv(random), uv(random)});

    for (const WriteCase& c : cases) {
        IDirect3DTexture9* target = nullptr;
        ASSERT_EQ(device_->CreateTexture(24, 20, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &target, nullptr),
                  D3D_OK);
        Keep(target);
        IDirect3DSurface9& surface = *target->Level(0);
        device_->SetRenderTarget(0, &surface);
        UsePassThrough(c.shader);
        device_->SetRenderState(D3DRS_ZENABLE, c.depth ? D3DZB_TRUE : D3DZB_FALSE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, c.depth ? TRUE : FALSE);
        std::vector<uint8_t> frames[2], depths[2];
        for (int general = 0; general < 2; ++general) {
            device_->SetRenderState(D3DRS_ALPHATESTENABLE, general ? TRUE : FALSE);
            device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
            DrawTriangles(triangles);
            frames[general].assign(surface.Bits(), surface.Bits() + size_t{surface.Pitch()} * 20);
            const IDirect3DSurface9& depthSurface = *device_->ImplicitDepthStencil();
            depths[general].assign(depthSurface.Bits(), depthSurface.Bits() + size_t{depthSurface.Pitch()} * 20);
        }
        EXPECT_EQ(frames[0], frames[1]) << c.shader << " into format " << c.format;
        EXPECT_EQ(depths[0], depths[1]) << c.shader << " into format " << c.format;
        EXPECT_GT(rasteriser_.Pixels(), 0u);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
    device_->SetRenderTarget(0, device_->ImplicitBackBuffer());
}

} // namespace
