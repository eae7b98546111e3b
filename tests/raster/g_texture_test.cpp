// Textures: DDS files with their mip chains, limits and rejections, the device texture made on first
// bind, locks, render targets, writable and colour textures, surface upload and read-back, resets.
#include "d3d9/d3d9.h"
#include "dds_writer.h"
#include "raster/bad_thread.h"
#include "raster/g_surface.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using test::Bytes16;
using test::Bytes32;
using test::DDSBytes;
using test::DDSFile;
using test::DDSHeaderFor;
using test::LogHas;

// n bytes counting up from a start, so every level's data is distinct.
std::string Counting(size_t n, uint8_t start = 0) {
    std::string bytes(n, '\0');
    // Byte i is start plus seven times i, cut to eight bits: 0, 7, 14 and so on. Since 7 shares no
    // factor with 256, a value returns only after 256 bytes, so a copy shifted by less than that
    // does not compare equal.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(start + i * 7);
    return bytes;
}

std::string InvalidLine(const std::string& name) {
    return "Texture Load Error \"" + name + "\" DDS texture invalid";
}

class TextureTest : public test::TextureFixture {};

// A 256 x 128 DXT1 file declares nine levels, but a level has to be at least one 4 x 4 block on
// both sides. Halving gives 128 x 64, 64 x 32, 32 x 16, 16 x 8 and 8 x 4; the next height would be
// 2, so six levels remain.
TEST_F(TextureTest, DxtMipChainStopsAtFourByFourAndUploadsOnFirstBind) {
    const std::string data = Counting(16384 + 4096 + 1024 + 256 + 64 + 16);
    // Data for the 8 x 2 and smaller levels follows, and is never read.
    GTexture* texture = LoadTexture("tex/chain", DDSFile(D3DFMT_DXT1, 256, 128, 9, data + Counting(24)));
    ASSERT_TRUE(texture && texture->IsLoaded());
    GTextureBase2D& base = *texture->base;
    EXPECT_EQ(base.LevelSizes(), (std::vector<uint32_t>{16384, 4096, 1024, 256, 64, 16}));
    EXPECT_EQ(base.LevelCount(), 6u);
    EXPECT_EQ(texture->GetFormat(), static_cast<uint32_t>(D3DFMT_DXT1));
    EXPECT_EQ(base.DeviceTexture(), nullptr) << "no device work before the first bind";

    // Taken after the load and reached again after Unload at the end, so the count covers the
    // device texture and not the system copy. The bind adds the six levels: 16384 + 4096 + 1024 +
    // 256 + 64 + 16 = 21840.
    const uint32_t memoryBefore = TextureMemoryUsed();
    ForgetCalls();
    RasterSetTexture(0, texture);
    EXPECT_EQ(Device().CurrentFrame().Texts(D3D9Call::CreateTexture),
              (std::vector<std::string>{"CreateTexture(256,128,6," + std::to_string(D3DFMT_DXT1) + ")"}));
    IDirect3DTexture9* deviceTexture = base.DeviceTexture();
    ASSERT_NE(deviceTexture, nullptr);
    EXPECT_EQ(Device().State().textures[0], deviceTexture);
    EXPECT_EQ(deviceTexture->GetLevelCount(), 6u);
    // Levels lie one behind the other in the file, largest first, so the running offset finds each
    // one's bytes: level 1 starts at 16384, level 2 at 20480.
    size_t offset = 0;
    for (UINT level = 0; level < 6; ++level) {
        const uint32_t size = base.LevelSizes()[level];
        EXPECT_EQ(std::memcmp(deviceTexture->Level(level)->Bits(), data.data() + offset, size), 0) << level;
        offset += size;
    }
    EXPECT_FALSE(base.HasLevelBuffers()) << "the system copy goes once uploaded";
    EXPECT_EQ(TextureMemoryUsed() - memoryBefore, 21840u);

    ForgetCalls();
    RasterSetTexture(0, texture);
    EXPECT_TRUE(Calls().empty()) << "bound already: no device call";
    texture->Unload();
    EXPECT_EQ(TextureMemoryUsed(), memoryBefore);
}

