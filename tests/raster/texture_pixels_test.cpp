// Texel access: the DXT block decoders against worked values, GetPixel and DecodeToScratch for every
// format, from the system copy and from the device texture.
#include "dds_writer.h"
#include "raster/dxt_blocks.h"
#include "raster/raster_resource_bindings.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using test::Bytes16;
using test::Bytes32;
using test::DDSFile;

// Runs one decoder on a 4 x 4 image at column 0, row 0, with a stride of 4 texels, so texel (x, y)
// is at y * 4 + x. The decoder is given no length: the block must be complete, 8 bytes for DXT1
// and 16 for DXT3 and DXT5.
std::array<uint32_t, 16> Decode(void (*decode)(uint32_t*, const uint8_t*, uint32_t, uint32_t, uint32_t),
                                const std::string& block) {
    std::array<uint32_t, 16> texels{};
    decode(texels.data(), reinterpret_cast<const uint8_t*>(block.data()), 0, 0, 4);
    return texels;
}

// All sixteen 2-bit indices the same.
uint32_t AllIndices(uint32_t index) {
    // Each 2-bit pair of the factor is 01, so index 3 gives 0xFFFFFFFF. The index must be 0 to 3,
    // or it spills into the neighbouring pairs.
    return index * 0x55555555u;
}

// Indices 0, 1, 2, 3 along every row.
constexpr uint32_t RowIndices = 0xE4E4E4E4u;

TEST(DxtBlocks, Dxt1PalettesInBothForms) {
    const std::string white = Bytes16(0xFFFF) + Bytes16(0xFFFF);
    EXPECT_EQ(Decode(DecodeDXT1Block, white + Bytes32(AllIndices(3))), (std::array<uint32_t, 16>{}))
        << "equal end points: the three-colour form, index 3 transparent black";
    // 0xFFFF holds 31, 63 and 31; shifted up by 3, 2 and 3 bits they give 0xF8, 0xFC and 0xF8.
    for (uint32_t texel : Decode(DecodeDXT1Block, white + Bytes32(AllIndices(0))))
        EXPECT_EQ(texel, 0xFFF8FCF8u) << "expanded without filling the low bits";

    // Red over blue: four colours, thirds rounded down per channel.
    const auto four = Decode(DecodeDXT1Block, Bytes16(0xF800) + Bytes16(0x001F) + Bytes32(RowIndices));
    // Elements 4 to 7 are row 1. The first end point is the larger, which selects four colours:
    // index 2 has red 2 * 248 / 3 = 165 (0xA5) and blue 248 / 3 = 82 (0x52), and index 3 has them
    // the other way round.
    EXPECT_EQ((std::array<uint32_t, 4>{four[4], four[5], four[6], four[7]}),
              (std::array<uint32_t, 4>{0xFFF80000u, 0xFF0000F8u, 0xFFA50052u, 0xFF5200A5u}));
    // Blue under red: three colours, the average, then transparent black.
    const auto three = Decode(DecodeDXT1Block, Bytes16(0x001F) + Bytes16(0xF800) + Bytes32(RowIndices));
    // The smaller end point comes first, so index 2 is the average, 248 / 2 = 124 (0x7C), and
    // index 3 is zero in alpha as well.
    EXPECT_EQ((std::array<uint32_t, 4>{three[12], three[13], three[14], three[15]}),
              (std::array<uint32_t, 4>{0xFF0000F8u, 0xFFF80000u, 0xFF7C007Cu, 0u}));
}

TEST(DxtBlocks, Dxt3TakesExplicitAlphaOverTheFourColourPalette) {
    // Row 0 alphas 0, 1, 8, 15; other rows 0. The colour block is in three-colour order, which DXT3
    // ignores.
    const std::string alpha = Bytes16(0xF810) + Bytes16(0) + Bytes32(0);
    // Alpha takes 4 bits per texel, lowest first: 0xF810 reads as 0, 1, 8, 15. Each is multiplied
    // by 17, giving 0x00, 0x11, 0x88 and 0xFF.
    const auto texels =
        Decode(DecodeDXT3Block, alpha + Bytes16(0x001F) + Bytes16(0xF800) + Bytes32(RowIndices));
    EXPECT_EQ((std::array<uint32_t, 4>{texels[0], texels[1], texels[2], texels[3]}),
              (std::array<uint32_t, 4>{0x000000F8u, 0x11F80000u, 0x885200A5u, 0xFFA50052u}));
    // Alpha 0 stays transparent whichever colour it uses.
    for (size_t i = 4; i < 16; ++i)
        EXPECT_EQ(texels[i] >> 24, 0u);
}

