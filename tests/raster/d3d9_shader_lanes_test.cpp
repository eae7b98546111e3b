// The four-wide forms of the pixel shaders against their one-pixel forms: every lane must hold the
// very bits the one-pixel function gives for that pixel, whatever the texture, filter and addressing.
#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_sampler.h"
#include "d3d9_rasteriser_fixture.h"
#include "pixel_lanes.h"

#include <cstring>
#include <limits>
#include <random>

namespace {

// Runs the four-wide and one-pixel forms of the pixel shaders and the sampler on the same input
// and compares the results bit for bit. Each test fills a texture with seeded random bytes, builds
// a sampler over it, then evaluates coordinates or varyings both ways. The sampler tests call
// Sample directly; the shader tests look an entry up by name and run its one-pixel function beside
// test::ShadeFour. The pixel context points at a sampler and a register array declared in the
// enclosing scope, so both must outlive every shading call made through it.
class ShaderLanesTest : public test::RasteriserFixture {
protected:
    void SetUp() override { SetUpDevice(8, 8); }
};

// One sampler set-up: texture size (0: no texture) and format, filter and the address mode of both axes.
struct SamplerCase {
    UINT width, height;
    D3DFORMAT format;
    DWORD filter, address;
};

TEST_F(ShaderLanesTest, EveryLaneMatchesTheOnePixelShader) {
    // Sizes that are not powers of two matter here, since wrapping a width of 5 cannot be done by
    // masking bits as a width of 16 can. On the 1 x 1 texture a linear footprint finds the same
    // texel in all four corners.
    const SamplerCase cases[] = {
        {16, 16, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {16, 8, D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {5, 3, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {5, 7, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {8, 8, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_MIRROR},
        {1, 1, D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {16, 16, D3DFMT_A8R8G8B8, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {4, 4, D3DFMT_A16B16G16R16F, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {6, 3, D3DFMT_A16B16G16R16F, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {6, 3, D3DFMT_A16B16G16R16F, D3DTEXF_POINT, D3DTADDRESS_MIRROR},
        {8, 4, D3DFMT_A16B16G16R16F, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {7, 5, D3DFMT_X8R8G8B8, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {3, 9, D3DFMT_R32F, D3DTEXF_POINT, D3DTADDRESS_MIRROR},
        {6, 5, D3DFMT_G16R16F, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {8, 4, D3DFMT_DXT5, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {8, 8, D3DFMT_R5G6B5, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {5, 3, D3DFMT_R5G6B5, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {4, 6, D3DFMT_A1R5G5B5, D3DTEXF_LINEAR, D3DTADDRESS_MIRROR},
        {7, 2, D3DFMT_L8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {3, 3, D3DFMT_L8, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {5, 6, D3DFMT_A8R8G8B8, D3DTEXF_POINT, D3DTADDRESS_BORDER},
        {6, 5, D3DFMT_A16B16G16R16F, D3DTEXF_LINEAR, D3DTADDRESS_BORDER},
        {4, 8, D3DFMT_A16B16G16R16F, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {0, 0, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
    };
    const char* shaders[] = {"raster_notexture", "raster_simpletexture", "raster_textureonly",
                             "object_nrm_above", "object_ovr_reflect_mask", "hdr_downscale4x4",
                             "hdr_exposure_initial", "hdr_high_pass", "hdr_combine_pass", "raster_redtoall",
                             "sky_color"};
    // One seeded generator feeds texels, registers and varyings in turn, so a failure repeats on
    // the next run, but adding or moving a case changes the values drawn for everything after it.
    std::mt19937 random(23);
    // The standard does not allow a byte type as the distribution's result type, hence the wider
    // integer and the cast where it is drawn.
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    // Coordinates far off the texture, negative ones, and the odd NaN and infinity.
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // -2.0e9 still fits a 32-bit integer, but scaled by a texture width of 16 it is -3.2e10 and no
    // longer does. The two zeros compare equal yet differ in their sign bit.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -2.0e9f,
                         0.0f,
                         -0.0f,
                         1.0f};
    for (const SamplerCase& c : cases) {
        // The row count comes from the format and not from the height, because a block-compressed
        // format such as DXT5 stores rows of 4 x 4 blocks: 8 x 4 texels are a single row of two
        // blocks.
        std::vector<uint8_t> texels(size_t{d3d9pixels::RowPitch(c.format, c.width)} * d3d9pixels::RowCount(c.format, c.height));
        for (uint8_t& t : texels)
            t = static_cast<uint8_t>(byte(random));
        // The odd bytes are the high bytes of the little-endian halves. Clearing their top two
        // bits drops the sign and the highest exponent bit, so the exponent can never be all ones,
        // which would mean infinity or NaN. The largest value left is 0x3FFF, just under 2.
        if (c.format == D3DFMT_A16B16G16R16F)
            for (size_t i = 1; i < texels.size(); i += 2)
                texels[i] &= 0x3F; // finite halves
        // The same masking for 32-bit floats, whose sign and highest exponent bit sit in every
        // fourth byte; the largest value left is 0x3FFFFFFF, again just under 2.
        if (c.format == D3DFMT_R32F)
            for (size_t i = 3; i < texels.size(); i += 4)
                texels[i] &= 0x3F; // finite floats
        if (c.format == D3DFMT_G16R16F)
            for (size_t i = 1; i < texels.size(); i += 2)
                texels[i] &= 0x3F;
        const auto states = test::SamplerStates(c.filter, c.address);
        // A width of zero alone selects the sampler without a texture; no texture is created then.
        const D3D9Sampler sampler =
            c.width ? D3D9Sampler(Texture(c.width, c.height, c.format, texels), states.data()) : D3D9Sampler();
        // The terrain's light: sun, sun in shadow, the direction toward it, ambient.
        std::array<std::array<float, 4>, 4> registers;
        for (auto& r : registers)
            for (float& f : r)
                f = value(random);
        D3D9PixelContext context;
        // Every slot points at the one sampler, so a shader finds this texture whichever stage it
        // reads.
        context.samplers.fill(&sampler);
        context.constants = D3D9Registers(registers.data(), registers.size());
        for (const char* name : shaders) {
            const D3D9PixelShaderEntry* entry = D3D9FindPixelShader(name);
            ASSERT_NE(entry, nullptr) << name;
            ASSERT_NE(entry->lanes, nullptr) << name;
            for (int round = 0; round < 200; ++round) {
                test::FourPixelVaryings pixels;
                for (auto& pixel : pixels)
                    for (D3D9Vec4& v : pixel)
                        v = {value(random), value(random), value(random), value(random)};
                // Every tenth round puts one odd value into the x of varying 1 in a single pixel,
                // leaving the other three ordinary, so a lane that disturbs its neighbours shows
                // up. Round 70 gives 7: pixel 7 % 4 = 3 receives odd[7 % 6], the infinity.
                if (round % 10 == 0) pixels[round / 10 % 4][1].x = odd[round / 10 % std::size(odd)];
                const std::array<D3D9Vec4, 4> four = test::ShadeFour(*entry, context, pixels);
                for (size_t i = 0; i < 4; ++i) {
                    const D3D9Vec4 one = entry->function(context, pixels[i]);
                    // Bits are compared because == would reject two identical NaNs and accept 0
                    // against -0.
                    EXPECT_TRUE(test::SameBits(one, four[i]))
                        << name << " on a " << c.width << " x " << c.height << " texture, address "
                        << c.address << ", pixel " << i << ": (" << one.x << ", " << one.y << ", " << one.z
                        << ", " << one.w << ") against (" << four[i].x << ", " << four[i].y << ", "
                        << four[i].z << ", " << four[i].w << ")";
                }
            }
        }
    }
}

// At texel centres both filters give the texel itself: the sampler's own widening of the narrow
// formats textures are made in must read each texel as the format's texel reader does, for one pixel
// and four.
TEST_F(ShaderLanesTest, NarrowFormatsSampleTheTexelsTheirReaderReads) {
    const D3DFORMAT formats[] = {D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_L8};
    constexpr UINT Width = 5, Height = 3;
    std::mt19937 random(7);
    for (const D3DFORMAT format : formats) {
        // None of these formats is block-compressed, so the height is the number of rows.
        std::vector<uint8_t> texels(size_t{d3d9pixels::RowPitch(format, Width)} * Height);
        for (uint8_t& t : texels)
            t = static_cast<uint8_t>(random());
        const D3D9TexelReader read = D3D9TexelReaderFor(format);
        ASSERT_NE(read, nullptr) << format;
        for (const DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
            const auto states = test::SamplerStates(filter, D3DTADDRESS_CLAMP);
            const D3D9Sampler sampler(Texture(Width, Height, format, texels), states.data());
            for (UINT y = 0; y < Height; ++y)
                for (UINT x = 0; x < Width; ++x) {
                    // The reader works on the raw bytes and bypasses the sampler, which makes it
                    // an independent reference.
                    const D3D9Vec4 expected = read(texels.data(), d3d9pixels::RowPitch(format, Width), x, y);
                    // The half moves the coordinate to the texel's centre: x = 2 of 5 gives 2.5 /
                    // 5 = 0.5. There a linear filter must give the neighbours no weight, or their
                    // random values would show in the result.
                    const float u = (static_cast<float>(x) + 0.5f) / Width, v = (static_cast<float>(y) + 0.5f) / Height;
                    const D3D9Vec4 one = sampler.Sample(u, v);
                    // All four lanes get the same coordinate, and the column picks the one to
                    // check: x = 0 to 3 look at lanes 0 to 3, x = 4 at lane 0 again.
                    const D3D9Vec4 four =
                        sampler.Sample(D3D9PixelFloats::All(u), D3D9PixelFloats::All(v)).Pixel(static_cast<int>(x % 4));
                    EXPECT_EQ(std::memcmp(&one, &expected, sizeof one), 0) << format << " at " << x << ", " << y;
                    EXPECT_EQ(std::memcmp(&four, &expected, sizeof four), 0) << format << " at " << x << ", " << y;
                }
        }
    }
}

// Four neighbouring pixels on a magnified texture mostly read the same four texels, and some groups
// straddle a texel edge or the texture's edge: each lane must still be the one-pixel sample's bits.
TEST_F(ShaderLanesTest, NeighbouringSamplesOfAMagnifiedTexture) {
    const SamplerCase cases[] = {
        {24, 16, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {16, 16, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {8, 4, D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {5, 6, D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_MIRROR},
        {8, 8, D3DFMT_R5G6B5, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {7, 3, D3DFMT_L8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
    };
    // Steps between neighbours, in texels: from far below one (all four in one footprint) to one.
    const float steps[] = {1.0e-6f, 0.001f, 0.02f, 0.1f, 0.3f, 1.0f};
    std::mt19937 random(41);
    // The range reaches past both edges of the texture, so the address modes come into play.
    std::uniform_real_distribution<float> start(-2.0f, 3.0f);
    for (const SamplerCase& c : cases) {
        std::vector<uint8_t> texels(size_t{d3d9pixels::RowPitch(c.format, c.width)} * c.height);
        for (uint8_t& t : texels)
            t = static_cast<uint8_t>(random());
        const auto states = test::SamplerStates(c.filter, c.address);
        const D3D9Sampler sampler(Texture(c.width, c.height, c.format, texels), states.data());
        for (int round = 0; round < 600; ++round) {
            // The step repeats every six rounds and the column choice every five, so 30 rounds go
            // through every pairing and 600 give each step 20 columns and 80 rows.
            const float step = steps[static_cast<size_t>(round) % std::size(steps)];
            const float u0 = start(random), v0 = start(random);
            // Along a row, and now and then down a column.
            const bool column = round % 5 == 0;
            float u[4], v[4];
            for (int i = 0; i < 4; ++i) {
                // Dividing by the size turns texels into texture coordinates: a step of 0.3 on a
                // width of 8 puts the pixels 0.0375 apart.
                u[i] = column ? u0 : u0 + static_cast<float>(i) * step / static_cast<float>(c.width);
                v[i] = column ? v0 + static_cast<float>(i) * step / static_cast<float>(c.height) : v0;
            }
            const D3D9Vec4Lanes four = sampler.Sample(D3D9PixelFloats::Of(u), D3D9PixelFloats::Of(v));
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(test::SameBits(sampler.Sample(u[i], v[i]), four.Pixel(i)))
                    << c.width << " x " << c.height << " format " << c.format << ", address " << c.address
                    << " at (" << u[i] << ", " << v[i] << ")";
            }
        }
    }
}

// The four-wide path interpolates only the varying components a shader says it reads: whatever the
// others hold, even NaN, the shader's result must not change.
TEST_F(ShaderLanesTest, ComponentsAShaderDoesNotReadChangeNothing) {
    const char* shaders[] = {"sky_color",
                             "terrain_splatter_above_t1_l6",
                             "terrain_splatter_above_t2_l3",
                             "terrain_splatter_above_t3_l0",
                             "terrain_splatter_above_ext_l0",
                             "terrain_splatter_below_t2",
                             "terrain_splatter_reflect_t3",
                             "terrain_splatter_reflect_ext",
                             "object_nrm_above",
                             "object_ovr_below_mask",
                             "raster_simpletexture",
                             "raster_textureonly",
                             "raster_redtoall"};
    std::mt19937 random(13);
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (uint8_t& t : texels)
        t = static_cast<uint8_t>(random());
    const auto states = test::SamplerStates(D3DTEXF_LINEAR, D3DTADDRESS_WRAP);
    const D3D9Sampler sampler(Texture(16, 16, D3DFMT_A8R8G8B8, texels), states.data());
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::array<std::array<float, 4>, 8> registers;
    for (auto& r : registers)
        for (float& f : r)
            f = value(random);
    D3D9PixelContext context;
    context.samplers.fill(&sampler);
    context.constants = D3D9Registers(registers.data(), registers.size());
    // NaN spreads through arithmetic, 1.0e30 overflows a float once squared, and -7 lies outside
    // the range of the ordinary values.
    const float unread[] = {std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -7.0f, 0.0f};
    for (const char* name : shaders) {
        const D3D9PixelShaderEntry* entry = D3D9FindPixelShader(name);
        ASSERT_NE(entry, nullptr) << name;
        ASSERT_NE(entry->lanes, nullptr) << name;
        // A shader marked as reading everything would have nothing overwritten below, and the
        // comparison would prove nothing.
        EXPECT_NE(entry->reads, D3D9ReadsAll) << name << " reads every component";
        for (int round = 0; round < 100; ++round) {
            test::FourPixelVaryings pixels, changed;
            for (auto& pixel : pixels)
                for (D3D9Vec4& v : pixel)
                    v = {value(random), value(random), value(random), value(random)};
            // Starting from a copy keeps the components the shader does read identical in both
            // sets.
            changed = pixels;
            for (auto& pixel : changed)
                for (size_t k = 0; k < D3D9VaryingCount; ++k) {
                    float* component[4] = {&pixel[k].x, &pixel[k].y, &pixel[k].z, &pixel[k].w};
                    // Bit 4 * k + c of the mask stands for component c of varying k, so the y of
                    // varying 2 is bit 9. The filler shifts with the round: in round 0 an unread x
                    // gets NaN and an unread y 1.0e30, in round 3 x gets 0 and y NaN. Four rounds
                    // thus give each unread component all four values.
                    for (size_t c = 0; c < 4; ++c)
                        if (!(entry->reads >> (4 * k + c) & 1)) *component[c] = unread[(static_cast<size_t>(round) + c) % 4];
                }
            const std::array<D3D9Vec4, 4> four = test::ShadeFour(*entry, context, changed);
            for (size_t i = 0; i < 4; ++i) {
                const D3D9Vec4 expected = entry->function(context, pixels[i]);
                // This checks the mask itself: if it leaves out a component the shader does read,
                // the one-pixel result already changes here. When this holds and the lane check
                // below fails, the difference comes from the four-wide path.
                EXPECT_TRUE(test::SameBits(expected, entry->function(context, changed[i])))
                    << name << ", one pixel, round " << round;
                EXPECT_TRUE(test::SameBits(expected, four[i])) << name << ", lane " << i << ", round " << round;
            }
        }
    }
}

} // namespace