TEST_F(TextureTest, LevelSizesFollowTheFormatsRules) {
    struct Case {
        D3DFORMAT format;
        uint32_t width, height, mips;
        // Expected bytes of each level, largest first. An uncompressed level is a quarter of the
        // one before, but not less than one texel: L8 at 8 x 2 gives 16, 4, 1, 1. Block formats
        // stop at 4 x 4, so DXT3 at 8 x 8 gives 64 and 16 although four levels are declared.
        std::vector<uint32_t> sizes;
    };
    const Case cases[] = {
        // Divided by four even after one side has reached 1.
        {D3DFMT_A8R8G8B8, 256, 64, 9, {65536, 16384, 4096, 1024, 256, 64, 16, 4, 4}},
        // Not a power of two: one level whatever the count says.
        {D3DFMT_A8R8G8B8, 12, 8, 4, {384}},
        {D3DFMT_DXT1, 12, 8, 4, {48}},
        {D3DFMT_L8, 8, 8, 0, {64}},
        {D3DFMT_L8, 8, 2, 4, {16, 4, 1, 1}},
        {D3DFMT_DXT3, 8, 8, 4, {64, 16}},
        {D3DFMT_DXT5, 4, 4, 3, {16}},
        // A count beyond what the sides allow is held to the full chain.
        {D3DFMT_A8R8G8B8, 4, 4, 0xFFFFFFFF, {64, 16, 4}},
    };
    for (const Case& c : cases) {
        // The file holds just this sum, so a loader that expected more bytes than the case lists
        // would find the file short and fail the load.
        uint64_t total = 0;
        for (uint32_t size : c.sizes)
            total += size;
        // The distance from the array's start is the row index. It makes the name unique, which
        // matters because the manager hands back the existing texture for a name it knows.
        const std::string name = "size" + std::to_string(&c - cases);
        GTexture* texture = LoadTexture(name, DDSFile(c.format, c.width, c.height, c.mips, Counting(total)));
        ASSERT_TRUE(texture && texture->IsLoaded()) << name;
        EXPECT_EQ(texture->base->LevelSizes(), c.sizes) << name;
        RasterSetTexture(0, texture);
        ASSERT_NE(texture->base->DeviceTexture(), nullptr) << name;
        EXPECT_EQ(texture->base->DeviceTexture()->GetLevelCount(), c.sizes.size()) << name;
    }
}

TEST_F(TextureTest, RowsOfUncompressedLevelsReachTheDeviceTexels) {
    // Texel i carries its own index in the low bits under an opaque alpha. The file has 32 + 8 + 2
    // + 1 = 43 texels, so the levels begin at indices 0, 32, 40 and 42.
    std::string argb;
    for (uint32_t i = 0; i < 8 * 4 + 4 * 2 + 2 * 1 + 1; ++i)
        argb += Bytes32(0xFF000000u | i);
    GTexture* texture = LoadTexture("rows", DDSFile(D3DFMT_A8R8G8B8, 8, 4, 4, argb));
    ASSERT_TRUE(texture && texture->IsLoaded());
    RasterSetTexture(0, texture);
    IDirect3DTexture9* device = texture->base->DeviceTexture();
    ASSERT_NE(device, nullptr);
    // The last texel of each level is read, at row times width plus column: (7,3) is 3 x 8 + 7 =
    // 31, and (3,1) on level 1 is 32 + 1 x 4 + 3 = 39. A wrong pitch or level offset would show
    // another index.
    EXPECT_EQ(device->Level(0)->ColorAt(7, 3), 0xFF000000u + 31);
    EXPECT_EQ(device->Level(1)->ColorAt(3, 1), 0xFF000000u + 32 + 7);
    EXPECT_EQ(device->Level(2)->ColorAt(1, 0), 0xFF000000u + 32 + 8 + 1);
    EXPECT_EQ(device->Level(3)->ColorAt(0, 0), 0xFF000000u + 32 + 8 + 2);
}