TEST(DxtBlocks, Dxt5AlphaInBothModes) {
    // White is the first end point and all colour indices are 0, so the colour is the same
    // everywhere and only alpha varies.
    const std::string colour = Bytes16(0xFFFF) + Bytes16(0) + Bytes32(0);
    const std::string allSeven(6, '\xFF');
    for (uint32_t texel : Decode(DecodeDXT5Block, std::string{'\xFF', '\0'} + allSeven + colour))
        EXPECT_EQ(texel >> 24, 36u) << "(255 + 6 * 0 + 3) / 7";
    // Alpha 0 = 0, alpha 1 = 255: the six-step form; texels 0..7 use indices 0..7 in turn.
    std::string indices(6, '\0');
    // Packs 3 bits per texel with texel 0 lowest, which gives 0xFAC688. The upper 24 bits stay 0,
    // so texels 8 to 15 use index 0.
    uint64_t bits = 0;
    for (uint64_t n = 0; n < 8; ++n)
        bits |= n << (3 * n);
    // The low byte goes first: 0x88, 0xC6, 0xFA, then three zeros.
    for (int i = 0; i < 6; ++i)
        indices[i] = static_cast<char>(bits >> (8 * i));
    const auto texels = Decode(DecodeDXT5Block, std::string{'\0', '\xFF'} + indices + colour);
    // Indices 2 to 5 step by 255 / 5 = 51 between the end points; 6 and 7 are the fixed values 0
    // and 255.
    const uint32_t expected[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (size_t n = 0; n < 8; ++n)
        EXPECT_EQ(texels[n] >> 24, expected[n]) << n;
    EXPECT_EQ(texels[0] & 0xFFFFFF, 0xF8FCF8u);
}

TEST(DxtBlocks, ColumnsPastTheStrideAreNotWritten) {
    // Six columns by four rows, plus one guard element just past the image.
    std::array<uint32_t, 6 * 4 + 1> destination{};
    destination.back() = 0x12345678;
    const std::string block = std::string(8, '\xFF') + Bytes16(0xFFFF) + Bytes16(0) + Bytes32(0);
    // The block starts at column 4 of 6, so its last two columns lie outside. Written anyway, they
    // would land in columns 0 and 1 of the next row and, from the last row, on the guard at 3 * 6
    // + 6 = 24.
    DecodeDXT5Block(destination.data(), reinterpret_cast<const uint8_t*>(block.data()), 4, 0, 6);
    for (size_t row = 0; row < 4; ++row)
        for (size_t column = 0; column < 6; ++column)
            EXPECT_EQ(destination[row * 6 + column], column >= 4 ? 0xFFF8FCF8u : 0u) << row << "," << column;
    EXPECT_EQ(destination.back(), 0x12345678u);
}

class TexturePixelsTest : public test::TextureFixture {};

// One texture to load: level0 holds the raw bytes of its single level, and texels lists values
// worked out by hand, so the readers are not merely compared with each other.
struct FormatCase {
    D3DFORMAT format;
    uint32_t width, height;
    std::string level0;
    // A8R8G8B8 values of a few texels: x, y, value.
    std::vector<std::array<uint32_t, 3>> texels;
};

std::vector<FormatCase> FormatCases() {
    std::string argb, l8;
    // Values rise by one in row order, so texel (5, 2) is number 2 * 6 + 5 = 17.
    for (uint32_t i = 0; i < 6 * 3; ++i)
        argb += Bytes32(0x10203040u + i);
    // Ten texels reach 9 * 25 = 225, which still fits a byte; that last one is texel (4, 1).
    for (uint32_t i = 0; i < 5 * 2; ++i)
        l8 += static_cast<char>(i * 25);
    const std::string red = Bytes16(0xF800), blue = Bytes16(0x001F);
    // 8 x 4: left block red over blue by row, right block blue under red (three colours).
    const std::string dxt1 = red + blue + Bytes32(RowIndices) + blue + red + Bytes32(RowIndices);
    // Alpha rows 0 and 1 are full, row 2 is full in column 3 alone, and row 3 is 0. All colour
    // indices are 1, which is blue.
    const std::string dxt3 = Bytes32(0xFFFFFFFF) + Bytes32(0x0000F000) + red + blue + Bytes32(AllIndices(1));
    // Alpha index 7 gives 36 (0x24), and colour index 2 gives two thirds red and one third blue,
    // hence 0x24A50052.
    const std::string dxt5 =
        std::string{'\xFF', '\0'} + std::string(6, '\xFF') + red + blue + Bytes32(AllIndices(2));
    return {
        {D3DFMT_A8R8G8B8, 6, 3, argb, {{0, 0, 0x10203040u}, {5, 2, 0x10203040u + 17}}},
        {D3DFMT_L8, 5, 2, l8, {{0, 0, 0xFF000000u}, {4, 1, 0xFF000000u + 225 * 0x010101u}}},
        {D3DFMT_DXT1,
         8,
         4,
         dxt1,
         {{2, 1, 0xFFA50052u}, {3, 0, 0xFF5200A5u}, {7, 3, 0u}, {6, 2, 0xFF7C007Cu}}},
        {D3DFMT_DXT3, 4, 4, dxt3, {{0, 0, 0xFF0000F8u}, {3, 2, 0xFF0000F8u}, {2, 2, 0x000000F8u}}},
        {D3DFMT_DXT5, 4, 4, dxt5, {{1, 1, 0x24A50052u}, {3, 3, 0x24A50052u}}},
    };
}

// GetPixel gives channels from 0 to 1, so each byte is divided by 255. The float comparison
// tolerates a few units of rounding.
void ExpectTexel(const GTexelColor& got, uint32_t argb, const std::string& where) {
    EXPECT_FLOAT_EQ(got.red, ((argb >> 16) & 255) / 255.0f) << where;
    EXPECT_FLOAT_EQ(got.green, ((argb >> 8) & 255) / 255.0f) << where;
    EXPECT_FLOAT_EQ(got.blue, (argb & 255) / 255.0f) << where;
    EXPECT_FLOAT_EQ(got.alpha, (argb >> 24) / 255.0f) << where;
}

// Every format read both ways, first from the system copy, then from the device texture; the scratch
// decode and the single texels agree everywhere and match the worked values.
TEST_F(TexturePixelsTest, EveryFormatReadsTheSameTexelsBothWays) {
    for (const FormatCase& c : FormatCases()) {
        const std::string name = "fmt" + std::to_string(static_cast<uint32_t>(c.format));
        GTexture* texture = LoadTexture(name, DDSFile(c.format, c.width, c.height, 1, c.level0));
        ASSERT_TRUE(texture && texture->IsLoaded()) << name;
        // The memory pass must come first: once the texture is set, its device texture exists and
        // the assertion below would fail for the other case.
        for (bool onDevice : {false, true}) {
            if (onDevice) RasterSetTexture(0, texture);
            ASSERT_EQ(texture->base->DeviceTexture() != nullptr, onDevice) << name;
            const std::string where = name + (onDevice ? " device" : " memory");
            // Starts with the wrong size and recognisable contents, so a decode that does nothing
            // cannot pass on the results of the previous round.
            TextureScratch().assign(3, 0xDEADBEEF);
            texture->DecodeToScratch();
            const std::vector<uint32_t>& scratch = TextureScratch();
            // Stops the test on a wrong size, before the indexing below could run past the end.
            ASSERT_EQ(scratch.size(), size_t{c.width} * c.height) << where;
            for (const auto& [x, y, value] : c.texels) {
                EXPECT_EQ(scratch[y * c.width + x], value) << where << " " << x << "," << y;
                ExpectTexel(texture->GetPixel(x, y), value, where);
            }
            for (uint32_t y = 0; y < c.height; ++y)
                for (uint32_t x = 0; x < c.width; ++x)
                    ExpectTexel(texture->GetPixel(x, y), scratch[y * c.width + x], where);
            // The first column and the first row past the edge are already outside, and give -1
            // instead of a wrapped or clamped texel.
            EXPECT_FLOAT_EQ(texture->GetPixel(c.width, 0).red, -1.0f) << where;
            EXPECT_FLOAT_EQ(texture->GetPixel(0, c.height).alpha, -1.0f) << where;
        }
    }
}

TEST_F(TexturePixelsTest, LuminanceReadsAsGreyWithFullAlpha) {
    GTexture* texture = LoadTexture("grey", DDSFile(D3DFMT_L8, 1, 1, 1, std::string(1, '\x80')));
    const GTexelColor texel = texture->GetPixel(0, 0);
    // 0x80 is 128 / 255, about 0.50196.
    EXPECT_NEAR(texel.red, 0.502f, 0.0005f);
    EXPECT_NEAR(texel.blue, 0.502f, 0.0005f);
    EXPECT_EQ(texel.alpha, 1.0f);
}

TEST_F(TexturePixelsTest, TexturesWithoutReadableTexelsGiveMinusOne) {
    CTextureManager& manager = Raster().textureManager;
    GTexture* target = manager.GetRenderTarget("target", 4, 4, D3DFMT_A8R8G8B8);
    // Added without a check for a file and never loaded, so it has no texels to read.
    GTexture* unloaded = manager.FindOrAdd("nothing");
    for (GTexture* texture : {target, unloaded}) {
        const GTexelColor texel = texture->GetPixel(0, 0);
        EXPECT_EQ(texel.red, -1.0f);
        EXPECT_EQ(texel.green, -1.0f);
        EXPECT_EQ(texel.blue, -1.0f);
        EXPECT_EQ(texel.alpha, -1.0f);
    }
    // A render target has no lockable texels; the scratch keeps its size and contents.
    TextureScratch().assign(16, 7u);
    // The scratch already has 4 * 4 = 16 entries, the target's own size, so its length alone would
    // not reveal a write; the sevens do.
    target->DecodeToScratch();
    EXPECT_EQ(TextureScratch(), std::vector<uint32_t>(16, 7u));
}

} // namespace
