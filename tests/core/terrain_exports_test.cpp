// The terrain and environment exports as a host calls them: the current map's grids with clamped
// reads and ignored writes past the grid, the splatter layers 0 to 15 only, the palette, light, sky
// and HDR blocks, and the texture read-back, with and without a scenario.
#include "export_engine_fixture.h"

#include "raster/dds_writer.h"
#include "raster/g_texture.h"

#include <cstring>
#include <vector>

namespace {

using TerrainExports = test::ExportEngineFixture;

TEST_F(TerrainExports, WithoutAScenarioReadsGiveZeroAndWritesNothing) {
    // The first round runs before any scenario has existed, the second after one was loaded and
    // unloaded. Both must behave alike, so unloading may leave nothing readable behind.
    for (int round = 0; round < 2; ++round) {
        Quellmar_SetElevation(1, 1, 50);
        Quellmar_SetSplatter(1, 1, 0, 9);
        Quellmar_SetSplatterName(0, "Grass");
        Quellmar_SetGlobalLight(1, 1, 1, 1, 1, 1, 1, 1, 1);
        EXPECT_EQ(Quellmar_GetElevation(1, 1), 0);
        EXPECT_EQ(Quellmar_GetSplatter(1, 1, 0), 0);
        EXPECT_EQ(Quellmar_GetGroundLevel(10, 10, 100), 0.0f);
        EXPECT_EQ(Quellmar_GetSplatterStretchFactor(0), 0.0f);
        EXPECT_EQ(Quellmar_GetSplatterName(0), nullptr);
        EXPECT_EQ(Quellmar_GetSplatterPath(0), nullptr);
        QuellmarSkyProperties sky{};
        QuellmarHDRProperties hdr{};
        EXPECT_EQ(Quellmar_GetSkyProperties(&sky), 0);
        EXPECT_EQ(Quellmar_GetHDRProperties(&hdr), 0);
        // This getter returns no status, so the 7s show that it leaves the caller's array
        // untouched instead of zeroing it.
        float ambient[3] = {7, 7, 7};
        Quellmar_GetGlobalLight(ambient, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(ambient[0], 7.0f);
        // Nothing is checked afterwards; the call only has to return without a map.
        Quellmar_RebuildGraphicsBuffers(0, 0, 100, 100);
        NewScenario();
        Quellmar_UnLoadScenario();
    }
}

TEST_F(TerrainExports, ReadsClampToTheGridAndWritesPastItAreIgnored) {
    NewScenario(); // 64 x 64 cells: vertices 0 to 64
    Quellmar_SetElevation(0, 0, 11);
    Quellmar_SetElevation(64, 64, 22);
    // One past the last vertex. Had the write been clamped, vertex (64, 3) would hold 33, and the
    // row {65, 3, 0} below would read it.
    Quellmar_SetElevation(65, 3, 33);
    // This is -1 as an unsigned coordinate, which must be ignored as well and not wrap to a
    // vertex.
    Quellmar_SetElevation(0xFFFFFFFFu, 3, 44);
    Quellmar_SetSplatter(64, 0, 15, 200);
    // A clamped write would replace the 200 at (64, 0) with 201, which the next splatter read
    // would show.
    Quellmar_SetSplatter(65, 0, 15, 201);
    Quellmar_SetSplatter(64, 0, 16, 202);
    struct Row {
        int32_t x, y;
        int16_t elevation;
    };
    // Each axis is clamped separately: (-1, -1) reads vertex (0, 0) with 11, (500, 900) reads (64,
    // 64) with 22, and (65, 3) reads (64, 3), which was never written.
    for (const Row& row : {Row{-1, -1, 11}, Row{0, 0, 11}, Row{64, 64, 22}, Row{500, 900, 22}, Row{65, 3, 0}})
        EXPECT_EQ(Quellmar_GetElevation(row.x, row.y), row.elevation) << row.x << "," << row.y;
    EXPECT_EQ(Quellmar_GetSplatter(64, 0, 15), 200);
    EXPECT_EQ(Quellmar_GetSplatter(99, -3, 15), 200) << "clamped to the nearest edge vertex";
    // Layers are not clamped as coordinates are: layer 16 gives 0, not the 200 stored in layer 15.
    // The two large values would be negative if treated as signed.
    for (uint32_t layer : {16u, 17u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(Quellmar_GetSplatter(64, 0, layer), 0) << layer;
    // Water records cross byte for byte.
    GWaterRecord water;
    water.colour = 0x123456;
    water.valueA = 7;
    water.surface = 40;
    water.valueB = 9;
    Quellmar_SetWater(3, 4, &water);
    // Row 65 lies past the grid. The read of row 64 below finds no water, so the write was dropped
    // and not moved to the edge.
    Quellmar_SetWater(3, 65, &water);
    Quellmar_SetWater(3, 5, nullptr);
    GWaterRecord read;
    Quellmar_GetWater(3, 4, &read);
    EXPECT_EQ(std::memcmp(&read, &water, sizeof water), 0);
    Quellmar_GetWater(3, 64, &read);
    EXPECT_FALSE(read.HasWater());
    Quellmar_GetWater(3, 4, nullptr);
    EXPECT_EQ(Quellmar_GetGroundLevel(0, 0, 1000), 11.0f) << "no walk mesh: the terrain";
    // The rectangle extends past the map on all sides; the call must cope with that, and nothing
    // else is checked.
    Quellmar_RebuildGraphicsBuffers(-100, -100, 100000, 100000);
}

TEST_F(TerrainExports, PaletteEntriesByLayerAndOnlySixteen) {
    NewScenario();
    Quellmar_SetSplatterName(3, "Rock");
    Quellmar_SetSplatterStretchFactor(3, 12.5f);
    Quellmar_SetSplatterName(16, "Beyond");
    Quellmar_SetSplatterStretchFactor(16, 1.0f);
    // The buffer has no terminator, so the setter must stop scanning within these 8192 characters.
    // The name is refused whole and not cut short: entry 4 reads back empty.
    std::vector<char> endless(8192, 'n');
    Quellmar_SetSplatterName(4, endless.data());
    EXPECT_STREQ(Quellmar_GetSplatterName(3), "Rock");
    EXPECT_EQ(Quellmar_GetSplatterStretchFactor(3), 12.5f);
    EXPECT_STREQ(Quellmar_GetSplatterName(4), "");
    EXPECT_EQ(Quellmar_GetSplatterName(16), nullptr);
    EXPECT_EQ(Quellmar_GetSplatterStretchFactor(16), 0.0f);
    Quellmar_SetSplatterPath(3, "art\\textures\\terrain\\rock");
    ASSERT_NE(Quellmar_GetSplatterPath(3), nullptr);
    // Compared with the name the texture itself holds, since that need not be spelled like the
    // path passed in.
    EXPECT_STREQ(Quellmar_GetSplatterPath(3), CurrentMap().SplatterPalette[3].Texture.Name().c_str());
    Quellmar_SetSplatterPath(3, "..\\..\\outside");
    EXPECT_STREQ(Quellmar_GetSplatterPath(3), CurrentMap().SplatterPalette[3].Texture.Name().c_str())
        << "a name leaving the resource tree changes nothing";
    // An empty path removes the texture, unlike a refused one, and the getter then returns null.
    Quellmar_SetSplatterPath(3, "");
    EXPECT_EQ(Quellmar_GetSplatterPath(3), nullptr);
    Quellmar_SetSplatterPath(16, "art\\textures\\terrain\\rock");
    EXPECT_EQ(Quellmar_GetSplatterPath(16), nullptr);
}

TEST_F(TerrainExports, GlobalLightSkyAndHDRBlocks) {
    NewScenario();
    Quellmar_SetGlobalLight(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 45, 60, 0.7f);
    float ambient[3], sun[3], angle = 0, pitch = 0, shadow = 0;
    Quellmar_GetGlobalLight(ambient, sun, &angle, &pitch, &shadow);
    EXPECT_EQ(ambient[2], 0.3f);
    EXPECT_EQ(sun[0], 0.4f);
    EXPECT_EQ(angle, 45.0f);
    EXPECT_EQ(pitch, 60.0f);
    EXPECT_EQ(shadow, 0.7f);
    // Each output is optional, so a caller may ask for none of them.
    Quellmar_GetGlobalLight(nullptr, nullptr, nullptr, nullptr, nullptr);

    GSkySettings& sky = CurrentMap().Sky;
    sky.SkySatelliteAngle = {1, 2, 3};
    sky.SkySatellitePitch = {4, 5, 6};
    sky.SkyCloudTexture.Take("art\\sky\\clouds");
    sky.SkyColorTexture.Reset();
    QuellmarSkyProperties block{};
    ASSERT_EQ(Quellmar_GetSkyProperties(&block), 1);
    EXPECT_EQ(block.satellitePitch[0], 4.0f) << "the block holds the pitches before the angles";
    EXPECT_EQ(block.satelliteAngle[2], 3.0f);
    EXPECT_EQ(block.colorTexture, nullptr);
    ASSERT_NE(block.cloudTexture, nullptr);
    GTexture* clouds = sky.SkyCloudTexture.Get();
    // The use count is compared along with the pointer, because an unbalanced take or release
    // could leave the same texture in place with a wrong count.
    const uint32_t uses = clouds->useCount;
    // Writing back what was read changes nothing and releases no texture.
    Quellmar_SetSkyProperties(&block);
    EXPECT_EQ(sky.SkyCloudTexture.Get(), clouds);
    EXPECT_EQ(clouds->useCount, uses);
    block.satelliteAngle[0] = 90;
    // A null name clears the texture and a non-null name sets one. The block is written as a
    // whole, so the pitches survive only because it still holds the values read earlier.
    block.cloudTexture = nullptr;
    block.colorTexture = "art\\sky\\colour";
    Quellmar_SetSkyProperties(&block);
    EXPECT_EQ(sky.SkySatelliteAngle[0], 90.0f);
    EXPECT_EQ(sky.SkySatellitePitch[0], 4.0f);
    EXPECT_FALSE(sky.SkyCloudTexture);
    EXPECT_TRUE(sky.SkyColorTexture);
    Quellmar_SetSkyProperties(nullptr);
    EXPECT_EQ(Quellmar_GetSkyProperties(nullptr), 0);

    QuellmarHDRProperties hdr{0, 1, 2, 3, 4, 5};
    Quellmar_SetHDRProperties(&hdr);
    // Starts at 7 so that reading 0 proves the getter wrote the field.
    QuellmarHDRProperties readBack{7, 0, 0, 0, 0, 0};
    ASSERT_EQ(Quellmar_GetHDRProperties(&readBack), 1);
    EXPECT_EQ(readBack.enableToneMapping, 0);
    EXPECT_EQ(readBack.brightPassThreshold, 5.0f);
    // Any non-zero flag is meant to read back as 1; here 5 goes in and 1 comes out.
    hdr.enableToneMapping = 5;
    Quellmar_SetHDRProperties(&hdr);
    Quellmar_GetHDRProperties(&readBack);
    EXPECT_EQ(readBack.enableToneMapping, 1);
}

TEST_F(TerrainExports, RawDataIsACopyOfTheTexturesPixels) {
    // Eight pixels with different values, so a swapped row or column would fail the comparison. At
    // 4 bytes each, a row of 4 gives the pitch of 16, and two rows make 32 bytes without padding.
    std::string pixels;
    for (uint32_t i = 0; i < 4 * 2; ++i)
        pixels += test::Bytes32(0xFF000000u + i);
    test::WriteFile("paint.dds", test::DDSFile(D3DFMT_A8R8G8B8, 4, 2, 1, pixels));
    int32_t width = -1, height = -1, pitch = -1;
    const uint8_t* bytes = Quellmar_StartSplatterRawData("paint", &width, &height, &pitch);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pitch, 16);
    EXPECT_EQ(std::memcmp(bytes, pixels.data(), pixels.size()), 0);
    // Ends the read begun by the Start call, so the bytes are compared before it.
    Quellmar_FinishSplatterRawData();
    // A texture without pixels: no buffer, size 0; a name leaving the tree reads nothing at all.
    EXPECT_EQ(Quellmar_StartSplatterRawData("missing", &width, &height, &pitch), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // A marker that separates the two failures: a missing texture sets the size to 0, while a
    // refused or null name leaves the outputs alone.
    width = 5;
    EXPECT_EQ(Quellmar_StartSplatterRawData("../paint", &width, nullptr, nullptr), nullptr);
    EXPECT_EQ(Quellmar_StartSplatterRawData(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(width, 5);
}

// With the engine taken down, the exports must answer as they do without a scenario. The last call
// also has to return although no raw data read was started.
TEST_F(TerrainExports, AfterTakeDownNothingIsReadOrWritten) {
    NewScenario();
    TakeDown();
    Quellmar_SetElevation(1, 1, 5);
    EXPECT_EQ(Quellmar_GetElevation(1, 1), 0);
    EXPECT_EQ(Quellmar_GetSplatterName(0), nullptr);
    Quellmar_FinishSplatterRawData();
}

} // namespace