TEST_F(TextureTest, ABadOrShortFileIsAFailedLoadWithItsLogLine) {
    const std::string dxt1Level = Counting(8 * 4);
    struct Case {
        const char* what;
        std::string bytes;
    };
    auto header = [](auto change) {
        DDS h = DDSHeaderFor(D3DFMT_DXT1, 16, 8, 1);
        change(h);
        return h;
    };
    // Block formats need sides that are multiples of four: the six-wide and ten-high rows bring
    // bytes for the rounded-up blocks, 2 x 2 x 16 = 64 and 2 x 3 x 8 = 48, and are still refused.
    // The 20000-wide row brings its full 80000 bytes, so there it is the width that is refused.
    const Case cases[] = {
        {"wrong magic", DDSBytes(DDSHeaderFor(D3DFMT_DXT1, 16, 8, 1), dxt1Level, 0x20534444 + 1)},
        {"header size", DDSBytes(header([](DDS& h) { h.size = 123; }), dxt1Level)},
        {"pixel format size", DDSBytes(header([](DDS& h) { h.pixelFormat.size = 24; }), dxt1Level)},
        {"no width flag", DDSBytes(header([](DDS& h) { h.flags &= ~DDSFlagWidth; }), dxt1Level)},
        {"no caps flag", DDSBytes(header([](DDS& h) { h.flags &= ~DDSFlagCaps; }), dxt1Level)},
        {"24-bit RGB", DDSBytes(header([](DDS& h) {
                                    h.pixelFormat.flags = DDSPixelRGB;
                                    h.pixelFormat.rgbBitCount = 24;
                                }),
                                Counting(16 * 8 * 3))},
        {"16-bit luminance", DDSBytes(header([](DDS& h) {
                                          h.pixelFormat.flags = DDSPixelLuminance;
                                          h.pixelFormat.rgbBitCount = 16;
                                      }),
                                      Counting(16 * 8 * 2))},
        {"FourCC DXT2", DDSBytes(header([](DDS& h) { h.pixelFormat.fourCC = D3DFMT_DXT2; }), dxt1Level)},
        {"FourCC without its flag", DDSBytes(header([](DDS& h) { h.pixelFormat.flags = 0; }), dxt1Level)},
        {"DXT3 six wide", DDSFile(D3DFMT_DXT3, 6, 8, 1, Counting(64))},
        {"DXT1 ten high", DDSFile(D3DFMT_DXT1, 8, 10, 1, Counting(48))},
        {"absurd width", DDSFile(D3DFMT_A8R8G8B8, 20000, 1, 1, Counting(80000))},
        {"absurd height", DDSFile(D3DFMT_DXT5, 4, 1u << 30, 1, Counting(64))},
        {"huge but short", DDSFile(D3DFMT_A8R8G8B8, 16384, 16384, 15, Counting(64))},
        {"zero width", DDSFile(D3DFMT_A8R8G8B8, 0, 4, 1, "")},
        {"level data one byte short", DDSFile(D3DFMT_DXT1, 16, 8, 1, Counting(8 * 4 - 1))},
        {"second level missing", DDSFile(D3DFMT_DXT1, 16, 8, 2, dxt1Level)},
        {"header cut short", DDSFile(D3DFMT_DXT1, 16, 8, 1, dxt1Level).substr(0, 60)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        const std::string name = "bad" + std::to_string(&c - cases);
        GTexture* texture = nullptr;
        // A failed load neither throws nor gives null: the caller gets a texture that reports
        // itself not loaded, with width 0, so it has to ask IsLoaded.
        ASSERT_NO_THROW(texture = LoadTexture(name, c.bytes)) << c.what;
        ASSERT_NE(texture, nullptr) << c.what;
        EXPECT_FALSE(texture->IsLoaded()) << c.what;
        EXPECT_EQ(texture->GetWidth(), 0u) << c.what;
        EXPECT_TRUE(LogHas(InvalidLine(name))) << c.what;
        EXPECT_TRUE(LogHas("Texture File Load Error \"" + name + "\"")) << c.what;
        // Binding a texture that did not load binds none.
        RasterSetTexture(0, texture);
        EXPECT_EQ(Device().State().textures[0], nullptr) << c.what;
    }
}

TEST_F(TextureTest, ThirtyTwoBitRgbIsArgbWhateverItsMasks) {
    // Red and blue masks are swapped and the alpha mask is empty, as a file in another channel
    // order would declare. The masks do not enter the choice of format, so the 32-bit data is
    // still taken as A8R8G8B8.
    DDS header = DDSHeaderFor(D3DFMT_A8R8G8B8, 4, 4, 1);
    header.pixelFormat.redMask = 0x000000FF;
    header.pixelFormat.blueMask = 0x00FF0000;
    header.pixelFormat.alphaMask = 0;
    GTexture* texture = LoadTexture("masks", DDSBytes(header, std::string(64, '\xFF')));
    ASSERT_TRUE(texture && texture->IsLoaded());
    EXPECT_EQ(texture->GetFormat(), static_cast<uint32_t>(D3DFMT_A8R8G8B8));
}

TEST_F(TextureTest, HasAlphaComesFromLevelZeroByFormat) {
    // A DXT1 block is in four-colour mode when its first end point, read as a number, is greater
    // than the second: 0xF800 > 0x001F. Swapped, the block is in three-colour mode, whose fourth
    // selector means transparent. HasAlpha goes by this mode and not by use: the selectors are all
    // 0 in both blocks.
    const std::string opaqueDxt1 = Bytes16(0xF800) + Bytes16(0x001F) + Bytes32(0);
    const std::string threeColourDxt1 = Bytes16(0x001F) + Bytes16(0xF800) + Bytes32(0);
    const std::string colour = Bytes16(0xFFFF) + Bytes16(0) + Bytes32(0);
    const std::string opaqueDxt5 = std::string(2, '\xFF') + std::string(6, '\0') + colour;
    const std::string opaqueDxt3 = std::string(8, '\xFF') + colour;
    std::string dxt3OneNibble = opaqueDxt3;
    // Sets the upper nibble of one alpha byte to 14 of 15 and leaves the rest full, the smallest
    // step away from opaque.
    dxt3OneNibble[5] = '\xEF';
    struct Case {
        const char* what;
        D3DFORMAT format;
        uint32_t width, height;
        std::string level0;
        bool hasAlpha;
    };
    // In the DXT5 row with 254 the second block's selectors are all 0 and choose end point 255, so
    // no texel is below full alpha, yet the texture counts as having alpha: the end points decide.
    // Where a row has two blocks or texels, the deviation sits in the second, so a check of the
    // first alone would miss it.
    const Case cases[] = {
        {"DXT1 four-colour blocks", D3DFMT_DXT1, 8, 4, opaqueDxt1 + opaqueDxt1, false},
        {"DXT1 with a three-colour block", D3DFMT_DXT1, 8, 4, opaqueDxt1 + threeColourDxt1, true},
        {"DXT3 all 0xFF", D3DFMT_DXT3, 4, 4, opaqueDxt3, false},
        {"DXT3 one nibble below", D3DFMT_DXT3, 4, 4, dxt3OneNibble, true},
        {"DXT5 all end points 255", D3DFMT_DXT5, 8, 4, opaqueDxt5 + opaqueDxt5, false},
        {"DXT5 one end point 254", D3DFMT_DXT5, 8, 4, opaqueDxt5 + "\xFF\xFE" + opaqueDxt5.substr(2), true},
        {"ARGB opaque", D3DFMT_A8R8G8B8, 2, 1, Bytes32(0xFF123456) + Bytes32(0xFF000000), false},
        {"ARGB one texel at 0xFE", D3DFMT_A8R8G8B8, 2, 1, Bytes32(0xFF123456) + Bytes32(0xFE000000), true},
        {"L8", D3DFMT_L8, 4, 1, std::string(4, '\0'), false},
    };
    for (const Case& c : cases) {
        const std::string name = "alpha" + std::to_string(&c - cases);
        GTexture* texture = LoadTexture(name, DDSFile(c.format, c.width, c.height, 1, c.level0));
        ASSERT_TRUE(texture && texture->IsLoaded()) << c.what;
        EXPECT_EQ(texture->HasAlpha(), c.hasAlpha) << c.what;
    }
}

TEST_F(TextureTest, RenderTargetsAreMadeOnceByNameAndRefuseZeroSizes) {
    CTextureManager& manager = Raster().textureManager;
    GTexture* target = manager.GetRenderTarget("shadow", 64, 32, D3DFMT_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->useCount, 1u);
    const GTextureBase2D* base = target->base.get();
    EXPECT_EQ(base->Usage(), D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(base->Pool(), D3DPOOL_DEFAULT);
    EXPECT_FALSE(base->HasLevelBuffers());
    EXPECT_TRUE(base->HasAlpha());
    // Asked again, even for another size, it is the same texture, unchanged and not counted again.
    EXPECT_EQ(manager.GetRenderTarget("shadow", 128, 128, D3DFMT_R5G6B5), target);
    EXPECT_EQ(target->base.get(), base);
    EXPECT_EQ(target->GetWidth(), 64u);
    EXPECT_EQ(target->useCount, 1u);

    EXPECT_EQ(manager.GetRenderTarget("flat", 0, 16, D3DFMT_A8R8G8B8), nullptr);
    EXPECT_TRUE(LogHas("Creating a texture \"flat\"failed with dimensions 0x16"));
    EXPECT_EQ(manager.GetWritableTexture("thin", 16, 0), nullptr);
    EXPECT_TRUE(LogHas("Creating a texture \"thin\"failed with dimensions 16x0"));

    // Released and asked again with the same size and format, it keeps its base.
    manager.Release(target);
    EXPECT_EQ(manager.GetRenderTarget("shadow", 64, 32, D3DFMT_A8R8G8B8), target);
    EXPECT_EQ(target->base.get(), base);
}

TEST_F(TextureTest, ColourAndWritableTexturesHoldTheirTexels) {
    CTextureManager& manager = Raster().textureManager;
    // The colour is read as ARGB: 0x80402010 is alpha 0x80, red 0x40, green 0x20, blue 0x10.
    // GetPixel gives each channel divided by 255, so red is 64 / 255, about 0.251. HasAlpha is
    // false for this colour texture even with alpha 0x80.
    GTexture* colour = manager.GetColorTexture("Black", 0x80402010);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetWidth(), 2u);
    EXPECT_FALSE(colour->HasAlpha());
    const GTexelColor texel = colour->GetPixel(1, 1);
    EXPECT_FLOAT_EQ(texel.red, 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(texel.blue, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(texel.alpha, 0x80 / 255.0f);

    GTexture* writable = manager.GetWritableTexture("atlas", 8, 4);
    ASSERT_NE(writable, nullptr);
    EXPECT_TRUE(writable->HasAlpha());
    // Until the first bind a lock points into system memory, and its null texture field says that
    // there is no device lock to end, so this one is not released. The pitch is 8 texels x 4 bytes
    // = 32.
    GTextureLock lock = writable->Lock();
    ASSERT_NE(lock.bits, nullptr);
    EXPECT_EQ(lock.texture, nullptr) << "the system copy until the first bind";
    EXPECT_EQ(lock.pitch, 32u);
    for (uint32_t i = 0; i < 32; ++i)
        static_cast<uint32_t*>(lock.bits)[i] = 0xFF000000u | i;
    RasterSetTexture(1, writable);
    ASSERT_NE(writable->base->DeviceTexture(), nullptr);
    EXPECT_EQ(writable->base->DeviceTexture()->Level(0)->ColorAt(7, 3), 0xFF00001Fu);

    // With the device texture the lock is the device's and must be released.
    GTextureLock deviceLock = writable->Lock();
    // The field now names the device texture that ReleaseTextureLock has to unlock. The bits
    // belong to the device lock, so the write must come before the release.
    EXPECT_EQ(deviceLock.texture, writable->base->DeviceTexture());
    static_cast<uint32_t*>(deviceLock.bits)[0] = 0xFFABCDEF;
    ReleaseTextureLock(deviceLock);
    EXPECT_EQ(writable->base->DeviceTexture()->Level(0)->ColorAt(0, 0), 0xFFABCDEFu);
}

TEST_F(TextureTest, DeviceWorkOffTheRenderThreadThrowsButSystemCopiesDoNot) {
    GTexture* writable = Raster().textureManager.GetWritableTexture("w", 4, 4);
    GTexture* target = Raster().textureManager.GetRenderTarget("rt", 4, 4, D3DFMT_A8R8G8B8);
    bool systemLock = false, deviceLock = false, resize = false, bind = false;
    std::thread([&] {
        systemLock = writable->Lock().bits != nullptr;
        try {
            target->SetSize(8, 8);
        } catch (const bad_thread&) {
            resize = true;
        }
        try {
            RasterSetTexture(0, writable);
        } catch (const bad_thread&) {
            bind = true;
        }
    }).join();
    EXPECT_TRUE(systemLock);
    EXPECT_TRUE(resize);
    EXPECT_TRUE(bind);
    EXPECT_EQ(target->GetWidth(), 4u);
    // After this bind the writable texture has a device texture, so the same Lock that worked in
    // the thread above now concerns the device and throws.
    RasterSetTexture(0, writable);
    std::thread([&] {
        try {
            writable->Lock();
        } catch (const bad_thread&) {
            deviceLock = true;
        }
    }).join();
    EXPECT_TRUE(deviceLock);
}

TEST_F(TextureTest, FailedCreationIsLoggedAndRetriedAtTheNextBind) {
    GTexture* texture = Raster().textureManager.GetWritableTexture("retry", 4, 4);
    const uint32_t before = TextureMemoryUsed();
    // The next CreateTexture fails once. In the log the arguments are width, height, levels,
    // usage, format 21 (D3DFMT_A8R8G8B8) and pool 1 (D3DPOOL_MANAGED). The printed memory includes
    // the 64 bytes of the attempt, 4 x 4 x 4, although the count itself is back at its old value
    // afterwards.
    Device().FailCall(D3D9Call::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
    RasterSetTexture(0, texture);
    EXPECT_EQ(texture->base->DeviceTexture(), nullptr);
    EXPECT_EQ(Device().State().textures[0], nullptr);
    EXPECT_TRUE(
        LogHas("Failed: CreateTexture(4,4,1,0,21,1) with D3DERR_OUTOFVIDEOMEMORY texture memory used " +
               std::to_string(before + 64)));
    EXPECT_EQ(TextureMemoryUsed(), before) << "a failed attempt is not counted as used";
    // The level buffers must outlive a failed creation, since the next bind uploads from them.
    EXPECT_TRUE(texture->base->HasLevelBuffers());
    RasterSetTexture(0, texture);
    EXPECT_NE(texture->base->DeviceTexture(), nullptr);
    EXPECT_EQ(TextureMemoryUsed(), before + 64);
}

TEST_F(TextureTest, RenderTargetContentsGoWithAResetAndManagedTexturesStay) {
    CTextureManager& manager = Raster().textureManager;
    GTexture* target = manager.GetRenderTarget("rt", 4, 2, D3DFMT_A8R8G8B8);
    GTexture* managed = manager.GetColorTexture("Transparent", 0x11223344);
    RasterSetTexture(0, managed);
    std::vector<uint8_t> image(4 * 2 * 4);
    // Bytes 1 to 32, none of them zero, so the cleared image after the reset cannot be taken for
    // the old one.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(RasterUploadTextureData(target, image.data(), image.size()));
    std::vector<uint8_t> back;
    ASSERT_TRUE(target->ReadSurfaceData(back));
    EXPECT_EQ(back, image);

    // Losing the device and making it resettable are separate steps; CheckForRestore then does the
    // reset. Direct3D 9 refuses a reset while default-pool resources exist, so the target's device
    // texture has to be released first, and the next read makes a new one.
    Device().LoseDevice();
    Device().MakeResettable();
    ASSERT_TRUE(CheckForRestore());
    EXPECT_FALSE(Device().IsLost()) << "the reset succeeded: no default-pool texture was left";
    EXPECT_EQ(target->base->DeviceTexture(), nullptr);
    ASSERT_TRUE(target->ReadSurfaceData(back));
    EXPECT_EQ(back, std::vector<uint8_t>(image.size(), 0));
    EXPECT_FLOAT_EQ(managed->GetPixel(0, 0).green, 0x33 / 255.0f);
}

// A target bound every frame keeps one wrapper; a released, resized or reset device texture gets a new
// one, and the old wrapper, never handed out again, is dropped.
TEST_F(TextureTest, SurfaceWrapperIsKeptUntilItsDeviceTextureGoes) {
    CTextureManager& manager = Raster().textureManager;
    GTexture* target = manager.GetRenderTarget("rt", 8, 4, D3DFMT_A8R8G8B8);
    GTexture* managed = manager.GetColorTexture("Opaque", 0xff102030);
    const std::shared_ptr<GSurface> first = target->GetSurface();
    const std::shared_ptr<GSurface> managedFirst = managed->GetSurface();
    ASSERT_TRUE(first && managedFirst);
    const uint64_t made = Raster().surfaceWrappersMade;
    EXPECT_EQ(target->GetSurface(), first);
    EXPECT_EQ(managed->GetSurface(), managedFirst);
    EXPECT_EQ(Raster().surfaceWrappersMade, made);

    // The device texture goes first because SetSize leaves the size alone while one exists. The
    // variable first still holds the old wrapper, so its address cannot be reused and the
    // comparison below means what it says.
    target->ReleaseDeviceTexture();
    target->SetSize(16, 8);
    const std::shared_ptr<GSurface> resized = target->GetSurface();
    ASSERT_TRUE(resized);
    EXPECT_NE(resized, first);
    EXPECT_EQ(resized->description.Width, 16u);

    // The reset empties every wrapper; texture levels are not remade as depth surfaces but wrapped anew.
    Device().LoseDevice();
    Device().MakeResettable();
    ASSERT_TRUE(CheckForRestore());
    EXPECT_FALSE(Device().IsLost());
    // The wrapper objects outlive the reset while someone holds them, but their surface is null,
    // so a holder has to call GetSurface again instead of using the old one.
    EXPECT_EQ(resized->surface, nullptr);
    EXPECT_EQ(managedFirst->surface, nullptr);
    for (GTexture* texture : {target, managed}) {
        const std::shared_ptr<GSurface> after = texture->GetSurface();
        ASSERT_TRUE(after && after->surface);
        EXPECT_EQ(after->surface->Desc().Usage & D3DUSAGE_DEPTHSTENCIL, 0u) << texture->name;
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(texture->base->DeviceTexture()->GetSurfaceLevel(0, &level), D3D_OK);
        EXPECT_EQ(after->surface, level) << texture->name;
        level->Release();
    }
    EXPECT_EQ(Raster().surfaces.count(resized.get()), 1u) << "still held here";
    EXPECT_EQ(Raster().surfaces.size(), 5u);
}

TEST_F(TextureTest, SurfaceUploadChecksPoolFormatAndSize) {
    CTextureManager& manager = Raster().textureManager;
    GTexture* target = manager.GetRenderTarget("rt565", 3, 2, D3DFMT_R5G6B5);
    GTexture* managed = manager.GetWritableTexture("managed", 3, 2);
    // Six R5G6B5 texels of two bytes make 12 bytes, with rows packed without padding; one byte
    // less is refused. ReadSurfaceData gives the same packed layout back.
    std::vector<uint8_t> image(3 * 2 * 2, 0x5A);
    EXPECT_FALSE(RasterUploadTextureData(target, image.data(), image.size() - 1));
    EXPECT_FALSE(RasterUploadTextureData(target, image.data(), 0));
    EXPECT_FALSE(RasterUploadTextureData(managed, image.data(), image.size()));
    ASSERT_TRUE(RasterUploadTextureData(target, image.data(), image.size()));
    std::vector<uint8_t> back;
    ASSERT_TRUE(target->ReadSurfaceData(back));
    EXPECT_EQ(back, image);

    // Read-back copies through an offscreen surface in system memory, so failing its creation
    // fails the read. The log shows width 3, height 2, format 23 (D3DFMT_R5G6B5) and pool 2
    // (D3DPOOL_SYSTEMMEM).
    Device().FailCall(D3D9Call::CreateOffscreenPlainSurface);
    EXPECT_FALSE(target->ReadSurfaceData(back));
    EXPECT_TRUE(LogHas("CreateOffscreenPlainSurface failed with parameters (3,2,23,2,outprt,0,0)"));

    // Resized before its device texture exists again, a render target takes the new size.
    ASSERT_TRUE(target->base->DeviceTexture());
    // Ignored while the device texture exists, so the width stays 3. ReleaseDeviceTexture has to
    // come first, and the later bind as a render target then works with a texture of 8 x 8.
    target->SetSize(8, 8);
    EXPECT_EQ(target->GetWidth(), 3u);
    target->ReleaseDeviceTexture();
    target->SetSize(8, 8);
    EXPECT_EQ(target->GetWidth(), 8u);
    RasterSetRenderTarget(target);
    EXPECT_EQ(Device().State().renderTargets[0]->Desc().Width, 8u);
}

TEST_F(TextureTest, WritingPastALockedLevelEndsTheProcessAtTheNextUpload) {
    GTexture* texture = Raster().textureManager.GetWritableTexture("overrun", 2, 2);
    // Four texels take 16 bytes, so byte 16 is the first guard byte. The lock does not notice the
    // write; the check runs when the bind uploads the level, and in the tests the process's end
    // arrives as a ProcessExited exception.
    GTextureLock lock = texture->Lock();
    static_cast<uint8_t*>(lock.bits)[16] = 0;
    EXPECT_THROW(RasterSetTexture(0, texture), test::ProcessExited);
    EXPECT_TRUE(LogHas("Raster Error damaged guard bytes behind a texture level"));
    // The test put the guard back, so the texture can go.
    static_cast<uint8_t*>(lock.bits)[16] = 0xED;
}

TEST_F(TextureTest, UnusedTexturesUnloadAtTheFlushAndLoadAgain) {
    GTexture* texture = LoadTexture("again", DDSFile(D3DFMT_L8, 4, 4, 1, Counting(16)));
    ASSERT_TRUE(texture->IsLoaded());
    CTextureManager& manager = Raster().textureManager;
    EXPECT_EQ(manager.Find("AGAIN"), texture);
    EXPECT_EQ(manager.Find("missing"), nullptr);
    // Release drops the last use, and Flush then unloads the texture but keeps the GTexture
    // itself. Pointers held elsewhere therefore stay valid: GetPixel answers with red -1, and Get
    // returns the same object, loaded again.
    manager.Release(texture);
    manager.Flush();
    EXPECT_FALSE(texture->IsLoaded());
    EXPECT_FLOAT_EQ(texture->GetPixel(0, 0).red, -1.0f);
    EXPECT_EQ(manager.Get("again"), texture);
    EXPECT_TRUE(texture->IsLoaded());
}

// Only an A8R8G8B8 texture becomes the cursor; a refused hot spot is logged with the wrapper and the spot.
TEST_F(TextureTest, CursorTakesOnlyArgbTexturesAndLogsARefusal) {
    GTexture* argb = LoadTexture("cursor/argb", DDSFile(D3DFMT_A8R8G8B8, 4, 4, 1, Counting(64)));
    GTexture* dxt = LoadTexture("cursor/dxt", DDSFile(D3DFMT_DXT1, 4, 4, 1, Counting(8)));
    ASSERT_TRUE(argb && argb->IsLoaded() && dxt && dxt->IsLoaded());
    ForgetCalls();
    const size_t linesBefore = test::LogLines().size();
    RasterSetCursorTexture(dxt, 0, 0);
    RasterSetCursorTexture(nullptr, 0, 0);
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::SetCursorProperties), 0u);
    RasterSetCursorTexture(argb, 1, 2);
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::SetCursorProperties), 1u);
    EXPECT_EQ(Device().CursorHotSpot().x, 1);
    EXPECT_EQ(Device().CursorHotSpot().y, 2);
    EXPECT_EQ(test::LogLines().size(), linesBefore);
    RasterSetCursorTexture(argb, 4, 0); // outside the 4 x 4 image
    // The start and the end of the line are matched, and the wrapper printed between them is left
    // open. The end holds the hot spot: x = 4 is the first column outside, since 0 to 3 are valid.
    bool logged = false;
    for (const std::string& line : test::LogLines())
        logged |= line.starts_with("Raster Error SetCursorProperties Failed ") && line.ends_with(",4,0");
    EXPECT_TRUE(logged);
}

} // namespace
