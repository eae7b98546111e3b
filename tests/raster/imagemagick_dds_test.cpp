// DDS files written by a real tool (ImageMagick's convert, from tools/install-deps) load and decode to
// the expected texels: solid blocks exactly, a gradient within the tool's own decoding.
#include "raster/raster_resource_bindings.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

// Writes a PAM picture, which convert reads without any further library.
void WritePam(const std::string& path, uint32_t width, uint32_t height, const std::vector<Rgba>& pixels) {
    std::string file = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (const Rgba& pixel : pixels)
        file.append(reinterpret_cast<const char*>(pixel.data()), 4);
    test::WriteFile(path, file);
}

// Debian's convert itself, whatever PATH puts first.
void Convert(const std::string& arguments) {
    const std::string command = "/usr/bin/convert " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Four solid 4 x 4 blocks of an 8 x 8 picture: red, half-transparent green, clear blue, white.
const Rgba blockColours[4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {255, 255, 255, 255}};

std::vector<Rgba> SolidBlocks(bool opaque) {
    std::vector<Rgba> pixels;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            Rgba c = blockColours[(y / 4) * 2 + x / 4];
            if (opaque) c[3] = 255;
            pixels.push_back(c);
        }
    return pixels;
}

class ImageMagickDdsTest : public test::TextureFixture {};

TEST_F(ImageMagickDdsTest, SolidBlocksDecodeToTheirFiveSixFiveColours) {
    struct Case {
        const char* compression;
        bool opaque;
        // Expected A8R8G8B8 per block: channels as R5G6B5 keeps them, alpha as stored.
        std::array<uint32_t, 4> expected;
    };
    const Case cases[] = {
        {"dxt1", true, {0xFFF80000u, 0xFF00FC00u, 0xFF0000F8u, 0xFFF8FCF8u}},
        {"dxt5", false, {0xFFF80000u, 0x8000FC00u, 0x000000F8u, 0xFFF8FCF8u}},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("solid_") + c.compression;
        WritePam(name + ".pam", 8, 8, SolidBlocks(c.opaque));
        Convert(name + ".pam -define dds:compression=" + c.compression +
                " -define dds:mipmaps=0 DDS:" + name + ".dds");
        GTexture* texture = Raster().textureManager.Get(name);
        ASSERT_TRUE(texture && texture->IsLoaded()) << name;
        EXPECT_EQ(texture->GetFormat(), static_cast<uint32_t>(c.opaque ? D3DFMT_DXT1 : D3DFMT_DXT5));
        // The tool writes solid DXT1 blocks with equal end points, which reads as the three-colour
        // form: such a texture counts as possibly transparent, as DXT5 with alpha does.
        EXPECT_TRUE(texture->HasAlpha()) << name;
        texture->DecodeToScratch();
        const std::vector<uint32_t>& texels = TextureScratch();
        ASSERT_EQ(texels.size(), 64u);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                ASSERT_EQ(texels[y * 8 + x], c.expected[(y / 4) * 2 + x / 4]) << name << " " << x << "," << y;
        const GTexelColor green = texture->GetPixel(6, 1);
        EXPECT_FLOAT_EQ(green.green, 252 / 255.0f);
        EXPECT_FLOAT_EQ(green.alpha, c.opaque ? 1.0f : 128 / 255.0f);
    }
}

// A smooth picture with mip levels: every texel within the difference between the two ways of
// widening 5 and 6 bits (the tool fills the low bits, the engine leaves them zero) and of rounding
// the blends, both from memory and after the upload.
TEST_F(ImageMagickDdsTest, GradientsMatchTheToolsOwnDecoding) {
    constexpr uint32_t Side = 16;
    std::vector<Rgba> pixels;
    for (uint32_t y = 0; y < Side; ++y)
        for (uint32_t x = 0; x < Side; ++x)
            pixels.push_back({static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                              static_cast<uint8_t>(255 - x * 8 - y * 8),
                              static_cast<uint8_t>(x * 8 + y * 8)});
    WritePam("gradient.pam", Side, Side, pixels);
    for (const char* compression : {"dxt1", "dxt5"}) {
        const std::string name = std::string("gradient_") + compression;
        Convert(std::string("gradient.pam") + (compression[3] == '1' ? " -alpha off" : "") +
                " -define dds:compression=" + compression + " DDS:" + name + ".dds");
        Convert("DDS:" + name + ".dds -depth 8 RGBA:" + name + ".rgba");
        const std::string reference = test::ReadFile(name + ".rgba");
        ASSERT_GE(reference.size(), size_t{Side} * Side * 4) << name;

        GTexture* texture = Raster().textureManager.Get(name);
        ASSERT_TRUE(texture && texture->IsLoaded()) << name;
        EXPECT_EQ(texture->base->LevelCount(), 3u) << "16, 8 and 4 texels; smaller levels are not kept";
        for (bool onDevice : {false, true}) {
            if (onDevice) RasterSetTexture(0, texture);
            texture->DecodeToScratch();
            const std::vector<uint32_t>& texels = TextureScratch();
            for (uint32_t i = 0; i < Side * Side; ++i)
                for (int channel = 0; channel < 4; ++channel) {
                    // RGBA bytes against A8R8G8B8: red 16, green 8, blue 0, alpha 24.
                    const int shift = channel == 3 ? 24 : 16 - 8 * channel;
                    const int ours = static_cast<int>((texels[i] >> shift) & 255);
                    const int theirs = static_cast<uint8_t>(reference[i * 4 + channel]);
                    ASSERT_LE(std::abs(ours - theirs), 10) << name << (onDevice ? " device" : " memory")
                                                           << " texel " << i << " channel " << channel;
                }
        }
    }
}

} // namespace
